#pragma once

#include "models/teacher_reviews/teacher_review.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace orvu {

// True when the desktop asks for reduced motion.
[[nodiscard]] bool teacherReviewReducedMotion();

// Five stars of which the first round(value) (halves away from zero, 0..5) are lit.
class TeacherReviewStaticStars : public QWidget {
    Q_OBJECT
public:
    TeacherReviewStaticStars(double value, int size, QWidget* parent = nullptr);
    [[nodiscard]] int litCount() const { return _lit; }
    [[nodiscard]] static int litFor(double value);

private:
    int _lit;
};

// A bar filled to a fraction (0..1).
class TeacherReviewBar : public QWidget {
    Q_OBJECT
public:
    explicit TeacherReviewBar(double fraction, QWidget* parent = nullptr);
    [[nodiscard]] double fraction() const { return _fraction; }
    [[nodiscard]] QSize sizeHint() const override { return QSize(120, 8); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _fraction;
};

// Rows from 5 stars down to 1, each bar relative to the largest count.
class TeacherReviewDistribution : public QWidget {
    Q_OBJECT
public:
    // counts[0] is 1 star.
    explicit TeacherReviewDistribution(const QList<qint64>& counts, QWidget* parent = nullptr);
    [[nodiscard]] TeacherReviewBar* bar(int stars) const { return _bars.value(stars - 1); }

private:
    QList<TeacherReviewBar*> _bars;
};

// One option of a connected row: reports itself as a button with its selected state; tapping the
// selected one does nothing. The highlight moves over 180 ms, at once with reduced motion.
class TeacherReviewSegment : public QAbstractButton {
    Q_OBJECT
public:
    TeacherReviewSegment(const QString& text, int minHeight, QWidget* parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return isChecked(); }
    [[nodiscard]] double highlight() const { return _highlight; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override { }
    void paintEvent(QPaintEvent* event) override;

private:
    int _minHeight;
    double _highlight = 0;
    QVariantAnimation* _animation;
};

// Connected options, one selected (or none: -1). picked() comes for a tap on an unselected option.
class TeacherReviewSegments : public QWidget {
    Q_OBJECT
public:
    TeacherReviewSegments(const QStringList& labels, int selected, int minHeight, QWidget* parent = nullptr);
    void setSelected(int index);
    [[nodiscard]] int selected() const { return _selected; }
    [[nodiscard]] TeacherReviewSegment* option(int index) const { return _options.value(index); }
    [[nodiscard]] int count() const { return int(_options.size()); }

Q_SIGNALS:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<TeacherReviewSegment*> _options;
    int _selected;
};

// One line per evidence item with its label.
[[nodiscard]] QWidget* makeTeacherReviewEvidenceRail(
    const QList<TeacherReviewCourseEvidence>& evidence, QWidget* parent);

// One review of the feed: the student's own (stripe and tint) or a classmate's, hidden ones in the
// warning colours.
class TeacherReviewRow : public QWidget {
    Q_OBJECT
public:
    TeacherReviewRow(const TeacherReviewEntry& entry, bool own, bool wide, bool canWrite, QWidget* parent = nullptr);
    [[nodiscard]] bool isOwn() const { return _own; }
    [[nodiscard]] bool isHidden() const { return _hidden; }

Q_SIGNALS:
    void editRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _own;
    bool _hidden;
};

} // namespace orvu
