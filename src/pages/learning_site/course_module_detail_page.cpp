/*
 * Builds a static page from one course module: a top bar, then a scrolling card with the module's
 * name, its course, its type, one line for each date and a closing note. The constructor does all
 * the work once and nothing updates the labels afterwards, so a changed module needs a new page.
 * The date texts come from the static dateLines, which reads no page state and can be called
 * without a page.
 */
#include "pages/learning_site/course_module_detail_page.h"

#include "pages/page_top_bar.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_constrained_content.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace orvu {

// The argument is moved into _module first, so the body reads _module throughout; the parameter
// holds nothing dependable by then.
CourseModuleDetailPage::CourseModuleDetailPage(
    QString courseName, CourseModule module, QString dateFormat, QWidget* parent)
    : QWidget(parent)
    , _module(std::move(module))
{
    setObjectName(QStringLiteral("course-module-detail-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageTopBar(_module.name, this));

    auto* inside = new QWidget();
    auto* lines = new QVBoxLayout(inside);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    auto* name = new OrvuText(_module.name, OrvuTextRole::titleLarge, inside);
    name->setObjectName(QStringLiteral("course-module-detail-name"));
    name->setWeight(700);
    lines->addWidget(name);
    auto line = [&](const QString& text, const QString& key) {
        auto* label = new OrvuText(text, OrvuTextRole::bodyMedium, inside);
        label->setObjectName(key);
        label->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        lines->addWidget(label);
    };
    line(QStringLiteral("课程：") + courseName, QStringLiteral("course-module-detail-course"));
    line(QStringLiteral("类型：") + _module.modName, QStringLiteral("course-module-detail-type"));
    for (const QString& date : dateLines(_module, dateFormat)) {
        // Every date label gets the same object name, so a lookup by that name can find several.
        line(date, QStringLiteral("course-module-detail-date"));
    }
    lines->addSpacing(4);
    auto* note = new OrvuText(QStringLiteral("该活动类型的完整原生交互正在搬运中，当前优先支持 Assignment。"),
        OrvuTextRole::bodySmall, inside);
    note->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    lines->addWidget(note);

    auto* body = new QWidget();
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->addWidget(new OrvuSurfaceCard(inside));
    // The stretch takes the spare height, which keeps a short card at the top instead of spreading
    // it over the viewport.
    bodyColumn->addStretch(1);
    auto* scroll = new QScrollArea(this);
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new OrvuConstrainedContent(body, 1120));
    column->addWidget(scroll, 1);
}

// Keeps the order of module.dates, and no dates give an empty list. Timestamps are seconds since
// the epoch, shown in local time. A label "Due" with timestamp 0 gives "Due -".
QStringList CourseModuleDetailPage::dateLines(const CourseModule& module, const QString& dateFormat)
{
    QStringList lines;
    for (const CourseModuleDate& date : module.dates) {
        const QString time = date.timestamp > 0
            ? QDateTime::fromSecsSinceEpoch(date.timestamp).toLocalTime().toString(dateFormat)
            : QStringLiteral("-");
        lines.append(date.label + u' ' + time);
    }
    return lines;
}

} // namespace orvu
