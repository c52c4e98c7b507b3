/*
 * Gives shell tests a themed, active window and a session fixture whose credentials and keyboard
 * channel live in memory. showWindow() installs the theme and waits until the window can take
 * input; ShellTest feeds its storage and channel registry into the services of the base fixture,
 * so a test stores credentials or records the channel before the session makes use of them.
 */
#pragma once

#include "platform/method_channel_registry.h"
#include "services/session/credential_store.h"
#include "session/session_test_support.h"
#include "support/in_memory_secure_storage.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace orvu::test {

// The application's light theme, as the application root installs it.
inline void installAppTheme()
{
    // The static's initialiser runs once per process, so later windows reuse the installed theme.
    static const bool installed = [] {
        OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(AppTheme::light()));
        return true;
    }();
    Q_UNUSED(installed);
}

inline void showWindow(QWidget& widget, QSize size)
{
    // Comes before show() so that the first paint already uses the theme.
    installAppTheme();
    widget.resize(size);
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.activateWindow();
    // Key and focus tests need an active window, since focus inside an inactive one gives no
    // widget keyboard focus.
    QApplication::setActiveWindow(&widget);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// A session controller against the fake learning site, with stored credentials in memory and a
// recording keyboard channel.
class ShellTest : public SessionTest {
protected:
    AppSessionServices services() override
    {
        AppSessionServices s = SessionTest::services();
        // Each call makes a new store over the same storage, which is how credentials saved by
        // storeShellCredentials() reach the session.
        s.credentialStore = std::make_shared<SecureCredentialStore>(shellSecureStorage, shellChannels);
        return s;
    }

    void storeShellCredentials(const QString& username, const QString& password)
    {
        SecureCredentialStore store(shellSecureStorage, shellChannels);
        await(store.save(StoredCredentials { username, password }));
    }

    // Answers the keyboard channel with true and records the methods.
    void recordKeyboardChannel()
    {
        shellChannels->setHandler(
            QStringLiteral("ivelta/login_input_source"), [this](QString method, Json) -> QCoro::Task<Json> {
                // Keeps the method name and drops the arguments.
                keyboardCalls << method;
                co_return Json(true);
            });
    }

    static void screenshot(QWidget& widget, const QString& name)
    {
        spin(std::chrono::milliseconds(30));
        EXPECT_TRUE(widget.grab().save(screenshotPath(QStringLiteral("shell"), name)));
    }

    std::shared_ptr<InMemorySecureStorage> shellSecureStorage = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<MethodChannelRegistry> shellChannels = std::make_shared<MethodChannelRegistry>();
    QStringList keyboardCalls;
};

// Reports a missing child but still returns null, so callers must check before using the pointer.
// ASSERT_NE is no option in a function that returns a value.
template <typename T> T* child(QWidget& root, const QString& name)
{
    T* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

} // namespace orvu::test
