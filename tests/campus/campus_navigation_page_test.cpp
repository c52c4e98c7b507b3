#include "pages/campus/campus_navigation_page.h"

#include "fakes/fake_http_server.h"
#include "pages/page_top_bar.h"
#include "pages/web/official_web_page.h"
#include "services/campus/shared_preferences_campus_user_place_store.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "support/async_test.h"
#include "support/fixed_system_appearance.h"
#include "support/in_memory_preferences.h"
#include "support/scoped_app_config.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/native_mirror_web_view.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using namespace std::chrono_literals;
using test::FakeResponse;

// Keeps the order of the places, so comparing the ids fails on a wrong order as well as on a wrong
// set.
QStringList ids(const QList<CampusPlace>& places)
{
    QStringList result;
    for (const CampusPlace& place : places) {
        result.append(place.id);
    }
    return result;
}

// Each row compares the whole result in order. A room such as T3-602 leads to its building t3, a
// blank query gives the eight places t1 to t8, and T29 gives t2 ahead of t29. The page test with
// the query T29 relies on that last order, because the page selects the first match.
TEST(CampusPlaceTest, searchFindsCodesNamesAliasesAndRoomsInTableOrder)
{
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        { QStringLiteral("T3-602"), { QStringLiteral("t3") } },
        { QStringLiteral("图书馆"), { QStringLiteral("lrc") } },
        { QStringLiteral("library"), { QStringLiteral("lrc") } },
        { QStringLiteral("v26"), { QStringLiteral("dorm-v24-v29") } },
        { QStringLiteral("宿舍"),
            { QStringLiteral("dorm-d1-d6"), QStringLiteral("dorm-v15-v23"), QStringLiteral("dorm-v24-v29") } },
        { QStringLiteral(" Teaching "),
            { QStringLiteral("t4"), QStringLiteral("t5"), QStringLiteral("t6"), QStringLiteral("t7"),
                QStringLiteral("t29") } },
        { QStringLiteral("T29"), { QStringLiteral("t2"), QStringLiteral("t29") } },
        // The code keeps its en dash, so an ASCII hyphen finds nothing.
        { QStringLiteral("V24-V29"), {} },
        { QStringLiteral("V24\u2013V29"), { QStringLiteral("dorm-v24-v29") } },
        { QStringLiteral("administration_building"), { QStringLiteral("administration") } },
        { QStringLiteral("  "),
            { QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("t4"),
                QStringLiteral("t5"), QStringLiteral("t6"), QStringLiteral("t7"), QStringLiteral("t8") } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(CampusPlace::search(c.query)), c.expected) << c.query.toStdString();
    }
    // "e" is in more than 12 places; the id is never searched.
    EXPECT_GT(std::count_if(CampusPlace::builtIn().begin(), CampusPlace::builtIn().end(),
                  [](const CampusPlace& p) { return p.matches(QStringLiteral("e")); }),
        12);
    // matches() has just accepted more than 12 places for the same query, so a size of exactly 12
    // shows that search() cuts its result there.
    EXPECT_EQ(CampusPlace::search(QStringLiteral("e")).size(), 12);
    EXPECT_TRUE(CampusPlace::search(QStringLiteral("creative")).isEmpty());
    EXPECT_EQ(CampusPlace::builtIn().size(), 21);
    // The position matters too: a page test below picks this place with at(10) and expects the
    // query text for 行政楼.
    EXPECT_EQ(CampusPlace::builtIn().at(10).displayName(), QStringLiteral("行政楼"));
    // Outer and inner spaces, the hyphen and the underscore go and letters become lower case, so "
    // T3 - 602_a " ends as "t3602a".
    EXPECT_EQ(CampusPlace::normalized(QStringLiteral(" T3 - 602_a ")), QStringLiteral("t3602a"));
}

// Stands in for the desktop's opener of "handsorvu" links.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // The page tests expect this list to stay empty. An entry would mean that a map link left the
    // application instead of being handled by the page.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this by the name "open", so it has to stay a slot of a Q_OBJECT
    // class. That is also why the moc file is included at the end.
    void open(const QUrl& url) { urls.append(url); }
};

// The makers' map page as far as the application sees it: it records what it is told and reports
// "ready" once loaded.
const char* const kMapPage = R"(<html><body style="margin:0;font-family:sans-serif;background:#dfe9d8">
<div style="padding:24px"><h2>校园地图</h2><p id="query"></p></div>
<script>
window.__calls = [];
window.handsOrvuCampusMap = {
  applyState: function (state) {
    window.__calls.push(['applyState', state]);
    document.getElementById('query').textContent = state.officialQuery;
  },
  setMarkMode: function (on) { window.__calls.push(['setMarkMode', on]); }
};
window.addEventListener('load', function () { location.href = 'handsorvu://campus-map/ready'; });
</script></body></html>)";

// Runs the page in a real window with fixed appearance, clock and preferences. Members are
// destroyed in reverse order, so the window goes before the preferences, the clock and the URL
// recorder, which its page may still use until then.
class CampusNavigationPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.hostRoute(QStringLiteral("sync.campus.test"), "GET", QStringLiteral("/public/campus-map"),
            FakeResponse::html(kMapPage));
        // A page of another origin that tries the map's callbacks from inside a frame.
        server.hostRoute(QStringLiteral("other.campus.test"), "GET", QStringLiteral("/frame"),
            FakeResponse::html("<html><body><script>location.href = "
                               "'handsorvu://campus-map/select?id=place-1';</script></body></html>"));
        // Registered before a page is opened, so even the map's first "ready" link would be
        // recorded if it got as far as the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("handsorvu"), &opener, "open");
        OrvuTheme::install(&window, std::make_shared<OrvuThemeData>(AppTheme::light()));
        // An empty root page, so that open() pushes the campus page on top of something, as in
        // normal navigation.
        window.setRootPage(new QWidget());
        // If the window is never exposed, show() records a fatal failure during SetUp and
        // GoogleTest skips the test body.
        show(1200, 860);
    }

    void TearDown() override
    {
        // The handler is registered for the whole process, not for this window, so it is taken off
        // while the recorder still exists.
        QDesktopServices::unsetUrlHandler(QStringLiteral("handsorvu"));
        window.close();
        // Lets events left over from closing the window run while the fixture's members are still
        // alive.
        test::spin(20ms);
    }

    void show(int width, int height)
    {
        window.resize(width, height);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
    }

    // The server's address without its final slash: a URL ending in "host/" becomes "host". Paths
    // such as "/public/campus-map" can then be appended without a double slash, and the result can
    // be compared with the page's mapOrigin().
    QString base() const
    {
        return server.urlOnHost(QStringLiteral("sync.campus.test"), QStringLiteral("/")).toString().chopped(1);
    }

    static CampusUserPlace userPlace(const QString& id, const QString& name, std::optional<double> longitude = 114.1,
        std::optional<double> latitude = 22.6)
    {
        CampusUserPlace place;
        place.id = id;
        place.name = name;
        place.note = QStringLiteral("备注 ") + name;
        place.longitude = longitude;
        place.latitude = latitude;
        // Without a longitude the place gets only the map coordinates 0.4 and 0.6, as an older
        // saved place has. Latitude is not looked at here, so pass std::nullopt for both or for
        // neither.
        if (!longitude) {
            place.mapX = 0.4;
            place.mapY = 0.6;
        }
        // Earlier than the fixture's clock (1780000000 against 1788000000 seconds), so a place
        // saved through the page is newer than the stored ones.
        place.createdAt = Instant::fromUnixSeconds(1780000000);
        place.updatedAt = place.createdAt;
        return place;
    }

    // Writes through the same preferences object that open() hands to the page, and waits until
    // the save has finished. The default owner matches the account open() uses; places stored for
    // another owner are not what that page asks for.
    void store(const QList<CampusUserPlace>& places, const QString& owner = QStringLiteral("alice"))
    {
        SharedPreferencesCampusUserPlaceStore places_([this] { return preferences; });
        test::await(places_.save(owner, places));
    }

    // Creates the page for "alice", pushes it and waits for the saved places to load. With
    // waitForMap it also waits until the map has reported ready and has logged two calls, since
    // "ready" is answered with the state and then the mark mode. Tests can therefore read calls()
    // straight away.
    CampusNavigationPage* open(const QString& query = {}, bool waitForMap = true)
    {
        CampusNavigationPageOptions options;
        options.preferences = [this] { return preferences; };
        options.clock = clock;
        page = new CampusNavigationPage(query, QStringLiteral("alice"), std::move(options));
        // Connected before the push, so no script sent while the page is being shown is missed.
        // The page is also the context object, which ends the connection when the page is
        // destroyed.
        QObject::connect(
            page, &CampusNavigationPage::scriptSent, page, [this](const QString& s) { scripts.append(s); });
        auto pushed = window.push(page);
        EXPECT_TRUE(test::waitUntil([&] { return !page->isLoadingUserPlaces(); }));
        if (waitForMap) {
            EXPECT_TRUE(test::waitUntil([&] { return page->isMapReady(); }, 15000ms));
            EXPECT_TRUE(test::waitUntil([&] { return calls().size() >= 2; }));
        }
        return page;
    }

    // What the map page was told, in order.
    Json calls()
    {
        // The log is turned into one string inside the page and parsed here, so nested values
        // arrive whole. The "|| []" gives an empty list while the map's own script has not run
        // yet.
        const QString text = test::await(
            page->webController()->evaluateJavascript(QStringLiteral("JSON.stringify(window.__calls || [])")))
                                 .toString();
        return parseJson(text.toUtf8());
    }

    // Finds the widget by object name, requires it to be visible and clicks its centre, then lets
    // the page react for 40 ms. A failed ASSERT leaves only this helper and the test carries on,
    // so callers check the effect of the click themselves.
    void click(const QString& key)
    {
        auto* widget = window.findChild<QWidget*>(key);
        ASSERT_TRUE(widget) << key.toStdString();
        ASSERT_TRUE(widget->isVisible()) << key.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        test::spin(40ms);
    }

    // Empty when there is no toast, which is what lets a test wait for one to appear.
    QString toastText() const
    {
        auto* card = qobject_cast<OrvuToastCard*>(OrvuToast::current(&window));
        return card ? card->message() : QString();
    }

    // Looks for the editor by name among the window's children. It counts as open as soon as it
    // exists, whether or not it is visible.
    bool editorOpen() const { return window.findChild<QWidget*>(QStringLiteral("campus-user-place-editor")); }

    void shot(const QString& name)
    {
        // Gives layout, the map and animations time to settle before the window is grabbed.
        test::spin(300ms);
        EXPECT_TRUE(window.grab().save(test::screenshotPath(QStringLiteral("campus"), name)));
    }

    test::FakeHttpServer server;
    // The callback reads the server's address through base(), so the server has to be declared,
    // and so constructed, before this member.
    test::ScopedAppConfig config { [this](AppConfigValues& v) {
        v.syncServiceBaseUrl = base();
        v.publicWebsiteUrl = QStringLiteral("https://www.campus.test");
    } };
    test::FixedSystemAppearance appearance { SystemColorScheme::light, false };
    std::shared_ptr<test::InMemoryPreferences> preferences = std::make_shared<test::InMemoryPreferences>();
    // The page names a new place after this time: 1788000000123456 microseconds becomes the id
    // "place-1788000000123456", which a test below expects.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(Instant::fromMicroseconds(1788000000123456));
    UrlRecorder opener;
    OrvuNavigator window;
    // A QPointer, so it turns null instead of dangling once the page is deleted.
    QPointer<CampusNavigationPage> page;
    // Filled when the page sends a script, whereas calls() shows what the map really ran and needs
    // a round trip to the web view.
    QStringList scripts;
};

TEST_F(CampusNavigationPageTest, theMapHearsTheWholeStateAfterReadyWithNamesKeptAsData)
{
    // Holds what breaks a script when a name is pasted in as it stands: double quotes, a closing
    // script tag, the line separator U+2028 and a backslash at the end.
    const QString tricky = QStringLiteral("他说\"好\" </script><b>x</b> \u2028 end\\");
    store({ userPlace(QStringLiteral("place-2"), tricky),
        userPlace(QStringLiteral("place-old"), QStringLiteral("老地点"), std::nullopt, std::nullopt) });
    open();
    EXPECT_EQ(page->mapOrigin(), base());
    EXPECT_EQ(page->mapUrl(), base() + QStringLiteral("/public/campus-map"));
    const Json told = calls();
    // Has to stop the test: with fewer than two entries the unsigned size() - 2 below would wrap
    // round to a huge index.
    ASSERT_GE(told.size(), 2U);
    // "ready" first sends the state, then the mark mode.
    const Json& state = told[told.size() - 2][1];
    EXPECT_EQ(told[told.size() - 2][0], "applyState");
    EXPECT_EQ(told.back(), Json::array({ "setMarkMode", false }));
    std::string keys;
    // The keys are joined into one text, so an additional field sent to the map fails the test
    // just as a missing one does.
    for (const auto& [name, value] : state.items()) {
        keys += name + ",";
    }
    EXPECT_EQ(keys, "officialQuery,selectedUserId,userPlaces,");
    EXPECT_EQ(state["officialQuery"], "澄川联合学院 T1 · 师雅楼");
    EXPECT_EQ(state["selectedUserId"], "");
    // The place of an older version (map coordinates only) is listed but not on the map.
    ASSERT_EQ(state["userPlaces"].size(), 1U);
    EXPECT_EQ(QString::fromStdString(state["userPlaces"][0]["name"].get<std::string>()), tricky);
    EXPECT_DOUBLE_EQ(state["userPlaces"][0]["longitude"].get<double>(), 114.1);
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("campus-user-place-chip-place-old")));

    click(QStringLiteral("campus-place-chip-t3"));
    EXPECT_EQ(page->selectedPlace().id, QStringLiteral("t3"));
    EXPECT_TRUE(
        test::waitUntil([&] { return calls().back()[1].value("officialQuery", "") == "澄川联合学院 T3 · 格物楼"; }));
    // This place has no code, so its query is the campus name and 行政楼 alone, without the "T3 · "
    // form seen above.
    page->selectPlace(CampusPlace::builtIn().at(10));
    EXPECT_EQ(page->mapState()["officialQuery"], "澄川联合学院 行政楼");
    // Scripts of the previous selection have to be sent before the list is cleared, or they would
    // be counted with the next one.
    test::spin(30ms);

    // A user place: the official query goes, its id is sent, mark mode off first.
    scripts.clear();
    click(QStringLiteral("campus-user-place-chip-place-2"));
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_EQ(scripts[0], CampusNavigationPage::markModeScript(false));
    // Only one kind of selection is sent at a time: a user place empties the official query, just
    // as the built-in place above left selectedUserId empty.
    EXPECT_EQ(page->mapState()["officialQuery"], "");
    EXPECT_EQ(page->mapState()["selectedUserId"], "place-2");
    // The title shows the name character for character, with the tags as plain text.
    EXPECT_EQ(window.findChild<OrvuText*>(QStringLiteral("campus-place-card-title"))->text(), tricky);
    // The map has already navigated to its "ready" link by now, so this shows that the page
    // handled the link itself.
    EXPECT_TRUE(opener.urls.isEmpty());
}

TEST_F(CampusNavigationPageTest, callbacksAreCheckedAndATapInMarkModeSavesAPlace)
{
    store({ userPlace(QStringLiteral("place-1"), QStringLiteral("南门")) });
    open();
    // Both numbers are exact in binary, which lets the saved coordinates be compared with plain
    // equality further down.
    const QString tap = QStringLiteral("handsorvu://campus-map/tap?longitude=10.5&latitude=20.25");
    page->handleMapNavigation(tap);
    test::spin(50ms);
    EXPECT_FALSE(editorOpen()); // not in mark mode

    click(QStringLiteral("campus-add-place-button"));
    EXPECT_TRUE(page->isAddingUserPlace());
    EXPECT_EQ(
        window.findChild<QPushButton*>(QStringLiteral("campus-add-place-button"))->text(), QStringLiteral("取消选点"));
    EXPECT_TRUE(test::waitUntil([&] { return calls().back() == Json::array({ "setMarkMode", true }); }));
    // Each link breaks a different rule: a coordinate out of range, not finite or absent, a longer
    // path, another host or scheme, an unknown id or action, or text that is no URL. NaN needs its
    // own row because it compares false with both limits, so a test for "too small or too large"
    // would let it pass.
    const QString ignored[] = {
        QStringLiteral("handsorvu://campus-map/tap?longitude=200&latitude=10"),
        QStringLiteral("handsorvu://campus-map/tap?longitude=10&latitude=-90.5"),
        QStringLiteral("handsorvu://campus-map/tap?longitude=NaN&latitude=10"),
        QStringLiteral("handsorvu://campus-map/tap?longitude=Infinity&latitude=10"),
        QStringLiteral("handsorvu://campus-map/tap?longitude=10"),
        QStringLiteral("handsorvu://campus-map/tap/again?longitude=10&latitude=10"),
        QStringLiteral("handsorvu://other/tap?longitude=10&latitude=10"),
        QStringLiteral("https://sync.campus.test/tap?longitude=10&latitude=10"),
        QStringLiteral("handsorvu://campus-map/select?id=unknown"),
        QStringLiteral("handsorvu://campus-map/unknown"),
        QStringLiteral("::not a url"),
    };
    for (const QString& url : ignored) {
        page->handleMapNavigation(url);
        test::spin(20ms);
        EXPECT_FALSE(editorOpen()) << url.toStdString();
        // A rejected link must not end mark mode either, because the tap that follows still
        // depends on it.
        EXPECT_TRUE(page->isAddingUserPlace()) << url.toStdString();
    }
    EXPECT_FALSE(page->selectedUserPlace());

    // A real tap from the page itself.
    (void)test::await(page->webController()->evaluateJavascript(QStringLiteral("location.href = '") + tap + u'\''));
    ASSERT_TRUE(test::waitUntil([&] { return editorOpen(); }));
    // Mark mode ends when the editor opens, not when the place is saved, so a second tap cannot
    // start another place meanwhile.
    EXPECT_FALSE(page->isAddingUserPlace());
    window.findChild<QLineEdit*>(QStringLiteral("campus-user-place-name"))->setText(QStringLiteral("实验室"));
    click(QStringLiteral("campus-user-place-save"));
    ASSERT_TRUE(test::waitUntil([&] { return page->userPlaces().size() == 2; }));
    const CampusUserPlace& saved = page->userPlaces().first();
    EXPECT_EQ(saved.id, QStringLiteral("place-1788000000123456"));
    EXPECT_EQ(saved.name, QStringLiteral("实验室"));
    EXPECT_EQ(saved.longitude, 10.5);
    EXPECT_EQ(saved.latitude, 20.25);
    // A tapped place carries longitude and latitude only; map coordinates are left to older
    // places.
    EXPECT_FALSE(saved.mapX);
    EXPECT_EQ(page->selectedUserPlace()->id, saved.id);
    EXPECT_EQ(toastText(), QStringLiteral("地点已保存"));
    // A second store on the same preferences shows that the save reached storage and not just the
    // page's list. Two places mean that the new one was added beside place-1.
    SharedPreferencesCampusUserPlaceStore reread([this] { return preferences; });
    EXPECT_EQ(test::await(reread.load(QStringLiteral("alice"))).size(), 2);

    // The map's marker selects its place.
    page->handleMapNavigation(QStringLiteral("handsorvu://campus-map/select?id=place-1"));
    EXPECT_EQ(page->selectedUserPlace()->id, QStringLiteral("place-1"));
    EXPECT_TRUE(opener.urls.isEmpty());
}

TEST_F(CampusNavigationPageTest, framesAndOtherOriginsCannotCallTheMapAndNothingReachesTheDesktopOpener)
{
    store({ userPlace(QStringLiteral("place-1"), QStringLiteral("南门")) });
    open();
    // Mark mode is on and place-1 exists, so a tap or select link from a frame would have a
    // visible effect if the page accepted it.
    click(QStringLiteral("campus-add-place-button"));
    // The first frame goes straight to a tap link; the second loads a page of another host whose
    // script tries to select place-1. The final "true" gives the evaluation a plain result instead
    // of a DOM element.
    const QString frames
        = QStringLiteral(
            "var a = document.createElement('iframe'); a.src = 'handsorvu://campus-map/tap?longitude=1&latitude=1';"
            "document.body.appendChild(a);"
            "var b = document.createElement('iframe'); b.src = '%1/frame'; document.body.appendChild(b); true")
              .arg(server.urlOnHost(QStringLiteral("other.campus.test"), QStringLiteral("/")).toString().chopped(1));
    (void)test::await(page->webController()->evaluateJavascript(frames));
    EXPECT_TRUE(server.waitForRequests(1, 3000ms));
    // Nothing signals that a link was ignored, so the frames simply get a fixed time to try.
    test::spin(800ms);
    EXPECT_FALSE(editorOpen());
    EXPECT_FALSE(page->selectedUserPlace());
    EXPECT_TRUE(page->isAddingUserPlace());
    EXPECT_TRUE(opener.urls.isEmpty());
}

TEST_F(CampusNavigationPageTest, fiftyPlacesRefuseATapAndDeletingClearsTheSelection)
{
    QList<CampusUserPlace> fifty;
    for (int i = 0; i < 50; ++i) {
        fifty.append(userPlace(QStringLiteral("place-%1").arg(i), QStringLiteral("地点 %1").arg(i)));
    }
    store(fifty);
    open();
    click(QStringLiteral("campus-add-place-button"));
    // The tap still opens the editor with 50 places stored; the limit is applied on saving, which
    // gives the toast and leaves the list at 50.
    page->handleMapNavigation(QStringLiteral("handsorvu://campus-map/tap?longitude=114&latitude=22.5"));
    ASSERT_TRUE(test::waitUntil([&] { return editorOpen(); }));
    window.findChild<QLineEdit*>(QStringLiteral("campus-user-place-name"))->setText(QStringLiteral("第 51 个"));
    click(QStringLiteral("campus-user-place-save"));
    ASSERT_TRUE(test::waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("最多保存 50 个地点"));
    EXPECT_EQ(page->userPlaces().size(), 50);

    page->selectUserPlace(page->userPlaces().at(3));
    test::spin(30ms);
    click(QStringLiteral("campus-delete-place-button"));
    ASSERT_TRUE(window.findChild<QWidget*>(QStringLiteral("campus-delete-place-dialog")));
    click(QStringLiteral("campus-delete-place-confirm"));
    ASSERT_TRUE(test::waitUntil([&] { return page->userPlaces().size() == 49; }));
    // The deleted place was the selected one, and keeping it would leave the card showing a place
    // that no longer exists.
    EXPECT_FALSE(page->selectedUserPlace());
    EXPECT_EQ(toastText(), QStringLiteral("地点已删除"));
    // The card shows the built-in place again.
    EXPECT_EQ(
        window.findChild<OrvuText*>(QStringLiteral("campus-place-card-title"))->text(), QStringLiteral("T1 · 师雅楼"));
}

// Space, Return and Enter each choose a chip, and the focus stays on the new chip.
TEST_F(CampusNavigationPageTest, aChipChosenWithTheKeyboardKeepsTheFocus)
{
    store({ userPlace(QStringLiteral("place-1"), QStringLiteral("南门")),
        userPlace(QStringLiteral("place-2"), QStringLiteral("实验室")) });
    open();
    struct Press {
        Qt::Key key;
        QString chip;
        QString place; // the place chosen, or empty for a place of the user's
        QString userPlace;
    };
    // Built-in and user places alternate so that every press has to change the selection. Return
    // and Enter are separate keys in Qt, the latter on the number pad, so each has its own rows.
    const Press presses[] = {
        { Qt::Key_Space, QStringLiteral("campus-place-chip-t2"), QStringLiteral("t2"), {} },
        { Qt::Key_Return, QStringLiteral("campus-user-place-chip-place-2"), {}, QStringLiteral("place-2") },
        { Qt::Key_Enter, QStringLiteral("campus-user-place-chip-place-1"), {}, QStringLiteral("place-1") },
        { Qt::Key_Return, QStringLiteral("campus-place-chip-t3"), QStringLiteral("t3"), {} },
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.chip.toStdString() + " " + QKeySequence(press.key).toString().toStdString());
        auto* chip = window.findChild<QWidget*>(press.chip);
        ASSERT_TRUE(chip);
        chip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chip, press.key);
        test::spin(50ms);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        // Compared by object name rather than by pointer, so the check also holds if the page
        // replaces its chips after a choice.
        EXPECT_EQ(focus->objectName(), press.chip);
        EXPECT_TRUE(focus->isVisible());
        if (press.userPlace.isEmpty()) {
            EXPECT_FALSE(page->selectedUserPlace());
            EXPECT_EQ(page->selectedPlace().id, press.place);
        } else {
            ASSERT_TRUE(page->selectedUserPlace());
            EXPECT_EQ(page->selectedUserPlace()->id, press.userPlace);
        }
    }
}

TEST_F(CampusNavigationPageTest, anInitialQuerySelectsItsFirstMatchAndBothLayoutsShowTheMap)
{
    store({ userPlace(QStringLiteral("place-1"), QStringLiteral("南门")) });
    AssistantContextCoordinator assistant;
    // Installed before the page is opened, so that the context of its first selection is reported
    // as well.
    AssistantContextScope::install(&window, &assistant, nullptr);
    open(QStringLiteral(" T29 "));
    // Search lists t2 before t29 for this query, and the page takes the first match.
    EXPECT_EQ(page->selectedPlace().id, QStringLiteral("t2"));
    // "南门" does not match the query: no "我的地点" heading over an empty row.
    auto* userResults = window.findChild<QWidget*>(QStringLiteral("campus-user-place-results"));
    ASSERT_TRUE(userResults);
    EXPECT_FALSE(userResults->isVisible());
    // The assistant hears which place is shown.
    ASSERT_TRUE(assistant.currentPage());
    EXPECT_EQ(*assistant.currentPage(),
        (AssistantCurrentPageContext { QStringLiteral("campus_navigation"), QStringLiteral("T2 · 人文楼"),
            QStringLiteral("t2"), QStringLiteral("位于 T1 西侧、T3 东侧，教学区南侧道路附近。") }));
    page->selectUserPlace(page->userPlaces().first());
    // For a user place the assistant gets a general title and no id, so neither the name 南门 nor
    // place-1 appears in those fields.
    EXPECT_EQ(assistant.currentPage()->title, QStringLiteral("我的地点"));
    EXPECT_EQ(assistant.currentPage()->selectedItemId, QString());
    page->selectPlace(CampusPlace::builtIn().at(1));
    // The field holds the query without the spaces around it, and choosing a place does not
    // rewrite it.
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("campus-search-field"))->text(), QStringLiteral("T29"));
    EXPECT_TRUE(page->isWide());
    auto* view = window.findChild<QWidget*>(QStringLiteral("campus-amap-sdk-view"));
    ASSERT_TRUE(view);
    auto* card = window.findChild<QWidget*>(QStringLiteral("campus-map-card"));
    // Wide: the map to the right of the search.
    EXPECT_GT(card->mapTo(page, QPoint()).x(),
        window.findChild<QWidget*>(QStringLiteral("campus-search-field"))->mapTo(page, QPoint()).x());
    shot(QStringLiteral("navigation-wide"));

    window.resize(600, 900);
    test::spin(200ms);
    EXPECT_FALSE(page->isWide());
    // The same widget has to survive the change of layout; a new one would load the map again and
    // lose its state.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("campus-amap-sdk-view")), view);
    shot(QStringLiteral("navigation-compact"));

    // Typing changes only the lists.
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("campus-search-field"));
    // With an ASCII hyphen this matches no place, so the notice appears while the selected place
    // stays t2.
    search->setText(QStringLiteral("V24-V29"));
    test::spin(30ms);
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("campus-no-place-notice")));
    EXPECT_EQ(page->selectedPlace().id, QStringLiteral("t2"));
    click(QStringLiteral("campus-search-clear"));
    EXPECT_EQ(page->query(), QString());
    // An empty query lists the same eight places as the blank one in the search test.
    EXPECT_EQ(page->placeResults().size(), 8);
    EXPECT_TRUE(userResults->isVisible());
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("campus-user-place-chip-place-1")));

    // The official map opens as a public page.
    click(QStringLiteral("campus-official-map-button"));
    auto* official = qobject_cast<OfficialWebPage*>(window.currentPage());
    ASSERT_TRUE(official);
    EXPECT_EQ(official->title(), QStringLiteral("官方校园地图"));
    // The address starts with the publicWebsiteUrl set in the fixture's configuration.
    EXPECT_EQ(official->url(), QStringLiteral("https://www.campus.test/campus_life/Campus_Map.htm"));
}

} // namespace
} // namespace orvu

#include "campus_navigation_page_test.moc"
