#pragma once

#include "pages/schedule/schedule_week.h"

#include <QAccessible>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace orvu {

struct OrvuThemeExtension;

// Glyphs of the schedule (Material Icons code points of the kit's icon font).
namespace ScheduleGlyph {
inline constexpr char32_t previous = 0xE5CB; // chevron_left
inline constexpr char32_t next = 0xE5CC; // chevron_right
inline constexpr char32_t calendar = 0xE935; // calendar_today
inline constexpr char32_t gridLayout = 0xE8F0; // view_week
inline constexpr char32_t listLayout = 0xE8EF; // view_list
inline constexpr char32_t deadline = 0xE85F; // assignment_late
inline constexpr char32_t locate = 0xE55C; // my_location
inline constexpr char32_t taCourse = 0xE80C; // school
inline constexpr char32_t retry = 0xE5D5; // refresh
inline constexpr char32_t alert = 0xE002; // warning
inline constexpr char32_t today = 0xE8DF; // today
inline constexpr char32_t day = 0xE916; // date_range
inline constexpr char32_t holiday = 0xEB3E; // beach_access
inline constexpr char32_t exam = 0xE873; // description
inline constexpr char32_t time = 0xE8B5; // schedule
inline constexpr char32_t location = 0xE55F; // place
inline constexpr char32_t chevron = 0xE5CC; // chevron_right
inline constexpr char32_t profileLink = 0xE7FD; // person
inline constexpr char32_t currentTime = 0xE192; // access_time
} // namespace ScheduleGlyph

// The accent of a deadline: danger when overdue, else danger 18 % toward warning.
[[nodiscard]] QColor scheduleDeadlineAccentColor(const TimelineItem& item, const OrvuThemeExtension& theme);
// Linear interpolation of two colours by t (0 gives a).
[[nodiscard]] QColor scheduleMix(const QColor& a, const QColor& b, double t);

struct ScheduleCardActions {
    std::function<void()> onTap {};
    bool showChevron = false;
    // The teacher link of a course card: one name or several to choose from.
    std::function<void(QStringList names)> onTeacher {};
};

// The course card of the sheets and the list: time, name, room and the teacher link.
[[nodiscard]] QWidget* buildScheduleCourseSummaryCard(const ScheduleMeetingBlock& block, const QString& keyPrefix,
    ScheduleCardActions actions = {}, QWidget* parent = nullptr);
[[nodiscard]] QWidget* buildScheduleDeadlineSummaryCard(
    const TimelineItem& item, const QString& key, ScheduleCardActions actions = {}, QWidget* parent = nullptr);
// One summary card as the list draws it, with the keys, names and actions its widget form has.
struct ScheduleSummaryCardModel {
    QString key;
    QString accessibleName;
    QString accessibleDescription;
    QColor accent;
    // The accent bar's height; none runs it down the whole card.
    std::optional<int> accentHeight;
    char32_t timeGlyph = 0;
    QString time;
    bool chevron = false;
    QString title;
    // The last line's icon; 0 for none.
    char32_t lineGlyph = 0;
    QString line;
    int minimumHeight = 0;
    std::function<void()> onTap {};
    // The teacher link at the end of the last line, when linkText is not empty.
    QString linkKey;
    QString linkText;
    QString linkAccessibleName;
    QStringList teacherNames;
    std::function<void(QStringList names)> onTeacher {};
};

[[nodiscard]] ScheduleSummaryCardModel scheduleCourseCardModel(
    const ScheduleMeetingBlock& block, const QString& keyPrefix, ScheduleCardActions actions = {});
[[nodiscard]] ScheduleSummaryCardModel scheduleDeadlineCardModel(
    const TimelineItem& item, const QString& key, const QColor& accent, ScheduleCardActions actions = {});

// A column of summary cards 12 apart, drawn by one widget: a list day holds dozens of them. Each
// card and each teacher link is a hit area of its own with the pointer, the keyboard (Tab moves
// between them, Enter and Space activate) and for assistive technology (one child per area).
class ScheduleSummaryCardList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;

    struct Area {
        QString key;
        // The card's key, for a card and for its link alike.
        QString cardKey;
        bool link = false;
        QRect rect;
        // The link's names as shown.
        QString text;
        QString accessibleName;
        QString accessibleDescription;
        QString toolTip;
        // The link's names do not fit and end in an ellipsis.
        bool textElided = false;
    };

    // expectedWidth: the width the list will be laid out at, so hints need no other measurement.
    ScheduleSummaryCardList(QList<ScheduleSummaryCardModel> cards, int expectedWidth, QWidget* parent = nullptr);
    ~ScheduleSummaryCardList() override;

    [[nodiscard]] const QList<ScheduleSummaryCardModel>& cards() const { return _cards; }
    // The hit areas in focus order at the current width: each card, then its link.
    [[nodiscard]] int areaCount() const;
    [[nodiscard]] Area area(int index) const;
    [[nodiscard]] QList<Area> areas() const;
    [[nodiscard]] int indexOfArea(const QString& key, const QString& cardKey = {}) const;
    [[nodiscard]] int areaAt(const QPoint& point) const;
    // The area with the keyboard focus, -1 when the list has none.
    [[nodiscard]] int focusedArea() const { return hasFocus() ? _focus : -1; }
    void focusArea(int index, Qt::FocusReason reason = Qt::OtherFocusReason);
    // What a tap does: opens the card or the teacher's profile.
    void activateArea(int index);
    // The area as assistive technology sees it (the list's accessible children).
    [[nodiscard]] QAccessibleInterface* accessibleArea(int index);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Layout;
    [[nodiscard]] const Layout& _layout(int width) const;
    [[nodiscard]] const Layout& _current() const { return _layout(width()); }
    void _setHover(int index);
    void _updateArea(int index);
    void _revealArea(int index);
    void _notifyFocus();

    QList<ScheduleSummaryCardModel> _cards;
    int _expectedWidth = 0;
    mutable QList<std::shared_ptr<const Layout>> _layouts;
    int _hover = -1;
    int _pressed = -1;
    int _focus = 0;
    // The focus came from the keyboard, so the ring shows.
    bool _keyboardFocus = false;
    QList<QAccessible::Id> _accessibleIds;
};

// The week's exams (showDate in the grid) or a day's.
[[nodiscard]] QWidget* buildScheduleExamSection(
    const QList<ExamTimetableEntry>& exams, bool showDate, QWidget* parent = nullptr);
[[nodiscard]] QWidget* buildScheduleInfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);

} // namespace orvu
