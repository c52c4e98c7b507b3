/*
 * Puts an AiAssistantPage in a real navigator window and records what the page asks for. A test
 * may set resourceLibrary first, then calls open(), which builds the window, pushes the page and
 * lets events run. After that it finds widgets by name with shown() or allShown(), clicks them,
 * and reads the executed and opened lists that the page's callbacks fill. Lookups, resizing and
 * screenshots go through the navigator, so open() must come before them.
 */
#pragma once

#include "assistant/ai_assistant_controller_test_support.h"
#include "pages/assistant/ai_assistant_page.h"
#include "state/assistant/assistant_resource_library_controller.h"
#include "support/screenshots.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/assistant_resource_library_scope.h"
#include "widgets/orvu_navigator.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace orvu::test {

// The assistant page over the real controller and the scripted backend, pushed on a navigator
// in a window of the given width; actions go to a recorder.
class AiAssistantPageTest : public AssistantControllerTest {
protected:
    struct ExecutedAction {
        AssistantAction action;
        bool userConfirmed = false;
    };

    void SetUp() override
    {
        AssistantControllerTest::SetUp();
        // A function-local static runs its initialiser once per process, so the theme is installed
        // for the first test and reused by later ones.
        static const bool themed = [] {
            OrvuTheme::installApplication(std::make_shared<OrvuThemeData>(AppTheme::light()));
            return true;
        }();
        Q_UNUSED(themed);
    }

    void TearDown() override
    {
        // The page was built on the raw pointer from assistant.get(), so the window goes before
        // the base class takes down its own state.
        navigator.reset();
        AssistantControllerTest::TearDown();
    }

    AiAssistantPage& open(int width, int height = 760)
    {
        navigator = std::make_unique<OrvuNavigator>();
        navigator->setRootPage(new QWidget());
        // Read once, here: setting resourceLibrary after open() does not change the window already
        // built.
        if (resourceLibrary) {
            AssistantResourceLibraryScope::install(navigator.get(), resourceLibrary);
        }
        navigator->resize(width, height);
        navigator->show();
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // function returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigator.get()));
        page = new AiAssistantPage(
            assistant.get(),
            [this](AssistantAction action, bool userConfirmed) -> QCoro::Task<> {
                executed.append({ std::move(action), userConfirmed });
                co_return;
            },
            nullptr,
            [this](AssistantStudyDocument document) -> QCoro::Task<> {
                opened.append(document);
                co_return;
            });
        pushed = std::make_unique<QCoro::Task<QVariant>>(navigator->push(page));
        settle();
        return *page;
    }

    void resize(int width, int height = 760)
    {
        navigator->resize(width, height);
        settle();
    }

    static void settle() { spin(std::chrono::milliseconds(40)); }

    // The one visible widget of that name on the page or above it (modals, drawer).
    template <typename T = QWidget> T* shown(const QString& name) const
    {
        for (T* widget : navigator->findChildren<T*>(name)) {
            // isVisible() is also false when an ancestor is hidden, so a widget of the same name
            // on a hidden page is passed over.
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    template <typename T = QWidget> QList<T*> allShown(const QString& name) const
    {
        QList<T*> found;
        for (T* widget : navigator->findChildren<T*>(name)) {
            if (widget->isVisible()) {
                found.append(widget);
            }
        }
        return found;
    }

    static void click(QWidget* widget)
    {
        // A null widget, which is what shown() gives for no match, ends click() here with a
        // failure, but the calling test goes on.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        settle();
    }

    static AssistantStoredMessage message(const QString& role, const QString& content, Instant at)
    {
        AssistantStoredMessage m;
        m.role = role;
        m.content = content;
        m.createdAt = at;
        return m;
    }

    // A general conversation holding these messages.
    AssistantConversation conversationOf(const QString& id, QList<AssistantStoredMessage> messages) const
    {
        AssistantConversation c;
        c.id = id;
        c.title = id;
        c.createdAt = minutesAgo(30);
        c.updatedAt = minutesAgo(5);
        c.messages = std::move(messages);
        return c;
    }

    void screenshot(const QString& name) const
    {
        // Lets pending layout and paint work run, so that the grab shows the settled page.
        settle();
        EXPECT_TRUE(navigator->grab().save(screenshotPath(QStringLiteral("assistant"), name)));
    }

    // Installed above the page when set, as the root does.
    AssistantResourceLibraryController* resourceLibrary = nullptr;
    std::unique_ptr<OrvuNavigator> navigator;
    // Turns null by itself when the page is deleted, so a test can check whether the page still
    // exists.
    QPointer<AiAssistantPage> page;
    std::unique_ptr<QCoro::Task<QVariant>> pushed;
    QList<ExecutedAction> executed;
    QList<AssistantStudyDocument> opened;
};

} // namespace orvu::test
