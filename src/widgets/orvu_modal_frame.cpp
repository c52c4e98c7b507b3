/*
 * Builds the inside of a modal as one column of header, divider, body and optional footer, then
 * places it according to the presentation. A dialog holds the column directly; a bottom sheet
 * first passes it through the glass wrapper, and paintEvent draws the sheet's background only
 * where glass is off. Sizes and margins are read from the theme once, in the constructor, while
 * the painted surface reads it at each paint. The frame does not close itself: its close button
 * asks the nearest navigator to pop.
 */
#include "widgets/orvu_modal_frame.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvu {

namespace {

QWidget* modalDivider(QWidget* parent)
{
    QWidget* line = orvuDivider(parent);
    line->setObjectName(QStringLiteral("orvu-modal-divider"));
    return line;
}

} // namespace

OrvuModalFrame::OrvuModalFrame(OrvuAdaptiveModalPresentation presentation, const QString& title, char32_t icon,
    QWidget* body, OrvuModalFrameOptions options, QWidget* parent)
    : QWidget(parent)
    , _presentation(presentation)
    , _header(new QWidget(this))
    , _title(new OrvuText(title, OrvuTextRole::titleSmall))
    , _body(body)
{
    const OrvuThemeExtension& t = orvuTheme(parent);
    const bool dialog = presentation == OrvuAdaptiveModalPresentation::dialog;
    const int sm = int(t.spaceSm);

    _header->setObjectName(QStringLiteral("orvu-modal-header"));
    _header->setFixedHeight(dialog ? 52 : 56);
    auto* header = new QHBoxLayout(_header);
    header->setContentsMargins(int(t.spaceLg), 0, sm, 0);
    header->setSpacing(0);
    auto* iconView = new OrvuIconView(icon, 18, _header);
    header->addWidget(iconView, 0, Qt::AlignVCenter);
    header->addSpacing(sm);
    _title->setWeight(700);
    _title->setMaxLines(1);
    // The title keeps its natural width and ellipsises when space runs short; the trailing view sits
    // right after it, and what is left stays free before the actions.
    _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(sm);
    titleRow->addWidget(_title, 0, Qt::AlignVCenter);
    if (options.trailing) {
        titleRow->addWidget(options.trailing, 0, Qt::AlignVCenter);
    }
    // The stretch inside the title row takes the spare width, which pushes the actions and the
    // close button to the right edge.
    titleRow->addStretch(1);
    header->addLayout(titleRow, 1);
    for (QWidget* action : options.actions) {
        header->addWidget(action, 0, Qt::AlignVCenter);
    }
    _close = new OrvuIconButton(OrvuGlyph::close, 18, QStringLiteral("关闭"), _header);
    _close->setObjectName(QStringLiteral("orvu-modal-close"));
    connect(_close, &QAbstractButton::clicked, this, [this] {
        // The navigator is looked up at the click, through the parents the frame has by then. The
        // pop carries no value, so whoever awaits the route gets an invalid QVariant. With no
        // navigator above, the click does nothing.
        if (auto* navigator = OrvuNavigator::of(this)) {
            navigator->pop();
        }
    });
    header->addWidget(_close, 0, Qt::AlignVCenter);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header was created as a child of the frame; adding it to this layout moves it under the
    // column, so it travels with the column into a glass surface.
    layout->addWidget(_header);
    layout->addWidget(modalDivider(column));
    auto* bodyBox = new QWidget(column);
    bodyBox->setObjectName(QStringLiteral("orvu-modal-body"));
    auto* bodyLayout = new QVBoxLayout(bodyBox);
    const int lg = int(t.spaceLg);
    // The test is whether padding was given, not its value: zero margins count as given and let
    // the body reach the edges.
    bodyLayout->setContentsMargins(options.bodyPadding ? *options.bodyPadding : QMargins(lg, lg, lg, lg));
    if (body) {
        bodyLayout->addWidget(body);
    }
    bodyBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Only the body box stretches, so extra height goes to it while the header and footer keep
    // theirs. It is added even with a null body and then keeps the footer at the bottom.
    layout->addWidget(bodyBox, 1);
    if (options.footer) {
        layout->addWidget(modalDivider(column));
        auto* footerBox = new QWidget(column);
        footerBox->setObjectName(QStringLiteral("orvu-modal-footer"));
        auto* footerLayout = new QVBoxLayout(footerBox);
        footerLayout->setContentsMargins(sm, sm, sm, sm);
        footerLayout->addWidget(options.footer);
        layout->addWidget(footerBox);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!dialog) {
        // The result may be the column itself or a new surface around it, so it is the returned
        // widget that must go into the layout.
        outer->addWidget(OrvuLiquidGlassSurface::wrap(
            column, t.radiusLg, QColor::fromRgba(t.brand), QStringLiteral("ios-liquid-glass-bottom-sheet"), this));
    } else {
        outer->addWidget(column);
    }
}

void OrvuModalFrame::paintEvent(QPaintEvent*)
{
    if (_presentation == OrvuAdaptiveModalPresentation::dialog || OrvuLiquidGlassScope::isEnabled(this)) {
        return;
    }
    // The sheet's own surface: rounded top corners, square bottom ones.
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = t.radiusLg;
    QPainterPath path;
    // The shape is made one radius taller than the widget so that its lower corners fall outside
    // the clip: at height 400 and radius 20 it ends at 420, and the bottom curves lie between 400
    // and 420.
    path.addRoundedRect(QRectF(0, 0, width(), height() + r), r, r);
    painter.setClipRect(rect());
    painter.fillPath(path, QColor::fromRgba(t.surface));
}

} // namespace orvu
