/*
 * Provides the shared fixture, sample records and click helper for tests of the campus directory
 * pages. SetUp fills the fake service with five organizations, the configuration points the
 * application at that service, and service() builds a client for it. Outgoing actions end in lists
 * instead of on the desktop: phone numbers in dialled, opened links in externallyOpened.
 */
#pragma once

#include "fakes/fake_makers_service.h"
#include "pages/teacher_reviews/teacher_reviews_section.h"
#include "platform/phone_dialer.h"
#include "services/campus/directory_search.h"
#include "services/campus/remote_campus_directory_service.h"
#include "services/session/native_actions.h"
#include "session/session_test_support.h"
#include "support/fixed_system_appearance.h"
#include "support/scoped_app_config.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_toast.h"

#include <QApplication>
#include <QTest>

namespace orvu::test {

// Builds one teacher record in the form the service sends. The English name and the position are
// empty, so a test that needs them sets them on the result.
inline Json directoryTeacher(
    const char* name, const char* email, Json units = Json::array(), const char* match = "candidate")
{
    return { { "name", name }, { "name_en", "" }, { "email", email }, { "title", "教授" }, { "position", "" },
        { "unit_names", std::move(units) }, { "match_type", match }, { "source_updated_at", "2026-09-01T00:00:00Z" } };
}

// Builds an organization whose lists are all empty, so a caller fills in just what it needs, as
// SetUp does for the registry. The id is also the last part of the website address.
inline Json directoryOrganization(const char* id, const char* category, const char* nameCn, const char* nameEn,
    const char* shortName, const char* unit)
{
    return { { "id", id }, { "category", category }, { "name_cn", nameCn }, { "name_en", nameEn },
        { "short_name", shortName }, { "website_url", "https://www.orvu.edu/" + std::string(id) },
        { "teacher_unit", unit }, { "office", "" }, { "phones", Json::array() }, { "emails", Json::array() },
        { "responsibilities", Json::array() }, { "contacts", Json::array() }, { "staff", Json::array() } };
}

// The directory pages against the fake makers' service, in a window with a navigator and with
// animations off (the reduced-motion path), signed out unless a test signs in.
class CampusDirectoryTest : public SessionTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the hooks and records below build on its state.
        SessionTest::SetUp();
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        PhoneDialer::setOpenerForTesting([this](const QUrl& uri) { dialled.append(uri); });
        // The reviews under a teacher's profile keep their device record in memory.
        TeacherReviewsSection::setDefaultServiceFactoryForTesting([this] {
            RemoteTeacherReviewService::Options options;
            options.store = std::make_shared<SecureUsageSyncStore>(secureStorage, preferences);
            // Shares the session's delay with the service, so its waiting is under the test's
            // control.
            options.delay = delay;
            return std::make_unique<RemoteTeacherReviewService>(std::move(options));
        });
        Json registry = directoryOrganization("admin-registry", "administration", "教务处", "Registry", "教务", "");
        // Written with a plus sign, brackets, spaces and a hyphen, so a test can compare the
        // displayed number with the one in dialled.
        registry["phones"] = Json::array({ "+1 (23) 45-6" });
        registry["emails"] = Json::array({ "registry@orvu.edu" });
        registry["office"] = "行政楼 A201";
        registry["responsibilities"] = Json::array({ "选课与成绩", "学籍管理" });
        registry["contacts"] = Json::array(
            { { { "name_cn", "注册中心" }, { "name_en", "Registration Centre" }, { "office", "行政楼 A203" },
                { "phones", Json::array({ "0755-8801 1203" }) }, { "emails", Json::array({ "register@orvu.edu" }) },
                { "responsibilities", Json::array({ "学籍", "注册" }) } } });
        Json students
            = directoryOrganization("admin-students", "administration", "学生处", "Student Affairs", "", "学生处");
        students["staff"] = Json::array({ directoryTeacher("赵老师", "zhao@orvu.edu", Json::array({ "学生处" })) });
        makers.directoryOrganizations = { { "organizations",
            Json::array(
                { directoryOrganization("college-sci", "college", "理学院", "School of Science", "理", "理学院"),
                    directoryOrganization("college-eng", "college", "工学院", "School of Engineering", "工", "工学院"),
                    directoryOrganization("institute-ias", "research_institute", "高等研究院",
                        "Institute for Advanced Study", "高研", "高等研究院"),
                    registry, students }) } };
    }

    void TearDown() override
    {
        // Both hooks are static and capture this fixture, so they are cleared before it goes away;
        // otherwise a later test could call into a destroyed object.
        PhoneDialer::setOpenerForTesting({});
        TeacherReviewsSection::setDefaultServiceFactoryForTesting({});
        window.close();
        // Lets pending events of the closed window run before the session under it is taken down.
        spin(std::chrono::milliseconds(20));
        SessionTest::TearDown();
    }

    AppSessionServices services() override
    {
        // Keeps the base session's services and replaces only the native actions. The replacement
        // reports success, so the application carries on as if the link had opened.
        AppSessionServices s = SessionTest::services();
        NativeActions::Environment environment;
        environment.openUrl = [this](const QUrl& url) {
            externallyOpened.append(url);
            return true;
        };
        s.nativeActions = std::make_shared<NativeActions>(std::move(environment));
        return s;
    }

    // Returns a new service on each call, so pages share one only if a test passes the same
    // pointer to them. Its retries use the test's delay.
    std::shared_ptr<RemoteCampusDirectoryService> service()
    {
        RemoteCampusDirectoryService::Options options;
        options.delay = retryDelayOf(delay);
        return std::make_shared<RemoteCampusDirectoryService>(std::move(options));
    }

    // SetUp leaves the window hidden, so a test calls this before click(), which requires a
    // visible widget.
    void showWindow(int width, int height)
    {
        window.resize(width, height);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QApplication::setActiveWindow(&window);
    }

    // An empty text stands both for no toast and for a toast of another widget type.
    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(&window));
        return card ? card->message() : QString();
    }

    void shot(QWidget* widget, const QString& name)
    {
        spin(std::chrono::milliseconds(60));
        EXPECT_TRUE(widget->grab().save(screenshotPath(QStringLiteral("campus"), name)));
    }

    int teacherRequests() { return makers.server().requestCount(QStringLiteral("/v1/directory/public/teachers")); }

    FakeMakersService makers;
    // Reads the address of makers, which therefore has to be declared before it.
    ScopedAppConfig config { [this](AppConfigValues& values) {
        values.syncServiceBaseUrl = makers.baseUrl();
        values.webDomain = QStringLiteral("orvu.edu");
    } };
    FixedSystemAppearance appearance { SystemColorScheme::light, false };
    OrvuNavigator window;
    QList<QUrl> dialled;
    QList<QUrl> externallyOpened;
};

// A null or hidden widget is a fatal failure, but it leaves only this function and the test goes
// on. There is no wait after the click, so callers wait for the result they expect.
inline void click(QWidget* widget)
{
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace orvu::test
