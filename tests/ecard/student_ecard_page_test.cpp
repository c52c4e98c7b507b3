/*
 * Runs the real e-card page inside a navigator, with a session controller that talks to a fake
 * campus server. A test prepares the server's answers, signs in or stays signed out, waits for the
 * loads to end and then pushes the page. From there it finds widgets by object name, drives them
 * by mouse or keyboard, and checks the widgets, the controller and the server's request counts.
 * Answers have to be set before the step that fetches them, and events have to be processed after
 * each action before the result is read.
 */
#include "pages/ecard/student_ecard_page.h"

#include "pages/assistant/assistant_presentation_controller.h"
#include "state/assistant/assistant_context_coordinator.h"

#include "session/session_test_support.h"
#include "support/live_theme_check.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace orvu {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Used both to count profile requests and to queue failures for them, so the two refer to the same
// endpoint.
const QString kAccountList = QStringLiteral("/api/hrm/login/getAccountList");

// A real PNG portrait: a blue oval on grey.
QByteArray portraitPng()
{
    QImage image(300, 330, QImage::Format_RGB32);
    image.fill(QColor(0xD0, 0xD4, 0xDA));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2B, 0x5C, 0x9E));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(90, 60, 120, 140));
    // This oval reaches from y 210 to 410 in an image 330 high, so its lower part is cut off at
    // the edge.
    painter.drawEllipse(QRect(40, 210, 220, 200));
    // The painter is still in scope when the image is saved, so painting is ended by hand first.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds a navigator and widget helpers to the session fixture. The fixture owns the navigator,
// while the controller comes from the base class and is only pointed to by the page.
class StudentEcardPageTest : public CampusSessionTest {
protected:
    // The page holds a pointer to the controller, so the widgets are destroyed before the base
    // class tears down its own state.
    void TearDown() override
    {
        navigator.reset();
        CampusSessionTest::TearDown();
    }

    // The e-card pushed over a root page, as the home tab would push it.
    StudentEcardPage* open(AppSessionController& c, int width = 390, bool dark = false, int height = 844)
    {
        // A second open() in one test replaces the navigator, so widget pointers found earlier
        // must not be used afterwards; look them up again.
        navigator = std::make_unique<OrvuNavigator>();
        // The theme is in place before the root page and the card join the navigator, so the card
        // is first shown under the theme the test asked for.
        OrvuTheme::install(
            navigator.get(), std::make_shared<OrvuThemeData>(dark ? AppTheme::dark() : AppTheme::light()));
        navigator->setRootPage(new QWidget());
        navigator->resize(width, height);
        navigator->show();
        auto* page = new StudentEcardPage(&c, [this] { ++loginOpened; });
        // The task is stored and not awaited, because the test has to carry on while the card is
        // showing. The next open() replaces it.
        pushed.emplace(navigator->push(page));
        spin(50ms);
        return page;
    }

    // Gives null when there is no such name or the widget is not a T, which is how the tests
    // assert that something is absent.
    template <typename T = QWidget> T* find(const QString& name) const { return navigator->findChild<T*>(name); }

    // Returns an empty string when the row or its label is missing. Comparing with a non-empty
    // text then fails cleanly, but comparing with an empty one would pass, so callers make sure
    // that the expected text is not empty.
    QString text(const QString& row) const
    {
        QWidget* widget = find(row);
        auto* label = widget ? widget->findChild<OrvuText*>() : nullptr;
        return label ? label->text() : QString();
    }

    // A failed ASSERT leaves only this helper: the test is marked as failed but its next lines
    // still run.
    void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        spin(30ms);
    }

    // The picture is for looking at; nothing compares it, and a failed save does not fail the
    // test.
    void shoot(const QString& name) { navigator->grab().save(screenshotPath(QStringLiteral("ecard"), name)); }

    // The count runs on through the whole test, so callers that look for new requests compare it
    // with a value taken earlier.
    int profileRequests() { return campus.server().requestCount(kAccountList, "GET"); }

    std::unique_ptr<OrvuNavigator> navigator;
    std::optional<QCoro::Task<QVariant>> pushed;
    // Lives in the fixture and not in the page, so it can still be read after sign-in has closed
    // the card. It adds up over several open() calls.
    int loginOpened = 0;
};

TEST_F(StudentEcardPageTest, signedOutOnlyTheSignInButtonWhichClosesThePageAndOpensSignIn)
{
    AppSessionController& c = make();
    open(c);
    ASSERT_TRUE(find(QStringLiteral("student-ecard-login")));
    EXPECT_FALSE(find(QStringLiteral("student-ecard-name")));
    EXPECT_FALSE(find(QStringLiteral("student-ecard-qr")));
    shoot(QStringLiteral("ecard_signed_out_390"));
    click(find(QStringLiteral("student-ecard-login")));
    EXPECT_EQ(loginOpened, 1);
    EXPECT_FALSE(find<StudentEcardPage>(QStringLiteral("student-ecard-page")));
    EXPECT_EQ(profileRequests(), 0);
    // From the keyboard: Return and Enter press the focused button as Space does.
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        SCOPED_TRACE(int(key));
        // The earlier mouse click has already counted 1, so each key is measured against the count
        // just before it: 1 to 2, 2 to 3, 3 to 4.
        const int before = loginOpened;
        open(c);
        QWidget* login = find(QStringLiteral("student-ecard-login"));
        ASSERT_TRUE(login);
        login->setFocus(Qt::TabFocusReason);
        QTest::keyClick(login, key);
        spin(30ms);
        EXPECT_EQ(loginOpened, before + 1);
        EXPECT_FALSE(find<StudentEcardPage>(QStringLiteral("student-ecard-page")));
    }
}

TEST_F(StudentEcardPageTest, theCardShowsTheSessionsDataAndItsQrCode)
{
    AppSessionController& c = signedIn();
    // Profile and photo are loaded separately. Waiting for both keeps the rows from being read
    // while they still show fallbacks.
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile() && !c.isLoadingPortalPhoto(); }));
    open(c);
    EXPECT_EQ(find<OrvuText>(QStringLiteral("student-ecard-name"))->text(), QStringLiteral("张三"));
    EXPECT_EQ(text(QStringLiteral("student-ecard-department")), QStringLiteral("QMR"));
    EXPECT_EQ(text(QStringLiteral("student-ecard-gender")), QStringLiteral("男/MALE"));
    const StudentEcardData data = StudentEcardPage::dataFromController(c);
    // Without this check an empty number would equal the empty string that text() returns for a
    // missing row, and the next comparison would prove nothing.
    ASSERT_FALSE(data.studentId.isEmpty());
    EXPECT_EQ(text(QStringLiteral("student-ecard-student-id")), data.studentId);
    QWidget* qr = find(QStringLiteral("student-ecard-qr"));
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->accessibleName(), QStringLiteral("学号二维码 ") + data.studentId);
    // The code may vary in size with the layout, but it has to stay within 176 to 196 pixels and
    // be square.
    EXPECT_GE(qr->width(), 176);
    EXPECT_LE(qr->width(), 196);
    EXPECT_EQ(qr->width(), qr->height());
    // The close button pops the route.
    click(find(QStringLiteral("student-ecard-close")));
    EXPECT_FALSE(find<StudentEcardPage>(QStringLiteral("student-ecard-page")));
}

TEST_F(StudentEcardPageTest, theResidenceStartsMaskedAndTheButtonFlipsIt)
{
    // Set before signedIn(), so that the profile fetched at sign-in already has the residence. The
    // outer blanks check that the page shows it trimmed.
    campus.setAccountData(Json::object({ { "userid", 1024 }, { "username", "张三" }, { "dormitory", " 3号楼 402 " } }));
    AppSessionController& c = signedIn();
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile() && !c.isLoadingPortalPhoto(); }));
    ASSERT_TRUE(c.portalProfile());
    struct Step {
        const char* value;
        const char* tooltip;
    };
    const QString masked(8, QChar(0x2022));
    // The tooltip names what the next press will do, so the masked row goes with the text for
    // showing. Each step is checked before its click, and the third click therefore leaves the
    // residence revealed.
    const Step steps[]
        = { { "••••••••", "显示宿舍位置" }, { "3号楼 402", "隐藏宿舍位置" }, { "••••••••", "显示宿舍位置" } };
    open(c);
    for (const Step& step : steps) {
        EXPECT_EQ(
            find<OrvuText>(QStringLiteral("student-ecard-residence-value"))->text(), QString::fromUtf8(step.value));
        auto* toggle = find<QAbstractButton>(QStringLiteral("student-ecard-toggle-residence"));
        EXPECT_EQ(toggle->toolTip(), QString::fromUtf8(step.tooltip));
        click(toggle);
    }
    // A notification of the controller keeps the row as it is; a new page starts masked again.
    EXPECT_NE(find<OrvuText>(QStringLiteral("student-ecard-residence-value"))->text(), masked);
    Q_EMIT c.changed();
    spin(30ms);
    EXPECT_EQ(find<OrvuText>(QStringLiteral("student-ecard-residence-value"))->text(), QStringLiteral("3号楼 402"));
    shoot(QStringLiteral("ecard_revealed_390"));
    open(c);
    EXPECT_EQ(find<OrvuText>(QStringLiteral("student-ecard-residence-value"))->text(), masked);

    // From the keyboard: the keys stay on the button, so pressing it again hides the residence (and
    // does not close the card), also across a notification of the controller.
    navigator->activateWindow();
    // QApplication::focusWidget() reports a widget only in the active window, so the navigator is
    // activated before the focus is set and read.
    QApplication::setActiveWindow(navigator.get());
    find(QStringLiteral("student-ecard-toggle-residence"))->setFocus(Qt::TabFocusReason);
    // Here the key comes before the check. The new page starts masked, so three presses give
    // shown, masked, shown, which is why the list begins with steps[1].
    for (const Step& step : { steps[1], steps[2], steps[1] }) {
        // Asked afresh in each round: had the press or the notification moved the focus, the next
        // key would go to another widget.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName(), QStringLiteral("student-ecard-toggle-residence"));
        QTest::keyClick(focused, Qt::Key_Space);
        spin(30ms);
        Q_EMIT c.changed();
        spin(30ms);
        ASSERT_TRUE(find<StudentEcardPage>(QStringLiteral("student-ecard-page")));
        EXPECT_EQ(
            find<OrvuText>(QStringLiteral("student-ecard-residence-value"))->text(), QString::fromUtf8(step.value));
    }
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("student-ecard-toggle-residence"));
}

TEST_F(StudentEcardPageTest, theCardIsWhiteWithReadableTextsUnderEitherTheme)
{
    campus.setAccountData(Json::object({ { "userid", 1024 }, { "username", "张三" }, { "dormitory", "3号楼 402" } }));
    AppSessionController& c = signedIn();
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile() && !c.isLoadingPortalPhoto(); }));
    struct Case {
        const char* name;
        bool dark;
        QSize window;
    };
    const Case cases[] = {
        { "light, phone", false, QSize(390, 844) },
        { "dark, phone", true, QSize(390, 844) },
        { "dark, default window", true, QSize(1280, 800) },
        { "light, smallest window", false, QSize(720, 600) },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StudentEcardPage* page = open(c, k.window.width(), k.dark, k.window.height());
        QImage shot;
        const QStringList faults = staleThemeColours(page, &shot);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        // Two probes of the background, near the top centre and near the bottom left corner. For a
        // page of 390 by 844 they are (195, 2) and (4, 840), and both must be pure white under the
        // dark theme as well.
        EXPECT_EQ(shot.pixel(page->width() / 2, 2), QColor(Qt::white).rgb());
        EXPECT_EQ(shot.pixel(4, page->height() - 4), QColor(Qt::white).rgb());
        shot.save(screenshotPath(QStringLiteral("ecard"),
            QStringLiteral("ecard_%1_%2").arg(k.dark ? "dark" : "light").arg(k.window.width())));
        // The app switching its brightness while the card shows leaves the card as it is.
        OrvuTheme::install(
            navigator.get(), std::make_shared<OrvuThemeData>(k.dark ? AppTheme::light() : AppTheme::dark()));
        spin(30ms);
        const QStringList switched = staleThemeColours(page);
        EXPECT_TRUE(switched.isEmpty()) << switched.join(QStringLiteral("; ")).toStdString();
    }
}

TEST_F(StudentEcardPageTest, theProfileIsAskedForOnceAfterTheFirstFrameOnlyWhenMissing)
{
    struct Case {
        const char* name;
        bool signIn;
        bool profileFails; // at sign-in, so none is held
        bool asked;
    };
    // Failures queued for one case may be left for the next: the cases that need none come first.
    const Case cases[] = {
        { "signed in with a profile", true, false, false },
        { "signed out", false, false, false },
        { "signed in without a profile", true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.profileFails) {
            // Queued before signedIn(), which is what asks for the profile. Eight of them leave
            // room for repeated requests, so that the sign-in ends without a profile.
            campus.server().enqueue("GET", kAccountList, QList<FakeResponse>(8, FakeResponse::withStatus(500)));
        }
        AppSessionController& session = c.signIn ? signedIn() : make();
        ASSERT_TRUE(waitUntil([&] { return !session.isLoadingPortalProfile(); }));
        // Confirms the starting state that the case describes; the request counts below mean
        // little without it.
        EXPECT_EQ(session.portalProfile().has_value(), c.signIn && !c.profileFails);
        // Taken once the sign-in's own loading is over, so that any increase comes from opening
        // the page.
        const int before = profileRequests();
        open(session);
        if (c.asked) {
            EXPECT_TRUE(waitUntil([&] { return profileRequests() > before; }));
        } else {
            // No condition can signal that a request did not happen, so this branch waits a fixed
            // time and then compares.
            spin(100ms);
            EXPECT_EQ(profileRequests(), before);
        }
        ASSERT_TRUE(waitUntil([&] { return !session.isLoadingPortalProfile(); }));
        // Later notifications ask nothing more.
        const int after = profileRequests();
        Q_EMIT session.changed();
        spin(50ms);
        EXPECT_EQ(profileRequests(), after);
        // The page points at this case's session, so the widgets go first and the session is torn
        // down after them.
        navigator.reset();
        TearDown();
    }
}

TEST_F(StudentEcardPageTest, thePhotoReloadShowsOnlyWhenIdleWithoutAPicture)
{
    // A single failed photo answer, queued before the sign-in, leaves the session with no photo
    // and nothing loading: the state in which the reload button is offered.
    campus.server().enqueue("GET", QString::fromLatin1(FakeCampusSystems::kPhotoPath), FakeResponse::withStatus(500));
    AppSessionController& c = signedIn();
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile() && !c.isLoadingPortalPhoto(); }));
    ASSERT_FALSE(c.portalPhoto());
    open(c);
    QWidget* reload = find(QStringLiteral("student-ecard-refresh-photo"));
    ASSERT_TRUE(reload);
    EXPECT_TRUE(reload->isVisible());
    // A filled round button: most of it is the primary colour, under a glyph that stands out.
    const QImage button = reload->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb primary = OrvuTheme::of(reload).colorScheme.primary.rgb();
    int filled = 0;
    for (int y = 0; y < button.height(); ++y) {
        for (int x = 0; x < button.width(); ++x) {
            filled += button.pixel(x, y) == primary ? 1 : 0;
        }
    }
    // A circle covers about 78 percent of its square, and the glyph and the smoothed edge take
    // some of that away. One third leaves room for both, yet a button with only an outline would
    // fail.
    EXPECT_GT(filled, button.width() * button.height() / 3);
    EXPECT_GT(inkContrast(reload, navigator.get()), 0.3);
    shoot(QStringLiteral("ecard_without_photo_390"));

    // From the keyboard: the reload hides while the load runs, the keys wait in the card (not on
    // the close button), and they are on the reload again when the photo fails once more.
    navigator->activateWindow();
    QApplication::setActiveWindow(navigator.get());
    // The first failure was used up at sign-in, so the retry needs one of its own to end without a
    // photo again.
    campus.server().enqueue("GET", QString::fromLatin1(FakeCampusSystems::kPhotoPath), FakeResponse::withStatus(500));
    reload->setFocus(Qt::TabFocusReason);
    QTest::keyClick(reload, Qt::Key_Space);
    spin(30ms);
    ASSERT_TRUE(QApplication::focusWidget());
    // When a focused widget is hidden, Qt hands the focus to the next one in the tab order. If
    // that were the close button, another Space would close the card.
    EXPECT_NE(QApplication::focusWidget()->objectName(), QStringLiteral("student-ecard-close"));
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile() && !c.isLoadingPortalPhoto(); }));
    // The controller has finished, but the page still needs a turn of the event loop to show the
    // button and give it the focus back.
    spin(30ms);
    ASSERT_FALSE(c.portalPhoto());
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("student-ecard-refresh-photo"));
    reload = find(QStringLiteral("student-ecard-refresh-photo"));

    // The reload asks for the profile again; while it runs the button hides; a picture then stays.
    campus.setPhoto(portraitPng(), "image/png");
    const int before = profileRequests();
    click(reload);
    // The load may already be over when click() returns after its 30 ms, so a higher request count
    // is accepted as proof too. For the same reason the button is checked for being hidden only if
    // a load is still running.
    EXPECT_TRUE(c.isLoadingPortalProfile() || c.isLoadingPortalPhoto() || profileRequests() > before);
    if (c.isLoadingPortalProfile() || c.isLoadingPortalPhoto()) {
        EXPECT_FALSE(find(QStringLiteral("student-ecard-refresh-photo"))->isVisible());
    }
    ASSERT_TRUE(waitUntil([&] { return !c.isLoadingPortalProfile() && !c.isLoadingPortalPhoto(); }));
    ASSERT_TRUE(c.portalPhoto());
    auto* portrait = find<StudentPortrait>(QStringLiteral("student-ecard-portrait"));
    // The controller having the photo does not mean that the portrait has its picture yet, so this
    // is a separate wait.
    ASSERT_TRUE(waitUntil([&] { return portrait->hasPicture(); }));
    EXPECT_FALSE(find(QStringLiteral("student-ecard-refresh-photo"))->isVisible());
    shoot(QStringLiteral("ecard_with_photo_390"));
    // A new, wider page for a session that already holds the photo: the portrait has to get its
    // picture without a reload.
    open(c, 900);
    ASSERT_TRUE(
        waitUntil([&] { return find<StudentPortrait>(QStringLiteral("student-ecard-portrait"))->hasPicture(); }));
    shoot(QStringLiteral("ecard_with_photo_900"));
}

} // namespace
} // namespace orvu

namespace orvu {
namespace {

TEST_F(StudentEcardPageTest, theLauncherIsHiddenWhileTheCardShows)
{
    AppSessionController& c = make();
    AssistantPresentationController presentation;
    navigator = std::make_unique<OrvuNavigator>();
    // Only the presentation controller is supplied, and it is installed before the push so that
    // the card can find it when it is shown.
    AssistantContextScope::install(navigator.get(), nullptr, nullptr, &presentation);
    navigator->setRootPage(new QWidget());
    navigator->resize(390, 844);
    navigator->show();
    auto* page = new StudentEcardPage(&c, [] {});
    auto shown = navigator->push(page);
    spin(30ms);
    // The session is signed out here, so the launcher is suppressed for the card as such and not
    // just for one with data. The count must be exactly 1, and 0 after the pop: each suppression
    // is released once.
    EXPECT_EQ(presentation.suppressionCount(), 1);
    // The card is popped while presentation is still alive. The navigator belongs to the fixture
    // and would otherwise keep the card until TearDown(), when this local object is already gone.
    navigator->pop();
    spin(30ms);
    EXPECT_EQ(presentation.suppressionCount(), 0);
    presentation.dispose();
}

} // namespace
} // namespace orvu
