#pragma once

#include "models/campus/official_teacher_profile.h"
#include "models/teacher_reviews/teacher_review.h"
#include "models/timetable/timetable_data.h"
#include "pages/teacher_reviews/teacher_review_editor.h"
#include "services/teacher_reviews/teacher_review_service.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace orvu {

// What the teacher detail page hands the reviews section.
struct TeacherReviewsSectionInputs {
    OfficialTeacherProfile teacher;
    QString username; // empty when signed out
    std::optional<TimetableData> timetable; // only for the course evidence of a new review
};

// "同学评价" under a teacher's profile: the summary, the student's own review, the others a page
// at a time with the "课表匹配" filter, a suspension notice and the review editor.
class TeacherReviewsSection : public QWidget {
    Q_OBJECT
public:
    using ServiceFactory = std::function<std::unique_ptr<TeacherReviewService>()>;

    static constexpr int kWideSummary = 600;
    static constexpr int kWideRow = 520;
    static constexpr int kMaxEvidence = 8;
    static constexpr int kMaxComment = 2000;

    explicit TeacherReviewsSection(
        TeacherReviewsSectionInputs inputs, ServiceFactory serviceFactory = {}, QWidget* parent = nullptr);
    ~TeacherReviewsSection() override;

    // Loads again only when the teacher's review key or the user name changed.
    void setInputs(TeacherReviewsSectionInputs inputs);
    [[nodiscard]] const TeacherReviewsSectionInputs& inputs() const { return _inputs; }

    // Sections made without a factory use this one; none means the makers' service itself.
    static void setDefaultServiceFactoryForTesting(ServiceFactory factory);

    [[nodiscard]] const std::optional<TeacherReviewPageData>& page() const { return _page; }
    [[nodiscard]] const std::optional<TeacherReviewMineState>& mine() const { return _mine; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isLoadingMore() const { return _loadingMore; }
    [[nodiscard]] bool courseLinkedOnly() const { return _courseLinkedOnly; }
    [[nodiscard]] const std::optional<QString>& error() const { return _error; }
    [[nodiscard]] qint64 generation() const { return _generation; }
    // A suspended student cannot open the editor.
    [[nodiscard]] bool canWrite() const;

    // The five overall counts the distribution shows, or none (an empty list) when there is no data.
    [[nodiscard]] static QList<qint64> effectiveRatingCounts(
        const TeacherReviewSummary& summary, const QList<TeacherReviewEntry>& items);
    // The timetable courses this teacher teaches, at most kMaxEvidence, in timetable order.
    [[nodiscard]] static QList<TeacherReviewCourseEvidence> courseEvidence(
        const OfficialTeacherProfile& teacher, const std::optional<TimetableData>& timetable);

Q_SIGNALS:
    // After every change of what the section shows.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _loadMore();
    void _toggleCourseFilter();
    QCoro::Task<> _openEditor();
    [[nodiscard]] static QCoro::Task<TeacherReviewSaveOutcome> _saveReview(
        QPointer<TeacherReviewsSection> self, QString username, QString key, TeacherReviewDraft draft);

    TeacherReviewService& _ensureService();
    void _changed();
    void _render();
    [[nodiscard]] QString _ownReviewId() const;
    [[nodiscard]] QList<TeacherReviewEntry> _others() const;
    QWidget* _headerAction(QWidget* parent);
    // The control of the new body that the keyboard goes back to after a rebuild, or none.
    [[nodiscard]] QWidget* _focusTarget(QWidget* body) const;
    QWidget* _summaryPanel(QWidget* parent);
    QWidget* _scopePicker(QWidget* parent);
    QWidget* _feed(QWidget* parent);
    QWidget* _emptyState(QWidget* parent);
    QWidget* _loadMoreButton(QWidget* parent);

    TeacherReviewsSectionInputs _inputs;
    ServiceFactory _serviceFactory;
    std::unique_ptr<TeacherReviewService> _service;
    std::optional<TeacherReviewPageData> _page;
    std::optional<TeacherReviewMineState> _mine;
    bool _loading = true;
    bool _loadingMore = false;
    bool _courseLinkedOnly = false;
    std::optional<QString> _error;
    qint64 _generation = 0;
    bool _started = false;
    bool _renderQueued = false;
    int _renderedWidth = -1;

    QVBoxLayout* _layout;
    QPointer<QWidget> _body;
    // The control that had the keyboard focus when its body was rebuilt, and where the focus went
    // meanwhile: the focus goes back to that control once a body has it again (a filter change
    // shows the loading line first), unless the user moved on.
    QString _pendingFocus;
    QPointer<QWidget> _focusParkedOn;
};

} // namespace orvu
