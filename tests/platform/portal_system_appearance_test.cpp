/*
 * Runs PortalSystemAppearance against a fake settings portal on the session bus. A test first
 * stores settings in the fake, then builds the appearance object with the fake's service name and
 * reads what it picked up. Later changes are announced by the fake and must come back as changed
 * signals with the new values already readable.
 */
#include "platform/portal_system_appearance.h"

#include "fakes/dbus_test_names.h"
#include "fakes/fake_desktop_portal.h"
#include "support/async_test.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::FakeDesktopPortal;
using namespace std::chrono_literals;

namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");

class PortalSystemAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            // A skip in SetUp also keeps the test body from running, so no test goes on without a
            // bus.
            GTEST_SKIP() << "needs a session bus (scripts/test runs one)";
        }
        ASSERT_TRUE(portal.start());
    }

    FakeDesktopPortal portal;
};

} // namespace

TEST_F(PortalSystemAppearanceTest, ReadsTheDesktopsSchemeAndAnimationSetting)
{
    struct Case {
        // An empty scheme means the setting is not stored in the fake at all, which differs from
        // storing 0.
        std::optional<uint> scheme;
        bool singleWrapped;
        SystemColorScheme expected;
    };
    // 1 means dark and 2 means light. 0, the unknown value 7 and a missing setting must all end as
    // noPreference.
    const Case cases[] = {
        { 1u, false, SystemColorScheme::dark },
        { 2u, false, SystemColorScheme::light },
        { 1u, true, SystemColorScheme::dark },
        { 0u, false, SystemColorScheme::noPreference },
        { 7u, false, SystemColorScheme::noPreference },
        { std::nullopt, false, SystemColorScheme::noPreference },
    };
    for (const auto& c : cases) {
        // A new fake for each case keeps the scheme of the case before from leaking in. Otherwise
        // the nullopt case would still find 7.
        FakeDesktopPortal desktop;
        ASSERT_TRUE(desktop.start());
        desktop.setSingleWrapped(c.singleWrapped);
        if (c.scheme) {
            desktop.set(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(*c.scheme));
        }
        PortalSystemAppearance appearance(desktop.serviceName(), nullptr);
        EXPECT_EQ(appearance.colorScheme(), c.expected) << (c.scheme ? int(*c.scheme) : -1);
        EXPECT_TRUE(appearance.animationsEnabled()) << "absent means on";
    }

    portal.set(kGnome, QStringLiteral("enable-animations"), false);
    PortalSystemAppearance appearance(portal.serviceName(), nullptr);
    // This portal holds the animation setting alone, so the scheme is absent and prefersDark must
    // be false.
    EXPECT_FALSE(appearance.animationsEnabled());
    EXPECT_FALSE(appearance.prefersDark());
}

TEST_F(PortalSystemAppearanceTest, WithoutAPortalTheDesktopIsLightWithAnimations)
{
    // The unique suffix gives a name that no service owns, so the object has to fall back to its
    // defaults.
    PortalSystemAppearance appearance(QStringLiteral("org.orvu.test.Absent.") + orvu::test::uniqueBusSuffix(), nullptr);
    EXPECT_EQ(appearance.colorScheme(), SystemColorScheme::noPreference);
    EXPECT_FALSE(appearance.prefersDark());
    EXPECT_TRUE(appearance.animationsEnabled());
}

TEST_F(PortalSystemAppearanceTest, FollowsChangesTheDesktopAnnounces)
{
    // Starting from light, not from the default, makes the initial read visible before the change
    // to dark.
    portal.set(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    PortalSystemAppearance appearance(portal.serviceName(), nullptr);
    ASSERT_EQ(appearance.colorScheme(), SystemColorScheme::light);
    QSignalSpy changed(&appearance, &SystemAppearance::changed);

    // A setting it does not follow says nothing.
    portal.set(kGnome, QStringLiteral("font-name"), QStringLiteral("Sans 11"), true);
    portal.set(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(1u), true);
    // The signal arrives through the event loop, hence the wait. Had the font change raised
    // changed, it would have come first, and the scheme would still be light or the count above 1.
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(appearance.colorScheme(), SystemColorScheme::dark);
    EXPECT_EQ(changed.count(), 1);

    portal.set(kGnome, QStringLiteral("enable-animations"), false, true);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_FALSE(appearance.animationsEnabled());
    // The spy is never cleared, so the count adds up: one for the scheme and one for the
    // animations.
    EXPECT_EQ(changed.count(), 2);
}
