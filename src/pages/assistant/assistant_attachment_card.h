#pragma once

#include "models/assistant/assistant_models.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace orvu {

class AssistantComposerAttachments;
class OrvuIconButton;
class OrvuText;

// One attachment in the composer: 60 high and 224 wide where there is room (narrower, down to 168,
// so three fit beside each another in the smallest window), icon chip, bold name, kind and size,
// remove button.
class AssistantAttachmentCard : public QWidget {
    Q_OBJECT
public:
    AssistantAttachmentCard(
        AssistantInputAttachment attachment, std::function<void()> onRemove, QWidget* parent = nullptr);

    void setRemoveEnabled(bool enabled);
    [[nodiscard]] const AssistantInputAttachment& attachment() const { return _attachment; }
    // "资源库引用 · 1.0 KB"
    [[nodiscard]] QString detailText() const;
    [[nodiscard]] QWidget* removeButton() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AssistantInputAttachment _attachment;
    std::function<void()> _onRemove;
    OrvuIconButton* _remove = nullptr;
};

// The composer's row of cards (60 high), keyed "assistant-attachment-" + position; hidden while
// the list is empty. It follows the component and enables the remove buttons while the
// controller is enabled.
class AssistantAttachmentCardRow : public QWidget {
    Q_OBJECT
public:
    explicit AssistantAttachmentCardRow(AssistantComposerAttachments* attachments, QWidget* parent = nullptr);

    [[nodiscard]] QList<AssistantAttachmentCard*> cards() const;

private:
    void _rebuild();
    void _followEnabled();

    QPointer<AssistantComposerAttachments> _attachments;
    QHBoxLayout* _layout = nullptr;
};

} // namespace orvu
