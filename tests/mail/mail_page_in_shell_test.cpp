/*
 * Runs the whole application window against a mail server and works its mail tab the way a user
 * does, by clicking widgets found by object name and by scrolling. Messages are put on the server
 * before the application starts, and openMailTab then brings up the shell and returns the mail
 * page. Since the work is asynchronous, the tests wait on the page's state after each action
 * before they look at the result or click again.
 */
#include "fakes/mail_test_servers.h"
#include "mail/mail_test_support.h"
#include "pages/mail/mail_detail_page.h"
#include "pages/mail/mail_page.h"
#include "pages/shell/app_entry_page.h"
#include "pages/shell/orvu_app.h"
#include "pages/shell/root_shell_page.h"
#include "services/mail/mail_service_io.h"
#include "shell/shell_test_support.h"
#include "state/shell/root_shell_controller.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/manual_timers.h"
#include "widgets/orvu_navigator.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

using namespace std::chrono_literals;

// The application signed in against the fake learning site, its mail tab against a real Dovecot.
class MailPageInShellTest : public ShellTest {
protected:
    // The mail account is created under the address that the user id maps to, and the credentials
    // are stored before the application is built, so that it can sign in by itself.
    void SetUp() override
    {
        ShellTest::SetUp();
        email = MailAccessCredentials::fromUserId(kUser, kPassword).email;
        dovecot.setUser(email, kPassword);
        storeShellCredentials(kUser, kPassword);
    }

    void TearDown() override
    {
        // Prints the end of the server log while the fixture still exists, since that log often
        // explains a failed wait.
        if (HasFailure()) {
            qInfo().noquote() << dovecot.logText().right(3000);
        }
        // The application holds callbacks into this fixture and uses its services, so it must go
        // before the base class tears them down.
        app.reset();
        ShellTest::TearDown();
    }

    // The callbacks capture the fixture and may run later than this call, so the fixture has to
    // outlive the application. The result can be null after a failed expectation, so callers
    // assert it.
    MailPage* openMailTab()
    {
        OrvuAppOptions o;
        o.channels = shellChannels;
        o.preferences = preferences;
        o.timers = timers.factory();
        o.entry.timers = timers.factory();
        o.session = [this] { return std::make_unique<AppSessionController>(services(), AppSessionScope::app); };
        o.mailService = [this] {
            IoMailService::Options options;
            options.imapHost = QStringLiteral("127.0.0.1");
            options.imapPort = dovecot.port();
            // No SMTP port is set, because the tests here do not send mail.
            options.smtpHost = QStringLiteral("127.0.0.1");
            return std::make_shared<IoMailService>(std::move(options));
        };
        app = std::make_unique<OrvuApp>(std::move(o));
        // The window is wide because the tests look for the mail-desktop widgets.
        showWindow(*app, QSize(1200, 800));
        EXPECT_TRUE(waitUntil([&] { return app->entryPage()->shown() == AppEntryPage::Shown::shell; }));
        app->shellController()->selectTab(AppTab::mail);
        auto* page = qobject_cast<MailPage*>(app->entryPage()->shellPage()->pageFor(AppTab::mail));
        EXPECT_TRUE(page);
        return page;
    }

    OrvuNavigator* navigator() const { return app->findChild<OrvuNavigator*>(QStringLiteral("orvu-app-navigator")); }

    // A failed assertion leaves only this function and the test goes on. Waiting for the widget to
    // be enabled covers buttons that are blocked while an operation runs.
    void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(waitUntil([&] { return widget->isVisible() && widget->isEnabled(); }))
            << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // The widget is looked up again on each try, because it may not exist yet or may be replaced
    // by a reload. After a timeout the result can be null or hidden, and click reports either.
    QWidget* shown(const QString& key)
    {
        QWidget* widget = nullptr;
        waitUntil([&] {
            widget = app->findChild<QWidget*>(key);
            return widget && widget->isVisible();
        });
        return widget;
    }

    // The number is also the day in December, so it has to lie between 1 and 31, and a higher
    // number means a newer message.
    void save(int i, const QString& mailbox = QStringLiteral("INBOX"))
    {
        dovecot.save(email,
            rawMessage(QStringLiteral("Notice %1").arg(i),
                QStringLiteral("Tue, %1 Dec 2026 10:00:00 +0800").arg(i, 2, 10, QLatin1Char('0'))),
            mailbox);
    }

    // Comparing the folder matters after a switch: the snapshot of the previous folder may still
    // be there and must not count as loaded.
    static bool loaded(MailPage* page, MailFolder folder)
    {
        return !page->state().loading && page->state().snapshot && page->state().snapshot->folder == folder;
    }

    TestDovecot dovecot;
    QString email;
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    ManualTimers timers;
    // Declared last so that it is destroyed first, before the timers, preferences and server it
    // uses.
    std::unique_ptr<OrvuApp> app;
};

TEST_F(MailPageInShellTest, TheInboxListsAndAMessageOpensIsDeletedAndRestored)
{
    for (int i = 1; i <= 3; ++i) {
        save(i);
    }
    MailPage* page = openMailTab();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return loaded(page, MailFolder::inbox); }, 20s));
    ASSERT_EQ(page->state().snapshot->messages.size(), 3);
    EXPECT_EQ(page->state().snapshot->messages[0].subject, QStringLiteral("Notice 3")) << "newest first";
    const qint64 uid = page->state().snapshot->messages[0].uid;

    click(shown(QStringLiteral("mail-desktop-row-%1").arg(uid)));
    MailDetailPage* detail = nullptr;
    // The detail page appears before its message has been read, so the wait also asks for the
    // content.
    ASSERT_TRUE(waitUntil(
        [&] {
            detail = qobject_cast<MailDetailPage*>(navigator()->currentPage());
            return detail && detail->detail();
        },
        20s));
    EXPECT_EQ(detail->detail()->subject, QStringLiteral("Notice 3"));

    click(shown(QStringLiteral("mail-detail-delete")));
    click(shown(QStringLiteral("mail-detail-confirm")));
    ASSERT_TRUE(waitUntil([&] { return navigator()->currentPage() == app->entryPage(); }, 20s));
    // Waiting for two messages is needed because the old list of three would already count as
    // loaded.
    ASSERT_TRUE(waitUntil(
        [&] { return loaded(page, MailFolder::inbox) && page->state().snapshot->messages.size() == 2; }, 20s));

    click(shown(QStringLiteral("mail-desktop-folder-trash")));
    ASSERT_TRUE(waitUntil([&] { return loaded(page, MailFolder::trash); }, 20s))
        << page->state().errorText.value_or(QString()).toStdString() << int(page->state().currentFolder);
    ASSERT_EQ(page->state().snapshot->messages.size(), 1);
    // The move gave the message a new uid, so the one noted in the inbox can't be used here.
    const qint64 trashed = page->state().snapshot->messages[0].uid;
    click(shown(QStringLiteral("mail-desktop-check-%1").arg(trashed)));
    // In the trash this same button restores: the message is back in the inbox at the end.
    click(shown(QStringLiteral("mail-desktop-delete")));
    click(shown(QStringLiteral("mail-confirm-action")));
    ASSERT_TRUE(waitUntil([&] { return !page->state().mutating && page->state().snapshot->messages.isEmpty(); }, 20s));

    click(shown(QStringLiteral("mail-desktop-folder-inbox")));
    ASSERT_TRUE(waitUntil([&] { return loaded(page, MailFolder::inbox); }, 20s));
    ASSERT_EQ(page->state().snapshot->messages.size(), 3);
    EXPECT_EQ(page->state().snapshot->messages[0].subject, QStringLiteral("Notice 3"));
}

TEST_F(MailPageInShellTest, ScrollingLoadsThePagesInOrder)
{
    dovecot.fillInbox(email, 80, [](int i) {
        return rawMessage(QStringLiteral("Bulk %1").arg(i),
            QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(3600 * i).toString(Qt::RFC2822Date));
    });
    MailPage* page = openMailTab();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return loaded(page, MailFolder::inbox); }, 20s));
    auto* scroll = app->findChild<QScrollArea*>(QStringLiteral("mail-desktop-message-list"));
    ASSERT_TRUE(scroll);
    for (int pages = 2; pages <= 3; ++pages) {
        // The list can be scrolled only once its rows are laid out; before that the maximum is 0
        // and moving the bar would load nothing.
        ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        ASSERT_TRUE(
            waitUntil([&] { return page->state().snapshot->currentPage == pages && !page->state().loadingMore; }, 20s))
            << page->state().errorText.value_or(QString()).toStdString() << " same page "
            << (app->entryPage()->shellPage()->pageFor(AppTab::mail) == page);
    }
    const QList<MailMessageSummary>& messages = page->state().snapshot->messages;
    // Three pages of 25 make 75 of the 80 messages, so the subjects run from Bulk 80 at index 0
    // down to Bulk 6 at index 74, with no gap or repeat where pages meet.
    ASSERT_EQ(messages.size(), 75);
    for (int i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].subject, QStringLiteral("Bulk %1").arg(80 - i)) << i;
    }
    EXPECT_FALSE(page->state().errorText);
}

} // namespace
} // namespace orvu::test
