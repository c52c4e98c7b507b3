/*
 * Drives the application lock through start, switching on, going to the background and disposal,
 * with an in-memory preference store and an authenticator whose answers the test sets. A case
 * builds a controller, runs initialize() so that the stored switch is read, then changes the store
 * or the device and checks what the controller reports. Enabled and locked are separate states:
 * the first is the setting, the second says that a check has still to pass. Messages are mostly
 * compared word for word, so a change of wording in the controller has to be made here too.
 */
#include "state/shell/app_protection_controller.h"

#include "core/exceptions.h"
#include "platform/preferences.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/scripted_authenticator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::InMemoryPreferences;
using orvu::test::ScriptedAuthenticator;

TEST(AppProtectionController, StartsCoveredAndOpensWhenTheLockIsOff)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    AppProtectionController controller(prefs, std::make_shared<LocalBiometricAuthenticator>());
    EXPECT_TRUE(controller.isInitializing());
    EXPECT_TRUE(controller.covers()) << "covered until the preference is read, even with the lock off";
    orvu::test::await(controller.initialize());
    EXPECT_FALSE(controller.isInitializing());
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_FALSE(controller.covers());
}

TEST(AppProtectionController, UnreadableStoreStillEndsInitialising)
{
    // The gate would otherwise cover the application for ever.
    auto device = std::make_shared<ScriptedAuthenticator>();
    // The store is handed over as a coroutine that opens it, so the failure arises when the
    // controller asks for the store and not while the test builds it.
    AppProtectionController controller(
        []() -> QCoro::Task<std::shared_ptr<Preferences>> {
            throw PlatformException(QStringLiteral("preferences_unavailable"), QStringLiteral("无法读取设置。"));
            // Never reached, but the co_return makes the lambda a coroutine. Without it the
            // exception would leave the plain call at once instead of coming out where the task is
            // awaited.
            co_return std::shared_ptr<Preferences>();
        },
        device);
    orvu::test::await(controller.initialize());
    EXPECT_FALSE(controller.isInitializing());
    EXPECT_FALSE(controller.covers());
    // The scripted device lets a switch-on pass by default, as EnableLockBackgroundAndResume
    // shows, so this refusal comes from the store alone.
    EXPECT_EQ(orvu::test::await(controller.setEnabled(true)), QStringLiteral("无法保存设置，设置未更改。"));
    EXPECT_FALSE(controller.isEnabled());
}

TEST(AppProtectionController, EnablingWithoutBiometricsIsRefusedAndStoresNothing)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    AppProtectionController controller(prefs, std::make_shared<LocalBiometricAuthenticator>());
    orvu::test::await(controller.initialize());
    const auto message = orvu::test::await(controller.setEnabled(true));
    EXPECT_EQ(message, QStringLiteral("此设备尚未设置 Face ID 或 Touch ID。"));
    // The flag in memory is not enough: a true written before the refusal would lock the next
    // start, as the following case shows.
    EXPECT_EQ(prefs->writeCount(), 0);
    EXPECT_FALSE(controller.isEnabled());
}

TEST(AppProtectionController, StoredTrueWithoutBiometricsStaysLocked)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    prefs->seed(AppProtectionController::kEnabledKey, QStringLiteral("true"));
    AppProtectionController controller(prefs, std::make_shared<LocalBiometricAuthenticator>());
    orvu::test::await(controller.initialize());
    // A device without biometrics cannot pass the check, but that does not switch the lock off.
    // The setting stays on and the content stays covered.
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_TRUE(controller.isLocked());
    EXPECT_TRUE(controller.covers());
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("Face ID 或 Touch ID 当前不可用。"));
    // The check has to count as ended, because authenticate() does nothing while one is running.
    EXPECT_FALSE(controller.isAuthenticating());
}

TEST(AppProtectionController, CheckResultsAndTheirMessages)
{
    // One answer of the device and the two texts it leads to: the one kept in errorMessage() after
    // a failed unlock, and the one setEnabled() returns, which adds that the setting was not
    // changed.
    struct Case {
        BiometricAuthenticationResult result;
        const char* authenticateMessage;
        const char* setEnabledMessage;
    };
    const Case cases[] = {
        { BiometricAuthenticationResult::cancelled, "未完成身份验证。", "未完成身份验证，设置未更改。" },
        { BiometricAuthenticationResult::unavailable, "Face ID 或 Touch ID 当前不可用。",
            "Face ID 或 Touch ID 当前不可用，设置未更改。" },
        { BiometricAuthenticationResult::failed, "身份验证失败，请重试。", "身份验证失败，请重试，设置未更改。" },
    };
    for (const auto& c : cases) {
        auto prefs = std::make_shared<InMemoryPreferences>();
        auto device = std::make_shared<ScriptedAuthenticator>();
        device->result = c.result;
        AppProtectionController controller(prefs, device);
        orvu::test::await(controller.initialize());
        EXPECT_EQ(orvu::test::await(controller.setEnabled(true)), QString::fromUtf8(c.setEnabledMessage));
        EXPECT_FALSE(controller.isEnabled());
        // The check comes before the write, so an answer other than success leaves the store
        // untouched.
        EXPECT_EQ(prefs->writeCount(), 0);

        auto lockedPrefs = std::make_shared<InMemoryPreferences>();
        lockedPrefs->seed(AppProtectionController::kEnabledKey, QStringLiteral("true"));
        // The same device answers again, now for a stored lock. No call to authenticate() follows,
        // so the message below shows that initialize() ran the check itself.
        AppProtectionController locked(lockedPrefs, device);
        orvu::test::await(locked.initialize());
        EXPECT_TRUE(locked.isLocked());
        EXPECT_EQ(locked.errorMessage(), QString::fromUtf8(c.authenticateMessage));
    }
}

TEST(AppProtectionController, EnableLockBackgroundAndResume)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    auto device = std::make_shared<ScriptedAuthenticator>();
    AppProtectionController controller(prefs, device);
    orvu::test::await(controller.initialize());
    // No value means that the change was made; a text is the reason why it was not.
    EXPECT_EQ(orvu::test::await(controller.setEnabled(true)), std::nullopt);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_FALSE(controller.isLocked());
    EXPECT_EQ(prefs->getBool(AppProtectionController::kEnabledKey), true);

    // Covering needs no answer from the device; the check follows on resuming. A failed one keeps
    // the lock and leaves a message, and the later success clears both.
    controller.lockForBackground();
    EXPECT_TRUE(controller.covers());
    device->result = BiometricAuthenticationResult::failed;
    orvu::test::await(controller.handleResumed());
    EXPECT_TRUE(controller.isLocked());
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("身份验证失败，请重试。"));
    device->result = BiometricAuthenticationResult::success;
    orvu::test::await(controller.authenticate());
    EXPECT_FALSE(controller.isLocked());
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
}

TEST(AppProtectionController, SecondCheckWhileOneRunsDoesNothing)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    prefs->seed(AppProtectionController::kEnabledKey, QStringLiteral("true"));
    auto device = std::make_shared<ScriptedAuthenticator>();
    // While this is set the scripted check stays open until the test completes it, which leaves
    // time for a second call to arrive.
    device->hold = Completer<bool>();
    AppProtectionController controller(prefs, device);
    auto starting = controller.initialize();
    // Awaiting initialize() here would not end, as its check waits for the completer. Spinning the
    // event loop lets it read the store and reach the device.
    orvu::test::spin(std::chrono::milliseconds(5));
    EXPECT_TRUE(controller.isAuthenticating());
    auto second = controller.authenticate();
    orvu::test::await(std::move(second));
    // The second call returned while the first was still held. Had it gone to the device, the
    // count would be 2.
    EXPECT_EQ(device->checks, 1);
    device->hold->complete(true);
    orvu::test::await(std::move(starting));
    EXPECT_FALSE(controller.isLocked());
    EXPECT_EQ(device->checks, 1);
}

TEST(AppProtectionController, FailedStoreLeavesTheLockAsItWas)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    auto device = std::make_shared<ScriptedAuthenticator>();
    AppProtectionController controller(prefs, device);
    orvu::test::await(controller.initialize());
    // Writes fail only from here on, so the start and the biometric check pass and the failure
    // falls on the last step.
    prefs->setFailWrites(true);
    const auto message = orvu::test::await(controller.setEnabled(true));
    ASSERT_TRUE(message.has_value());
    EXPECT_FALSE(controller.isEnabled());
}

TEST(AppProtectionController, DisposedDuringTheTypeQueryKeepsTheSetting)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    auto device = std::make_shared<ScriptedAuthenticator>();
    device->type = DeviceBiometricType::unavailable;
    AppProtectionController controller(prefs, device);
    orvu::test::await(controller.initialize());
    device->type = DeviceBiometricType::faceId;
    // Set after initialize(), so that the query held open is the one made by setEnabled().
    device->typeHold = Completer<bool>();
    auto enabling = controller.setEnabled(true);
    // setEnabled() is suspended in the type query at this point. Once the query answers, the
    // coroutine resumes in a disposed controller and has to stop before the check and before the
    // write, hence the two zero counts below.
    controller.dispose();
    device->typeHold->complete(true);
    EXPECT_EQ(orvu::test::await(std::move(enabling)), QStringLiteral("身份验证未完成，设置未更改。"));
    EXPECT_EQ(device->checks, 0);
    EXPECT_EQ(prefs->writeCount(), 0);
}
