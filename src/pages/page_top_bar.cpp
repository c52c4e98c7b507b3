/*
 * Builds the strip at the top of a page: back button, title and trailing actions in one horizontal
 * layout, painted in theme colours. A click on back climbs the parent chain to find which page to
 * pop.
 */
#include "pages/page_top_bar.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace orvu {

PageTopBar::PageTopBar(const QString& title, QWidget* parent)
    : QWidget(parent)
    , _back(new OrvuIconButton(OrvuGlyph::back, 24, QStringLiteral("返回"), this))
    , _title(new OrvuText(title, OrvuTextRole::titleLarge, this))
    , _layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("page-top-bar"));
    const OrvuThemeExtension& t = orvuTheme(parent);
    _layout->setContentsMargins(int(t.spaceXs), int(t.spaceXs), int(t.spaceSm), int(t.spaceXs));
    _layout->setSpacing(int(t.spaceXs));
    _back->setObjectName(QStringLiteral("page-top-bar-back"));
    _layout->addWidget(_back);
    _title->setMaxLines(1);
    _title->setWeight(700);
    // An ignored width hint lets a long one-line title shrink instead of widening the bar; the
    // stretch of 1 then pushes actions to the end.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _layout->addWidget(_title, 1, Qt::AlignVCenter);
    connect(_back, &QAbstractButton::clicked, this, [this] {
        // Outside a navigator the click does nothing. Otherwise the climb ends at the navigator's
        // direct child, the widget popRoute is given, however deeply the bar is nested.
        if (OrvuNavigator* navigator = OrvuNavigator::of(this)) {
            QWidget* route = this;
            while (route->parentWidget() && route->parentWidget() != navigator) {
                route = route->parentWidget();
            }
            navigator->popRoute(route);
        }
    });
}

void PageTopBar::addAction(QWidget* action)
{
    action->setParent(this);
    _layout->addWidget(action, 0, Qt::AlignVCenter);
}

void PageTopBar::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(t.surface));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(t.border));
}

} // namespace orvu
