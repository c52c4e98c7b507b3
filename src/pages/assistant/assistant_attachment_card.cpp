/*
 * Shows the composer's pending attachments as a sideways scrolling strip of cards. The row keeps
 * no list of its own: whenever the attachments component emits changed(), it discards its cards
 * and builds new ones from attachments(). A click on a card's remove button runs the callback the
 * row gave it, which calls removeAt() on the component, and the changed() signal that follows
 * leads back to _rebuild(). The controller's own changed() signal only switches the remove buttons
 * on or off.
 */
#include "pages/assistant/assistant_attachment_card.h"

#include "models/assistant/assistant_attachment_rules.h"
#include "pages/assistant/assistant_composer_attachments.h"
#include "state/assistant/ai_assistant_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kResourceGlyph = 0xE02F; // library_books
constexpr char32_t kImageGlyph = 0xE3F4; // image
constexpr char32_t kFileGlyph = 0xE24D; // insert_drive_file
constexpr int kCardWidth = 224;
constexpr int kCardMinimumWidth = 168;
constexpr int kCardHeight = 60;
constexpr int kChip = 42;

bool isImage(const AssistantInputAttachment& a) { return a.mimeType.startsWith(QStringLiteral("image/")); }

// The tinted square behind the card's icon.
class IconChip : public QWidget {
public:
    IconChip(char32_t glyph, QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kChip, kChip);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new OrvuIconView(glyph, 22, this);
        icon->setColor(tokenColor(&OrvuThemeExtension::brand));
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvuThemeExtension::withOpacity(t.brand, 0.12));
        painter.drawRoundedRect(QRectF(rect()), t.radiusSm, t.radiusSm);
    }
};

} // namespace

AssistantAttachmentCard::AssistantAttachmentCard(
    AssistantInputAttachment attachment, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , _attachment(std::move(attachment))
    , _onRemove(std::move(onRemove))
{
    setFixedHeight(kCardHeight);
    setMinimumWidth(kCardMinimumWidth);
    // With the size hint also at 224, a card takes its full width where there is room and shrinks
    // towards 168 first. Three cards therefore need at least 3 × 168 = 504 pixels plus two gaps
    // before the strip has to scroll.
    setMaximumWidth(kCardWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("已添加附件 ") + _attachment.name);
    const OrvuThemeExtension& t = orvuTheme(parent);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(t.spaceSm), int(t.spaceSm) - 1, int(t.spaceXs), int(t.spaceSm) - 1);
    row->setSpacing(int(t.spaceSm));
    // The reference test comes first, so a library reference whose MIME type is image/png still
    // gets the library icon.
    const char32_t glyph = _attachment.isResourceReference() ? kResourceGlyph
        : isImage(_attachment)                               ? kImageGlyph
                                                             : kFileGlyph;
    row->addWidget(new IconChip(glyph, this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // Names come from files and the library: plain text, never markup.
    auto* name = new OrvuText(_attachment.name, OrvuTextRole::bodyMedium, this);
    name->setObjectName(QStringLiteral("assistant-attachment-name"));
    name->setWeight(700);
    name->setMaxLines(1);
    auto* detail = new OrvuText(detailText(), OrvuTextRole::bodySmall, this);
    detail->setObjectName(QStringLiteral("assistant-attachment-detail"));
    detail->setMaxLines(1);
    detail->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    // Equal stretches above and below keep the two text lines together in the vertical middle of
    // the card.
    texts->addStretch(1);
    texts->addWidget(name);
    texts->addWidget(detail);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    _remove = new OrvuIconButton(OrvuGlyph::close, 18, QStringLiteral("移除 ") + _attachment.name, this);
    _remove->setObjectName(QStringLiteral("assistant-attachment-remove"));
    _remove->setFixedSize(36, 36);
    connect(_remove, &QAbstractButton::clicked, this, [this] {
        if (_onRemove) {
            // The row may rebuild and delete this card: run the action last.
            const std::function<void()> action = _onRemove;
            // Called through the local copy, so the function object stays alive even if the card
            // and its _onRemove are destroyed during the call.
            action();
        }
    });
    row->addWidget(_remove, 0, Qt::AlignVCenter);
}

// Tests the kind in the same order as the glyph choice in the constructor. Change both together,
// or icon and text will disagree.
QString AssistantAttachmentCard::detailText() const
{
    const QString kind = _attachment.isResourceReference() ? QStringLiteral("资源库引用")
        : isImage(_attachment)                             ? QStringLiteral("图片")
                                                           : QStringLiteral("文件");
    return kind + QStringLiteral(" · ") + formatAttachmentSize(assistantAttachmentCountedSize(_attachment));
}

QSize AssistantAttachmentCard::sizeHint() const { return { kCardWidth, kCardHeight }; }

void AssistantAttachmentCard::setRemoveEnabled(bool enabled) { _remove->setEnabled(enabled); }

QWidget* AssistantAttachmentCard::removeButton() const { return _remove; }

void AssistantAttachmentCard::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(t.border), 1));
    painter.setBrush(QColor::fromRgba(t.surface));
    // A 1 pixel pen is centred on its path, so the half pixel inset keeps the whole border inside
    // the widget: at 224 × 60 the path runs from 0.5 to 223.5 and from 0.5 to 59.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radiusMd, t.radiusMd);
}

AssistantAttachmentCardRow::AssistantAttachmentCardRow(AssistantComposerAttachments* attachments, QWidget* parent)
    : QWidget(parent)
    , _attachments(attachments)
{
    setObjectName(QStringLiteral("assistant-attachment-row"));
    setFixedHeight(kCardHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Three cards are wider than a phone-sized window: the row scrolls sideways.
    auto* scroll = new QScrollArea(this);
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip follows the viewport's width and grows past it only when the cards at minimum
    // width no longer fit, which is when scrolling starts.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    _layout = new QHBoxLayout(strip);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(int(orvuTheme(parent).spaceSm));
    // This trailing stretch holds the cards to the leading side and must stay the last item;
    // _rebuild() inserts each card before it.
    _layout->addStretch(1);
    scroll->setWidget(strip);
    outer->addWidget(scroll);

    // A null component is allowed: nothing is connected and the row stays empty and hidden.
    if (_attachments) {
        connect(_attachments, &AssistantComposerAttachments::changed, this, &AssistantAttachmentCardRow::_rebuild);
        if (AiAssistantController* controller = _attachments->controller()) {
            connect(controller, &AiAssistantController::changed, this, &AssistantAttachmentCardRow::_followEnabled);
        }
    }
    _rebuild();
}

// Reads the cards back from the layout, so there is no second list to keep in step. The trailing
// stretch has no widget and is skipped by the cast. The order of the result is the order of the
// attachments.
QList<AssistantAttachmentCard*> AssistantAttachmentCardRow::cards() const
{
    QList<AssistantAttachmentCard*> found;
    for (int i = 0; i < _layout->count(); ++i) {
        if (auto* card = qobject_cast<AssistantAttachmentCard*>(_layout->itemAt(i)->widget())) {
            found.append(card);
        }
    }
    return found;
}

void AssistantAttachmentCardRow::_rebuild()
{
    for (AssistantAttachmentCard* card : cards()) {
        // Taken out of the layout at once, because a card waiting for deletion would otherwise
        // still be found by cards() and shift the positions of the new ones.
        _layout->removeWidget(card);
        card->hide();
        // Deletion is deferred because this can run inside the clicked signal of the card's own
        // remove button: click, removeAt(), changed(), _rebuild().
        card->deleteLater();
    }
    const QList<AssistantInputAttachment> list
        = _attachments ? _attachments->attachments() : QList<AssistantInputAttachment>();
    // The callbacks hold a guarded pointer, so a click after the component is gone does nothing.
    QPointer<AssistantComposerAttachments> owner = _attachments;
    // Each callback captures its position by value, which holds only because every change of the
    // list rebuilds all cards. After removing index 1 of three, the former third attachment gets a
    // new card with index 1.
    for (int i = 0; i < list.size(); ++i) {
        auto* card = new AssistantAttachmentCard(
            list.at(i),
            [owner, i] {
                if (owner) {
                    owner->removeAt(i);
                }
            },
            _layout->parentWidget());
        card->setObjectName(QStringLiteral("assistant-attachment-") + QString::number(i));
        _layout->insertWidget(i, card);
    }
    setVisible(!list.isEmpty());
    // New cards start with an enabled remove button, so the controller's state has to be applied
    // after each rebuild.
    _followEnabled();
}

// Without a component or a controller the buttons are disabled.
void AssistantAttachmentCardRow::_followEnabled()
{
    AiAssistantController* controller = _attachments ? _attachments->controller() : nullptr;
    const bool enabled = controller && controller->enabled();
    for (AssistantAttachmentCard* card : cards()) {
        card->setRemoveEnabled(enabled);
    }
}

} // namespace orvu
