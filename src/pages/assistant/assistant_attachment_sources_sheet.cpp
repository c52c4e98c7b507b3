/*
 * Offers four attachment sources in a modal and turns the user's tap into an enum value.
 * showAssistantAttachmentSources() opens the modal and waits; the modal's builder lays out one
 * button per source. A tapped button closes the enclosing route with its source as an int, and
 * that int returns as the modal's result, where it is checked before it becomes an enum again.
 * Nothing is picked here: acting on the source is left to the caller.
 */
#include "pages/assistant/assistant_attachment_sources_sheet.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kResourceGlyph = 0xE02F; // library_books
constexpr char32_t kCameraGlyph = 0xE412; // photo_camera
constexpr char32_t kPhotosGlyph = 0xE413; // photo_library
constexpr char32_t kFilesGlyph = 0xE24D; // insert_drive_file
constexpr int kBadge = 48;

// Used for both measuring and painting, so the size hint fits the text that is drawn.
QFont labelFont(const QWidget* widget)
{
    return textStyleOf(OrvuTheme::of(widget).textTheme, OrvuTextRole::labelLarge).font(widget->font());
}

QWidget* buildSourcesContent(QWidget* parent, OrvuAdaptiveModalPresentation presentation)
{
    const OrvuThemeExtension& t = orvuTheme(parent);
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(int(t.spaceLg), int(t.spaceMd), int(t.spaceLg), int(t.spaceXl));
    column->setSpacing(int(t.spaceLg));

    auto* header = new QHBoxLayout;
    header->setSpacing(int(t.spaceSm));
    auto* title = new OrvuText(QStringLiteral("添加到对话"), OrvuTextRole::titleMedium, content);
    title->setWeight(700);
    title->setMaxLines(1);
    header->addWidget(title, 1, Qt::AlignVCenter);
    // Only the dialog presentation gets a close button. It passes no source when it closes the
    // route.
    if (presentation == OrvuAdaptiveModalPresentation::dialog) {
        auto* close = new OrvuIconButton(OrvuGlyph::close, 20, QStringLiteral("关闭"), content);
        close->setObjectName(QStringLiteral("assistant-attachment-source-close"));
        QObject::connect(close, &QAbstractButton::clicked, content, [content] { closeEnclosingModalRoute(content); });
        header->addWidget(close, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    struct Entry {
        char32_t glyph;
        const char16_t* label;
        const char* key;
        AssistantAttachmentSource source;
    };
    const Entry entries[] = {
        { kResourceGlyph, u"资源库", "assistant-attachment-source-resource",
            AssistantAttachmentSource::resourceLibrary },
        { kCameraGlyph, u"相机", "assistant-attachment-source-camera", AssistantAttachmentSource::camera },
        { kPhotosGlyph, u"照片", "assistant-attachment-source-photos", AssistantAttachmentSource::photos },
        { kFilesGlyph, u"文件", "assistant-attachment-source-files", AssistantAttachmentSource::files },
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(int(t.spaceSm));
    for (const Entry& entry : entries) {
        // Copied out of the entry because the callback runs long after the local entries array is
        // gone.
        const AssistantAttachmentSource source = entry.source;
        auto* button = new AssistantAttachmentSourceButton(
            entry.glyph, QString::fromUtf16(entry.label),
            [content, source] { closeEnclosingModalRoute(content, QVariant::fromValue(int(source))); }, content);
        button->setObjectName(QString::fromLatin1(entry.key));
        // Equal stretch factors give all sources the same column width, whatever the length of
        // their labels.
        row->addWidget(button, 1);
    }
    column->addLayout(row);
    column->addStretch(1);
    return content;
}

} // namespace

AssistantAttachmentSourceButton::AssistantAttachmentSourceButton(
    char32_t glyph, const QString& label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , _glyph(glyph)
    , _label(label)
    , _onTap(std::move(onTap))
{
    // Keyboard activation in keyPressEvent() depends on the button being able to take focus, by
    // Tab as well as by click.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AssistantAttachmentSourceButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont(this));
    // Must match the geometry in paintEvent(). With a text height of 20 the hint is 48 + 8 + 20 +
    // 8 = 84: the badge covers 4 to 52, the text 60 to 80, and 4 pixels remain below.
    return { std::max(kBadge + 16, metrics.horizontalAdvance(_label) + 16), kBadge + 8 + metrics.height() + 8 };
}

void AssistantAttachmentSourceButton::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The highlight is painted first so that the badge and label lie on top of it. Focus wins over
    // hover and gives the stronger tint.
    if (_hovered || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvuThemeExtension::withOpacity(t.brand, hasFocus() ? 0.10 : 0.06));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), t.radiusMd, t.radiusMd);
    }
    const QRectF badge((width() - kBadge) / 2.0, 4, kBadge, kBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OrvuThemeExtension::withOpacity(t.brand, 0.12));
    painter.drawEllipse(badge);
    OrvuIcons::paint(painter, badge, _glyph, QColor::fromRgba(t.brand), 24);

    painter.setFont(labelFont(this));
    const QFontMetrics metrics(painter.font());
    const QRect text(0, int(badge.bottom()) + 8, width(), metrics.height());
    painter.setPen(QColor::fromRgba(t.textPrimary));
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter, metrics.elidedText(_label, Qt::ElideRight, width()));
}

void AssistantAttachmentSourceButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The tap counts on release and only inside the button, so dragging off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
        _onTap();
        // Returns without touching the widget again, since the callback closes the sheet that
        // contains this button.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AssistantAttachmentSourceButton::keyPressEvent(QKeyEvent* event)
{
    if (_onTap && tapOnKey(event, _onTap)) {
        return;
    }
    // Keys that are not a tap go to the base class, which leaves them for the parent widgets to
    // handle.
    QWidget::keyPressEvent(event);
}

void AssistantAttachmentSourceButton::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    // The highlight depends on _hovered, so each change of the flag needs a repaint.
    update();
    QWidget::enterEvent(event);
}

void AssistantAttachmentSourceButton::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

QCoro::Task<std::optional<AssistantAttachmentSource>> showAssistantAttachmentSources(QWidget* context)
{
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("添加到对话");
    request.maxWidth = 520;
    request.maxHeight = 360;
    request.contentKey = QStringLiteral("assistant-attachment-source-modal");
    request.showDragHandle = true;
    request.builder = buildSourcesContent;
    auto showing = showOrvuAdaptiveModal(context, std::move(request));
    const QVariant result = co_await std::move(showing);
    bool ok = false;
    const int value = result.toInt(&ok);
    // An invalid QVariant converts to 0, which is also the value of resourceLibrary, so validity
    // and the ok flag must be tested as well as the number. The bounds rely on resourceLibrary
    // being the first enumerator and files the last; a source added outside them would be rejected
    // here.
    if (!result.isValid() || !ok || value < int(AssistantAttachmentSource::resourceLibrary)
        || value > int(AssistantAttachmentSource::files)) {
        co_return std::nullopt;
    }
    co_return AssistantAttachmentSource(value);
}

} // namespace orvu
