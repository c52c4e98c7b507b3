/*
 * Asks a yes/no question in a modal and gives the answer to the awaiting caller. The coroutine
 * describes the modal, pushes it as a route on the navigator found from the context, and waits.
 * The two buttons close that route with false or true, and this value is what the wait returns.
 */
#include "pages/assistant/assistant_confirm_dialog.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvu {

QCoro::Task<bool> showAssistantConfirmation(QWidget* context, AssistantConfirmRequest request)
{
    // Without a navigator there is nothing to push the question on, so the answer is no at once.
    OrvuNavigator* navigator = OrvuNavigator::of(context);
    if (!navigator) {
        co_return false;
    }
    OrvuAdaptiveModalRequest modal;
    modal.title = request.title;
    modal.maxWidth = 400;
    modal.maxHeight = 260;
    modal.contentKey = request.contentKey;
    modal.showDragHandle = false;
    // The request is captured by value, so the builder has its own strings and does not depend on
    // the coroutine's frame.
    modal.builder = [request](QWidget* parent, OrvuAdaptiveModalPresentation) -> QWidget* {
        const OrvuThemeExtension& t = orvuTheme(parent);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(int(t.spaceXl), int(t.spaceXl), int(t.spaceXl), int(t.spaceLg));
        column->setSpacing(int(t.spaceMd));
        auto* title = new OrvuText(request.title, OrvuTextRole::titleLarge, content);
        title->setObjectName(QStringLiteral("assistant-confirm-title"));
        column->addWidget(title);
        if (!request.text.isEmpty()) {
            auto* text = new OrvuText(request.text, OrvuTextRole::bodyMedium, content);
            text->setObjectName(QStringLiteral("assistant-confirm-text"));
            text->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
            column->addWidget(text);
        }
        column->addSpacing(int(t.spaceSm));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(int(t.spaceSm));
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), content);
        cancel->setObjectName(QStringLiteral("assistant-confirm-cancel"));
        cancel->setProperty("orvuVariant", QStringLiteral("text"));
        auto* accept = new QPushButton(request.confirmLabel, content);
        accept->setObjectName(QStringLiteral("assistant-confirm-accept"));
        if (request.destructive) {
            accept->setProperty("orvuVariant", QStringLiteral("danger"));
        }
        buttons->addWidget(cancel);
        buttons->addWidget(accept);
        column->addLayout(buttons);
        // content is also the context object of both connections, so neither handler can run once
        // it is deleted.
        QObject::connect(
            cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, false); });
        QObject::connect(
            accept, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, true); });
        return content;
    };
    // A question stays a dialog on every width: a sheet would read like a menu.
    auto* route = new OrvuModalRoute(OrvuAdaptiveModalPresentation::dialog, modal, navigator);
    auto asked = navigator->pushModal(route);
    const QVariant answer = co_await std::move(asked);
    // A route closed without a value counts as no. The type is tested because toBool() alone would
    // also turn other values, such as the int 1, into a yes.
    co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
}

} // namespace orvu
