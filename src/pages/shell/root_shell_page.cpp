/*
 * Lays out the main frame of the application: five tabs, reached through a bottom bar when the
 * page is narrow and through a side rail when it is wider, beside a stack that holds the tab
 * pages. A click or a shortcut changes nothing here directly; it calls the RootShellController,
 * whose changed signal makes the page load the selected tab, show it and mark it in both
 * navigations. The rail animates its own width and reports steps through widthChanged, which makes
 * the page lay out its content again. The number from appTabIndex ties everything together: slots,
 * pages, buttons and shortcuts share it.
 */
#include "pages/shell/root_shell_page.h"

#include "pages/campus/official_teacher_detail_page.h"
#include "pages/home/home_page.h"
#include "pages/learning_site/ivelta_page.h"
#include "pages/mail/mail_page.h"
#include "pages/profile/user_page.h"
#include "pages/schedule/schedule_page.h"
#include "pages/ta_courses/ta_course_manager_page.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/session/app_session_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

// The compact layout takes this height off the content, and BottomDestination's fixed positions
// (pill from 10 to 42, label from 46 to 66) are chosen to fit inside it.
constexpr int kBottomBarHeight = 72;
constexpr int kBrandTop = 16;
constexpr int kBrandSize = 44;
// The destinations start 96 below the brand.
constexpr int kDestinationsTop = kBrandTop + kBrandSize + 96;
// Rows are stacked with a gap of 4, so one destination takes 52 of the rail's height. sizeHint and
// _layoutChildren both repeat that sum and must change together.
constexpr int kDestinationHeight = 48;
// Buttons keep this width even while the rail is collapsed; what changes with the rail is the
// width of the highlight, from 44 to 132.
constexpr int kDestinationExpandedWidth = 132;
constexpr int kDestinationCollapsedWidth = 44;

// fromRgba keeps the alpha byte of a theme colour; constructing a QColor straight from a QRgb
// would drop it and make the colour opaque.
QColor token(QRgb argb) { return QColor::fromRgba(argb); }

bool isDark(const QWidget* context) { return OrvuTheme::of(context).isDark(); }

// The logo in one colour: the drawing's own colours are replaced, its alpha kept.
QPixmap tintedSvg(const QString& path, QSize size, const QColor& color, qreal ratio)
{
    // The image is made in device pixels, so the logo stays sharp on dense screens: a 44 by 44
    // logo at ratio 2 is rendered at 88 by 88.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is converted to a pixmap.
        QPainter painter(&image);
        QSvgRenderer renderer(path);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size * ratio)));
        // SourceIn writes the new colour weighted by the alpha already in the image, so the fill
        // of the whole rectangle colours the drawn shape and leaves the transparent parts
        // transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Marks the pixmap with its density, so drawPixmap shows it at the logical size again; without
    // it the 88 pixel image would cover 88 logical pixels.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The rail's brand: logo and the word "ORVU". Where the rail may expand it toggles the rail.
class BrandToggle : public QAbstractButton {
public:
    explicit BrandToggle(QWidget* parent)
        : QAbstractButton(parent)
    {
        activateOnEnter(this);
        setCursor(Qt::PointingHandCursor);
    }

    // When not interactive the brand is plain decoration: mouse events pass through to the rail,
    // Tab skips it and paintEvent draws no focus ring.
    void setInteractive(bool interactive)
    {
        _interactive = interactive;
        setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
        setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
        setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void setWordOpacity(double opacity)
    {
        _wordOpacity = opacity;
        update();
    }
    // How far the rail is expanded: the focus ring wraps the part of the brand the rail shows.
    void setExpansion(double expansion)
    {
        _expansion = expansion;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor logoColor = isDark(this) ? QColor(Qt::white) : token(orvuTheme(this).brand);
        const QPixmap logo = tintedSvg(QStringLiteral(":/assets/user/user_logo.svg"), QSize(kBrandSize, kBrandSize),
            logoColor, devicePixelRatioF());
        // The logo stays centred in the collapsed rail, whatever the brand's own position.
        const int logoX = (RootShellSideRail::kCollapsedWidth - kBrandSize) / 2 - x();
        painter.drawPixmap(logoX, (height() - kBrandSize) / 2, logo);
        // Near zero the word is skipped altogether. The logo has been drawn before the opacity is
        // set, so it does not fade along with the word.
        if (_wordOpacity > 0.001) {
            OrvuTextStyle style = OrvuTheme::of(this).textTheme.titleSmall.withWeight(800);
            style.letterSpacing = 0.8;
            painter.setOpacity(_wordOpacity);
            painter.setFont(style.font());
            painter.setPen(token(orvuTheme(this).textPrimary));
            const int textX = logoX + kBrandSize + 8;
            painter.drawText(
                QRect(textX, 0, width() - textX, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("ORVU"));
        }
        if (_interactive && hasFocus()) {
            // The word's opacity is still set on the painter at this point and would fade the ring
            // in a half open rail.
            painter.setOpacity(1);
            painter.setPen(QPen(token(orvuTheme(this).brand), 1.5));
            // The widget itself keeps its expanded width, so the ring is sized from the expansion:
            // 44 at 0, the full width at 1, and halfway between them at 0.5.
            const double shown = kBrandSize + (width() - kBrandSize) * _expansion;
            painter.drawRoundedRect(QRectF(0, 0, shown, height()).adjusted(1, 1, -1, -1), 8, 8);
        }
    }

private:
    bool _interactive = false;
    double _wordOpacity = 0;
    double _expansion = 1;
};

// A destination of the bottom bar: icon over label.
class BottomDestination : public QAbstractButton {
public:
    // The minimum size reads the theme through the parent, so the parent must not be null unless
    // orvuTheme accepts that. The expanding policy, with equal stretch in the bar's layout, shares
    // the width evenly: a bar 375 wide gives 75 to a destination.
    BottomDestination(const RootShellDestination& destination, QWidget* parent)
        : QAbstractButton(parent)
        , _destination(destination)
    {
        activateOnEnter(this);
        setObjectName(QStringLiteral("root-liquid-glass-destination-") + destination.label);
        setAccessibleName(destination.label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setMinimumSize(int(orvuTheme(parent).minTouchTarget), int(orvuTheme(parent).minTouchTarget));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        const OrvuThemeData& theme = OrvuTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QColor color = selected ? token(t.brand) : token(t.textSecondary);
        // The pill and the icon share one centre line: the pill spans 10 to 42 and the icon 14 to
        // 38, both centred at 26. Moving one means moving the other.
        const QRectF pill(width() / 2.0 - 32, 10, 64, 32);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(token(t.infoSoft));
            painter.drawRoundedRect(pill, 16, 16);
        }
        OrvuIcons::paint(painter, QRectF(width() / 2.0 - 12, 14, 24, 24),
            selected ? _destination.selectedIcon : _destination.icon, color, 24);
        OrvuTextStyle style = theme.textTheme.labelMedium.withWeight(selected ? 700 : 500);
        painter.setFont(style.font());
        painter.setPen(color);
        painter.drawText(QRectF(0, 46, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, _destination.label);
        if (hasFocus()) {
            painter.setPen(QPen(token(t.brand), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The ring sits 2 outside the pill, so its radius is 18 against the pill's 16 to keep
            // the corners parallel.
            painter.drawRoundedRect(pill.adjusted(-2, -2, 2, 2), 18, 18);
        }
    }

private:
    RootShellDestination _destination;
};

// Paints the surface behind the destinations and a border line along the top edge, which separates
// the bar from the page above it.
class BottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), token(orvuTheme(this).surface));
        painter.setPen(token(orvuTheme(this).border));
        painter.drawLine(0, 0, width(), 0);
    }
};

// Paints its own background because a plain QWidget subclass draws none by default. The page
// stretches it over its full area in compact mode, and the bottom bar is its child, so hiding it
// hides the bar too.
class CanvasBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), token(orvuTheme(this).canvas));
    }
};

} // namespace

// The order of the entries matters: currentPageContext indexes this table with appTabIndex, and
// the bottom bar adds its buttons in table order, whereas the rail places them by index. An entry
// must therefore stand at the position appTabIndex gives for its tab. Where both glyphs are equal,
// as for iVelta, selection shows in colour, weight and highlight.
const std::array<RootShellDestination, 5>& rootShellDestinations()
{
    // Regular and heavier glyphs of the icon font; the heavier one marks the selected tab.
    static const std::array<RootShellDestination, 5> destinations { {
        { AppTab::home, QStringLiteral("首页"), 0xE88A, 0xE9B2 }, // home, home_filled
        { AppTab::mail, QStringLiteral("邮箱"), 0xE0E1, 0xE158 }, // mail_outline, mail
        { AppTab::ivelta, QStringLiteral("iVelta"), 0xE80C, 0xE80C }, // school
        { AppTab::schedule, QStringLiteral("课表"), 0xE935, 0xE878 }, // calendar_today, event
        { AppTab::user, QStringLiteral("我的"), 0xE7FF, 0xE7FD }, // person_outline, person
    } };
    return destinations;
}

// ---------------------------------------------------------------------------------------------

RootShellPlaceholderPage::RootShellPlaceholderPage(const QString& label, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(label);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* title = new OrvuText(label, OrvuTextRole::headlineSmall, this);
    title->setObjectName(QStringLiteral("root-placeholder-title"));
    title->setWeight(800);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addStretch();
}

// ---------------------------------------------------------------------------------------------

RootShellRailButton::RootShellRailButton(const RootShellDestination& destination, QWidget* parent)
    : QAbstractButton(parent)
    , _destination(destination)
    , _selection(new OrvuColorFill(tokenColor(&OrvuThemeExtension::infoSoft), 8, this))
    , _selectionBar(new OrvuColorFill(tokenColor(&OrvuThemeExtension::brand), 1.5, this))
    , _icon(new OrvuIconView(destination.icon, 22, this))
    , _label(new OrvuText(destination.label, OrvuTextRole::labelLarge, this))
{
    activateOnEnter(this);
    const QString& label = destination.label;
    setObjectName(QStringLiteral("root-side-navigation-destination-") + label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    _selection->setObjectName(QStringLiteral("root-side-navigation-selection-") + label);
    _selectionBar->setObjectName(QStringLiteral("root-side-navigation-selection-bar-") + label);
    _icon->setObjectName(QStringLiteral("root-side-navigation-icon-") + label);
    _label->setObjectName(QStringLiteral("root-side-navigation-label-") + label);
    _label->setMaxLines(1);
    // The label and the two highlight widgets let mouse events through, so that a press on them
    // reaches the button underneath.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // setExpansion casts the label's graphics effect to QGraphicsOpacityEffect without checking,
    // so this effect must be installed before the first call and must not be replaced by another
    // kind.
    _label->setGraphicsEffect(new QGraphicsOpacityEffect(_label));
    _selection->setAttribute(Qt::WA_TransparentForMouseEvents);
    _selectionBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps the highlight behind the bar, icon and label, which are siblings drawn over the same
    // area.
    _selection->lower();
    setFixedHeight(kDestinationHeight);
    _applyColors();
}

void RootShellRailButton::setSelected(bool selected)
{
    _selected = selected;
    setChecked(selected);
    _selection->setVisible(selected);
    _selectionBar->setVisible(selected);
    _icon->setGlyph(selected ? _destination.selectedIcon : _destination.icon);
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    _applyColors();
}

// Width and label opacity come separately because the rail runs them as two animations with their
// own durations. The label is hidden outright near zero, and that must happen before the tooltip
// is chosen, since the choice asks whether the label is shown. isVisibleTo answers this correctly
// even while the rail or the window is still hidden.
void RootShellRailButton::setExpansion(double expansion, double labelOpacity)
{
    _expansion = expansion;
    static_cast<QGraphicsOpacityEffect*>(_label->graphicsEffect())->setOpacity(labelOpacity);
    _label->setVisible(labelOpacity > 0.001);
    // A collapsed rail shows icons only: the hover text names the tab.
    setToolTip(_label->isVisibleTo(this) ? QString() : accessibleName());
    _layoutChildren();
}

void RootShellRailButton::_applyColors()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const QColor color = _selected ? token(t.brand) : token(t.textSecondary);
    _icon->setColor(color);
    _label->setColor(color);
    _label->setWeight(_selected ? 700 : 500);
}

void RootShellRailButton::_layoutChildren()
{
    // Interpolates the highlight between 44 and 132: an expansion of 0.5 gives 44 + 88 * 0.5 = 88.
    // The bound by width() matters before the rail has given the button its full width.
    const int selectionWidth = int(std::lround(
        kDestinationCollapsedWidth + (kDestinationExpandedWidth - kDestinationCollapsedWidth) * _expansion));
    _selection->setGeometry(0, 0, std::min(selectionWidth, width()), height());
    _selectionBar->setGeometry(0, (height() - 24) / 2, 3, 24);
    // The icon is centred in the collapsed width, at x = 11, whatever the expansion, so it stays
    // still while the rail opens.
    _icon->move((kDestinationCollapsedWidth - 22) / 2, (height() - 22) / 2);
    const int labelX = kDestinationCollapsedWidth - 4;
    const int labelHeight = _label->sizeHint().height();
    // With the constants above the label starts at 40 and is 132 - 40 - 8 = 84 wide. This does not
    // follow the expansion, so the text is not laid out anew during the animation; it fades and
    // the rail clips it.
    _label->setGeometry(
        labelX, (height() - labelHeight) / 2, std::max(0, kDestinationExpandedWidth - labelX - 8), labelHeight);
}

void RootShellRailButton::resizeEvent(QResizeEvent*) { _layoutChildren(); }

// The fill, bar, icon and label are child widgets that paint themselves, which leaves the focus
// ring. It takes the highlight's geometry, which is kept up to date even when the highlight is
// hidden, so the ring fits the visible part of the button.
void RootShellRailButton::paintEvent(QPaintEvent*)
{
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(token(orvuTheme(this).brand), 1.5));
    painter.drawRoundedRect(QRectF(_selection->geometry()).adjusted(1, 1, -1, -1), 8, 8);
}

// ---------------------------------------------------------------------------------------------

RootShellSideRail::RootShellSideRail(RootShellController* controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _brand(new BrandToggle(this))
    , _widthAnimation(new QVariantAnimation(this))
    , _labelAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("root-side-navigation-panel"));
    for (const RootShellDestination& destination : rootShellDestinations()) {
        auto* button = new RootShellRailButton(destination, this);
        const int index = appTabIndex(destination.tab);
        // Stored by tab index, because setSelected looks the button up that way and
        // _layoutChildren stacks the rows in this order.
        _destinations[std::size_t(index)] = button;
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (_controller) {
                _controller->selectIndex(index);
            }
        });
    }
    connect(_brand, &QAbstractButton::clicked, this, [this] {
        // The click goes to the controller, which owns the expanded state; the rail moves when the
        // page passes the new state back through setState.
        if (_mayExpand && _controller) {
            _controller->toggleNavigationExpanded();
        }
    });
    _widthAnimation->setDuration(kWidthAnimationMs);
    _widthAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_widthAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { _setExpansion(value.toDouble()); });
    _labelAnimation->setDuration(kLabelFadeMs);
    connect(_labelAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { _setLabelOpacity(value.toDouble()); });
    // Needs the filled _destinations array, so it comes after the loop. Without a controller the
    // rail marks the home tab, the same fallback the page uses.
    setSelected(controller ? controller->selectedTab() : AppTab::home);
    _updateBrand();
}

// The width follows the current animation step. The height is 156 + 5 * 52 = 416, with the 5
// standing for the number of destinations.
QSize RootShellSideRail::sizeHint() const
{
    const int width = int(std::lround(kCollapsedWidth + (kExpandedWidth - kCollapsedWidth) * _expansion));
    return QSize(width, kDestinationsTop + 5 * (kDestinationHeight + 4));
}

// Takes the state the page has worked out and moves the rail towards it, at once or animated. An
// unchanged state returns early, and this is essential: an animation step emits widthChanged, the
// page lays out and calls back here with the same values, and without the early return that call
// would restart or cut off the running animation.
void RootShellSideRail::setState(bool mayExpand, bool expanded, bool animate)
{
    const bool changed = !_initialised || mayExpand != _mayExpand || expanded != _expanded;
    _mayExpand = mayExpand;
    const bool wasExpanded = _expanded;
    _expanded = expanded;
    _updateBrand();
    if (!changed) {
        return;
    }
    const double target = expanded ? 1.0 : 0.0;
    // Jumps to the target on the first call, when no animation is wanted, or when mayExpand alone
    // has changed and there is no movement to show.
    if (!_initialised || !animate || wasExpanded == expanded) {
        // Set before _setExpansion, whose widthChanged signal can lead back into this method; the
        // nested call must already find the state unchanged.
        _initialised = true;
        _widthAnimation->stop();
        _labelAnimation->stop();
        _setExpansion(target);
        _setLabelOpacity(target);
        return;
    }
    _widthAnimation->stop();
    // Starts from the present value, not from 0 or 1, so a toggle in mid-movement turns round
    // smoothly: closing at 0.6 runs from 0.6 to 0. The label does the same from its own opacity.
    _widthAnimation->setStartValue(_expansion);
    _widthAnimation->setEndValue(target);
    _widthAnimation->start();
    _labelAnimation->stop();
    _labelAnimation->setStartValue(_labelOpacity);
    _labelAnimation->setEndValue(target);
    _labelAnimation->start();
}

// Brings the rail to its final state immediately. The values are set again after the loop, so the
// result is exact even when no animation was running.
void RootShellSideRail::finishAnimations()
{
    for (QVariantAnimation* animation : { _widthAnimation, _labelAnimation }) {
        if (animation->state() == QAbstractAnimation::Running) {
            animation->setCurrentTime(animation->duration());
            animation->stop();
        }
    }
    _setExpansion(_expanded ? 1.0 : 0.0);
    _setLabelOpacity(_expanded ? 1.0 : 0.0);
}

// Clears every button before marking one, so that exactly one stays selected whatever was marked
// before.
void RootShellSideRail::setSelected(AppTab tab)
{
    for (RootShellRailButton* button : _destinations) {
        button->setSelected(false);
    }
    _destinations[std::size_t(appTabIndex(tab))]->setSelected(true);
}

void RootShellSideRail::_setExpansion(double value)
{
    _expansion = value;
    const int width = int(std::lround(kCollapsedWidth + (kExpandedWidth - kCollapsedWidth) * value));
    setFixedWidth(width);
    static_cast<BrandToggle*>(_brand)->setExpansion(value);
    // Called explicitly although setFixedWidth may cause a resize event: two steps can round to
    // the same width and give no resize, and a hidden widget gets its resize event later. The
    // layout comes before the signal, so listeners find the children already placed.
    _layoutChildren();
    Q_EMIT widthChanged();
}

void RootShellSideRail::_setLabelOpacity(double value)
{
    _labelOpacity = value;
    static_cast<BrandToggle*>(_brand)->setWordOpacity(value);
    _layoutChildren();
}

void RootShellSideRail::_updateBrand()
{
    // BrandToggle is local to this source, so the cast recovers the type the constructor created.
    // A different widget in _brand would break this and the two setters that cast the same way.
    auto* brand = static_cast<BrandToggle*>(_brand);
    brand->setInteractive(_mayExpand);
    if (_mayExpand) {
        brand->setObjectName(QStringLiteral("root-side-navigation-brand-toggle"));
        // The name tells what a click will do, not the present state: an expanded rail offers to
        // collapse.
        brand->setAccessibleName(_expanded ? QStringLiteral("收起侧边栏") : QStringLiteral("展开侧边栏"));
        brand->setToolTip(brand->accessibleName());
    } else {
        brand->setObjectName(QStringLiteral("root-side-navigation-brand"));
        brand->setAccessibleName(QStringLiteral("澄川联合学院"));
        brand->setToolTip(QString());
    }
}

void RootShellSideRail::_layoutChildren()
{
    // The content is laid out at the expanded width and clipped by the rail.
    const int side = (kCollapsedWidth - kDestinationCollapsedWidth) / 2;
    // This x is what BrandToggle subtracts when it centres the logo. As the brand and the
    // collapsed destination are both 44 wide, the logo lands at 0 inside the brand.
    _brand->setGeometry(side, kBrandTop, kExpandedWidth - 2 * side, kBrandSize);
    // Rows start at 156 and follow at 208, 260, 312 and 364.
    int y = kDestinationsTop;
    for (RootShellRailButton* button : _destinations) {
        button->setGeometry(side, y, kDestinationExpandedWidth, kDestinationHeight);
        button->setExpansion(_expansion, _labelOpacity);
        y += kDestinationHeight + 4;
    }
}

void RootShellSideRail::resizeEvent(QResizeEvent*) { _layoutChildren(); }

void RootShellSideRail::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    // The fill is translucent, so the canvas colour painted by the page shows through it.
    painter.fillRect(rect(), OrvuThemeExtension::withOpacity(t.surface, isDark(this) ? 0.70 : 0.82));
    painter.setPen(token(t.border));
    painter.drawLine(width() - 1, 0, width() - 1, height());
}

// ---------------------------------------------------------------------------------------------

RootShellPage::RootShellPage(AppShellInputs inputs, TabPageBuilder builder, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _builder(std::move(builder))
    , _controller(_inputs.shell)
    , _content(nullptr)
    , _rail(nullptr)
    , _compactScaffold(nullptr)
    , _bottomBar(nullptr)
{
    setObjectName(QStringLiteral("root-shell-page"));
    // The callbacks given to the binding hold a guarded pointer and check it, so a question about
    // the current page that arrives after the page is gone gets no answer instead of reaching a
    // destroyed object.
    const QPointer<RootShellPage> self(this);
    _assistantContext = std::make_unique<AssistantContextBinding>(this, [self] {
        AssistantContextContribution contribution;
        contribution.currentPage = [self]() -> std::optional<AssistantCurrentPageContext> {
            if (!self) {
                return std::nullopt;
            }
            const RootShellPageContext page = self->currentPageContext();
            return AssistantCurrentPageContext { page.pageType, page.title, QString(), QString() };
        };
        return contribution;
    });
    if (!_builder) {
        _builder = &RootShellPage::buildTabPage;
    }
    _compactScaffold = new CanvasBackground(this);
    _compactScaffold->setObjectName(QStringLiteral("root-compact-scaffold"));
    _bottomBar = new BottomBar(_compactScaffold);
    _bottomBar->setObjectName(QStringLiteral("root-bottom-navigation"));
    auto* barLayout = new QHBoxLayout(_bottomBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    for (const RootShellDestination& destination : rootShellDestinations()) {
        auto* button = new BottomDestination(destination, _bottomBar);
        const int index = appTabIndex(destination.tab);
        _bottomDestinations[std::size_t(index)] = button;
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (_controller) {
                _controller->selectIndex(index);
            }
            // Clicking a checkable button toggles it, so a click on the tab already selected would
            // uncheck it, and the controller may have no change to report. Setting the checks
            // again from the selected tab restores the mark.
            _syncBottomNavigation();
        });
        barLayout->addWidget(button, 1);
    }

    _rail = new RootShellSideRail(_controller, this);
    connect(_rail, &RootShellSideRail::widthChanged, this, [this] {
        // In compact mode the rail is hidden and its width does not affect the content. Otherwise
        // a width step moves the content's left edge along with the rail.
        if (!_compact) {
            _applyLayout(true);
        }
    });

    _content = new QStackedWidget(this);
    _content->setObjectName(QStringLiteral("root-shell-content"));
    // One empty slot per tab keeps the stack's indices fixed from the start, although the pages
    // themselves are built later.
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        auto* slot = new QWidget(_content);
        auto* layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        _slots[i] = slot;
        _content->addWidget(slot);
    }

    // The page takes the focus at start so the tab shortcuts work at once.
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < 5; ++i) {
        for (const auto modifier : { Qt::ControlModifier, Qt::MetaModifier }) {
            // Adding i to Key_1 gives the digit: i = 2 is the key 3 and selects index 2. The
            // context limits the shortcuts to times when the focus is in this page or below it,
            // which is why showEvent takes the focus.
            auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(modifier, Qt::Key(Qt::Key_1 + i))), this);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, i] {
                if (_controller) {
                    _controller->selectIndex(i);
                }
            });
        }
    }

    if (_controller) {
        connect(_controller, &RootShellController::changed, this, [this] { _handleShellChanged(); });
    }
    // Sets the initial state by hand, since no signal has come yet. The rail, the stack and the
    // bottom buttons must exist by now, and without a controller this loads the home tab.
    _handleShellChanged();
}

RootShellPage::~RootShellPage() = default;

QWidget* RootShellPage::buildTabPage(AppTab tab, const AppShellInputs& inputs)
{
    if (tab == AppTab::home) {
        return HomePage::forShell(inputs.session, inputs.shell, inputs.studyHistory);
    }
    if (tab == AppTab::schedule) {
        QPointer<AppSessionController> session(inputs.session);
        SchedulePageOptions options;
        options.openTeacherProfile = [session](QWidget* context, QString name) -> QCoro::Task<> {
            // The captured session belongs to the lambda object, not to the coroutine frame, so it
            // is read here before the first suspension. After the co_await the lambda object may
            // be gone; the parameters, in contrast, live in the frame.
            auto opening = openOfficialTeacherByName(context, session, std::move(name));
            co_await std::move(opening);
        };
        options.taCourseManagerFactory
            = [](TaCourseController* controller) -> QWidget* { return new TaCourseManagerPage(controller); };
        return new SchedulePage(inputs.session, inputs.taCourses, std::move(options));
    }
    if (tab == AppTab::ivelta) {
        // The page keeps this callback for later, so the controller is held through a guarded
        // pointer and checked when the callback runs.
        QPointer<RootShellController> shell(inputs.shell);
        return new IveltaPage(inputs.session, [shell] {
            if (shell) {
                shell->selectTab(AppTab::user);
            }
        });
    }
    if (tab == AppTab::user) {
        return UserPage::forShell(inputs);
    }
    if (tab == AppTab::mail) {
        MailPageOptions options;
        options.createMailService = inputs.mailService;
        return new MailPage(
            inputs.session, inputs.mailIntent, inputs.assistantService, inputs.mailRadar, std::move(options));
    }
    // Each tab's own page replaces its placeholder when that page is part of the application.
    for (const RootShellDestination& destination : rootShellDestinations()) {
        if (destination.tab == tab) {
            auto* page = new RootShellPlaceholderPage(destination.label);
            page->setObjectName(QStringLiteral("root-placeholder-") + appTabName(tab));
            return page;
        }
    }
    return new QWidget();
}

QWidget* RootShellPage::currentPage() const
{
    return _controller ? pageFor(_controller->selectedTab()) : pageFor(AppTab::home);
}

RootShellPageContext RootShellPage::currentPageContext() const
{
    const AppTab tab = _controller ? _controller->selectedTab() : AppTab::home;
    return { appTabName(tab), rootShellDestinations()[std::size_t(appTabIndex(tab))].label };
}

// Builds a tab's page on its first visit and keeps it, so a page retains its state when the user
// leaves and returns. Starting on home builds home alone; selecting mail then builds mail, and
// going back builds nothing.
void RootShellPage::_loadPage(AppTab tab)
{
    const std::size_t index = std::size_t(appTabIndex(tab));
    if (_pages[index]) {
        return;
    }
    QWidget* page = _builder(tab, _inputs);
    // A builder that returns null gets an empty page, which also fills the entry, so the builder
    // is not asked again on the next visit.
    if (!page) {
        page = new QWidget();
    }
    _pages[index] = page;
    // Adding the page to the slot's layout makes the slot its parent, and so its owner.
    _slots[index]->layout()->addWidget(page);
}

void RootShellPage::_handleShellChanged()
{
    const AppTab tab = _controller ? _controller->selectedTab() : AppTab::home;
    // The page goes into its slot before the stack switches to it, so an empty slot is not brought
    // to the front.
    _loadPage(tab);
    _content->setCurrentIndex(appTabIndex(tab));
    _rail->setSelected(tab);
    _syncBottomNavigation();
    _applyLayout(true);
}

void RootShellPage::_syncBottomNavigation()
{
    const AppTab tab = _controller ? _controller->selectedTab() : AppTab::home;
    for (std::size_t i = 0; i < _bottomDestinations.size(); ++i) {
        _bottomDestinations[i]->setChecked(int(i) == appTabIndex(tab));
    }
}

// Chooses among three widths: up to kCompactMaxWidth the bottom bar, from kExpandableMinWidth a
// rail that may expand, and between them a rail that stays collapsed. Narrowing the window
// overrides the controller's expanded choice without changing it, so the rail opens again once
// there is room.
void RootShellPage::_applyLayout(bool animate)
{
    const int w = width();
    const int h = height();
    const bool compact = w <= kCompactMaxWidth;
    const bool modeChanged = !_layoutKnown || compact != _compact;
    // Both fields are stored before the rail is touched, because setState can emit widthChanged at
    // once; that handler reads _compact and runs this method again, which must not see another
    // mode change.
    _compact = compact;
    _layoutKnown = true;
    if (compact) {
        _rail->hide();
        _compactScaffold->show();
        _compactScaffold->setGeometry(rect());
        _bottomBar->setGeometry(0, h - kBottomBarHeight, w, kBottomBarHeight);
        // A page 800 high gives the content 728 and the bar the remaining 72; a page lower than
        // the bar gives the content no height rather than a negative one.
        _content->setGeometry(0, 0, w, std::max(0, h - kBottomBarHeight));
    } else {
        const bool mayExpand = w >= kExpandableMinWidth;
        const bool expanded = mayExpand && _controller && _controller->isNavigationExpanded();
        // Moves are animated when the page is visible and was already in rail mode; a switch from
        // the bottom bar shows the rail in its final state.
        _rail->setState(mayExpand, expanded, animate && !modeChanged && isVisible());
        _compactScaffold->hide();
        _rail->show();
        // The width is read after setState, which may have just changed it; the content then
        // starts exactly where the rail ends.
        _rail->setGeometry(0, 0, _rail->width(), h);
        _content->setGeometry(_rail->width(), 0, std::max(0, w - _rail->width()), h);
    }
    // The content is a sibling of the scaffold, which covers the full page in compact mode, and
    // must lie above it. The bar stays visible because the content ends where it begins.
    _content->raise();
}

// Resizing passes false, so a rail that loses or gains its room follows the window edge without an
// animation.
void RootShellPage::resizeEvent(QResizeEvent*) { _applyLayout(false); }

void RootShellPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), token(orvuTheme(this).canvas));
}

void RootShellPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _assistantContext->refresh();
    _applyLayout(false);
    QWidget* focused = QApplication::focusWidget();
    // Focus already inside one of the children, such as a text field, is left alone; otherwise the
    // page takes it.
    if (!focused || !isAncestorOf(focused)) {
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace orvu
