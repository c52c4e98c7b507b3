#pragma once

#include "widget_provider.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QTimeZone>
#include <QWidget>

namespace orvu::widget {

// The values a drawing is made of, all computed against the entry's date.
struct WidgetViewModel {
    QTimeZone campusZone;
    QList<WidgetCourse> todayCourses;
    QList<WidgetCourse> upcomingCourses;
    QList<WidgetDeadline> upcomingDeadlines;
    bool usesScheduleCards = false;
    QString campusScheduleHeader;

    [[nodiscard]] static WidgetViewModel make(const OrvuWidgetEntry& entry, WidgetFamily family);
};

[[nodiscard]] QTimeZone campusZoneFor(const QString& identifier);
[[nodiscard]] QString shortTime(const QDateTime& instant, const QString& pattern, const QTimeZone& campusZone);
[[nodiscard]] QString deadlineDate(const QDateTime& instant);
[[nodiscard]] QColor courseAccentColor(const WidgetCourse& course);
// How many schedule rows a family shows (-1: all) and the "另有 N 节课程" line, empty when none.
[[nodiscard]] int scheduleLimit(WidgetFamily family);
[[nodiscard]] QString moreCoursesLine(int todayCount, WidgetFamily family);

// Draws one timeline entry in one family; a click anywhere opens the application.
class OrvuWidgetView : public QWidget {
    Q_OBJECT
public:
    OrvuWidgetView(OrvuWidgetEntry entry, WidgetFamily family, QWidget* parent = nullptr);

    void setEntry(OrvuWidgetEntry entry);
    void setFamily(WidgetFamily family);
    [[nodiscard]] const OrvuWidgetEntry& entry() const { return _entry; }
    [[nodiscard]] WidgetFamily family() const { return _family; }
    // Every text the drawing shows, top to bottom (what a reader of the widget would see).
    [[nodiscard]] QStringList visibleTexts() const;
    // The texts among them that had to be shortened to fit.
    [[nodiscard]] QStringList cutTexts() const;
    [[nodiscard]] QImage render() const;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void draw(QPainter& painter, QStringList* texts, QStringList* cut) const;

    OrvuWidgetEntry _entry;
    WidgetFamily _family;
};

} // namespace orvu::widget
