/*
 * Builds the widget tree of an overview card once and then only rewrites its texts and colours.
 * New content and theme changes both end in _apply, which derives everything visible from the
 * stored content and the current theme, so the two paths cannot drift apart. The constructor calls
 * it too, so a card without content already has its colours.
 */
#include "pages/home/home_overview_card.h"

#include "pages/home/home_glyphs.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr int kAccentWidth = 5;
constexpr int kMinimumHeight = 116;

} // namespace

// The base gets no child here because the body can only be filled once the base exists; setChild
// hands it over at the end of the constructor.
HomeOverviewCard::HomeOverviewCard(const QString& key, const QString& accentKey, const QString& hint, QWidget* parent)
    : OrvuSurfaceCard(nullptr, Options { QMargins(0, 0, 0, 0), std::nullopt, std::nullopt, 0.0, {} }, parent)
{
    setObjectName(key);
    setAccessibleDescription(hint);
    setMinimumHeight(kMinimumHeight);
    const OrvuThemeExtension& t = orvuTheme(parent);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* bar = new OrvuColorFill(QColor(), body);
    bar->setFixedWidth(kAccentWidth);
    if (!accentKey.isEmpty()) {
        bar->setObjectName(accentKey);
    }
    _accentBar = bar;
    row->addWidget(bar);

    auto* inner = new QWidget(body);
    auto* column = new QVBoxLayout(inner);
    const int md = int(t.spaceMd);
    column->setContentsMargins(int(t.spaceLg), md, md, md);
    column->setSpacing(int(t.spaceSm));
    row->addWidget(inner, 1);

    auto* header = new QHBoxLayout;
    header->setSpacing(int(t.spaceXs) + 2);
    _icon = new OrvuIconView(0, 17, inner);
    _label = new OrvuText({}, OrvuTextRole::labelLarge, inner);
    _label->setWeight(700);
    _label->setMaxLines(1);
    _dot = new OrvuText(QStringLiteral("·"), OrvuTextRole::labelLarge, inner);
    _subtitle = new OrvuText({}, OrvuTextRole::labelLarge, inner);
    _subtitle->setMaxLines(1);
    // An ignored width keeps a long subtitle from widening the card: it gets what the icon, label
    // and status leave over. The title and time below do the same.
    _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _subtitle->setObjectName(QStringLiteral("home-card-subtitle"));
    _status = new OrvuText({}, OrvuTextRole::labelLarge, inner);
    _status->setWeight(700);
    _status->setMaxLines(1);
    header->addWidget(_icon, 0, Qt::AlignVCenter);
    header->addWidget(_label, 0, Qt::AlignVCenter);
    header->addWidget(_dot, 0, Qt::AlignVCenter);
    header->addWidget(_subtitle, 1, Qt::AlignVCenter);
    header->addWidget(_status, 0, Qt::AlignVCenter);
    column->addLayout(header);

    _title = new OrvuText({}, OrvuTextRole::titleMedium, inner);
    _title->setObjectName(QStringLiteral("home-card-title"));
    _title->setWeight(700);
    _title->setMaxLines(2);
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_title);
    // The stretch takes the spare height, so the footer stays at the bottom when the card is
    // taller than its texts need.
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(int(t.spaceXs) + 2);
    _clock = new OrvuIconView(HomeGlyph::clock, 15, inner);
    _time = new OrvuText({}, OrvuTextRole::bodyMedium, inner);
    _time->setObjectName(QStringLiteral("home-card-time"));
    _time->setMaxLines(1);
    _time->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _chevron = new OrvuIconView(OrvuGlyph::chevronRight, 18, inner);
    footer->addWidget(_clock, 0, Qt::AlignVCenter);
    footer->addWidget(_time, 1, Qt::AlignVCenter);
    footer->addWidget(_chevron, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    setChild(body);
    _apply();
}

void HomeOverviewCard::setContent(HomeOverviewCardContent content)
{
    _content = std::move(content);
    _apply();
}

QColor HomeOverviewCard::accentColor() const
{
    // An explicit accent wins over the tone, so a course colour also replaces the colour that the
    // tone would give the status text.
    if (_content.accent) {
        return *_content.accent;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    if (_content.tone == OrvuStatusKind::neutral) {
        return QColor::fromRgba(t.brand);
    }
    return statusStyle(_content.tone, t).foreground;
}

// Safe to repeat at any time, since it only sets values on widgets that exist. All of the
// constructor's widgets must be in place before the first call.
void HomeOverviewCard::_apply()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const QColor accent = accentColor();
    // The header keeps the bar as a plain QWidget, so this cast relies on the constructor creating
    // an OrvuColorFill.
    static_cast<OrvuColorFill*>(_accentBar)->setColor(accent);
    _icon->setGlyph(_content.icon);
    _icon->setColor(accent);
    _label->setText(_content.label);
    _label->setColor(accent);
    _dot->setColor(QColor::fromRgba(t.textMuted));
    _subtitle->setText(_content.subtitle);
    _subtitle->setColor(QColor::fromRgba(t.textSecondary));
    _status->setText(_content.status);
    _status->setColor(accent);
    // The object name changes with the status text, so a lookup by name has to use the text shown
    // at that moment.
    _status->setObjectName(QStringLiteral("home-primary-status-") + _content.status);
    _title->setText(_content.title);
    _title->setColor(QColor::fromRgba(t.textPrimary));
    _clock->setColor(QColor::fromRgba(t.textMuted));
    _time->setText(_content.time);
    _time->setColor(QColor::fromRgba(t.textSecondary));
    _chevron->setColor(QColor::fromRgba(t.textMuted));
    // The tap handler alone decides whether the card is a button: without one the chevron is
    // hidden and the accessible role is a plain grouping.
    const bool tappable = bool(_content.onTap);
    _chevron->setVisible(tappable);
    setOnTap(_content.onTap);
    setAccessibleRole(this, tappable ? QAccessible::Button : QAccessible::Grouping);
    // Screen readers get the label, title, status and time as one phrase; the subtitle is not part
    // of it.
    setAccessibleName(_content.label + QStringLiteral("，") + _content.title + QStringLiteral("，") + _content.status
        + QStringLiteral("，") + _content.time);
}

void HomeOverviewCard::changeEvent(QEvent* event)
{
    OrvuSurfaceCard::changeEvent(event);
    // The colours were copied into the child widgets, so a new palette or style does not reach
    // them until they are set again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        _apply();
    }
}

} // namespace orvu
