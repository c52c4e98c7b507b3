/*
 * Shows the reviews of one teacher: it loads the list and the student's own review, draws them,
 * and opens the editor to write or change one. The first showEvent() starts _load(); the
 * coroutines write their results into shared state such as _page, _mine, _error and _loading, then
 * call _changed(). That queues a single _render(), which throws the old body away and builds a new
 * one from the state, so widgets are not updated in place. The coroutines can outlive the section,
 * so they hold a QPointer to it and check it after awaiting. A generation number, raised by each
 * _load(), lets late answers be recognised and dropped.
 */
#include "pages/teacher_reviews/teacher_reviews_section.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "pages/campus/campus_directory_widgets.h"
#include "pages/teacher_reviews/teacher_review_editor.h"
#include "pages/teacher_reviews/teacher_review_widgets.h"
#include "platform/keychain_secure_storage.h"
#include "platform/shared_preferences.h"
#include "services/campus/directory_search.h"
#include "services/session/usage_sync_store.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_section_header.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

Q_LOGGING_CATEGORY(lcTeacherReviews, "orvu.teacher_reviews")

namespace {

constexpr char32_t kRetryGlyph = 0xE5D5; // refresh
constexpr char32_t kEmptyGlyph = 0xE560; // rate_review
constexpr char32_t kMoreGlyph = 0xE5CF; // expand_more

// One factory for the whole process, empty until one is set. As a function-local static it is
// created on first use, whatever the initialisation order of other statics.
TeacherReviewsSection::ServiceFactory& defaultFactory()
{
    static TeacherReviewsSection::ServiceFactory factory;
    return factory;
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

// A missing average is shown as a dash, so that it cannot be read as a score of 0.0.
QString optionalDecimal(const std::optional<double>& value) { return value ? oneDecimal(*value) : QStringLiteral("—"); }

QPushButton* outlinedButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("orvuVariant", QStringLiteral("outlined"));
    return button;
}

} // namespace

// Draws a first body but requests nothing; loading waits for the first showEvent(). The
// stateChanged() emitted by this render comes before anyone can connect, so an owner must read the
// initial state itself.
TeacherReviewsSection::TeacherReviewsSection(
    TeacherReviewsSectionInputs inputs, ServiceFactory serviceFactory, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _serviceFactory(std::move(serviceFactory))
    , _layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("teacher-reviews-section"));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _render();
}

TeacherReviewsSection::~TeacherReviewsSection()
{
    // Null when nothing ever needed the service, for instance when the section was never shown.
    if (_service) {
        _service->dispose();
    }
}

// Affects only sections that have not created their service yet, and a factory given to the
// constructor still goes first. Setting an empty function brings the remote service back.
void TeacherReviewsSection::setDefaultServiceFactoryForTesting(ServiceFactory factory)
{
    defaultFactory() = std::move(factory);
}

void TeacherReviewsSection::setInputs(TeacherReviewsSectionInputs inputs)
{
    // Compared before the move below replaces the old inputs. A changed timetable alone needs no
    // request, since _openEditor() reads it when the editor opens.
    const bool reload
        = inputs.teacher.reviewKey() != _inputs.teacher.reviewKey() || inputs.username != _inputs.username;
    _inputs = std::move(inputs);
    // Before the first show the inputs are only stored; the load started by showEvent() then uses
    // the latest ones.
    if (reload && _started) {
        detach(_load());
    }
}

// Until the own state is known, writing counts as allowed. A set suspendedUntil blocks it until a
// newer state arrives without one.
bool TeacherReviewsSection::canWrite() const { return !_mine || !_mine->suspendedUntil; }

// Creates the service on first use and keeps it. The section's own factory goes first, then the
// process-wide one, then the remote service. If creation throws, _service stays null and the next
// call tries again, so call this inside a try block, as the coroutines do.
TeacherReviewService& TeacherReviewsSection::_ensureService()
{
    if (!_service) {
        if (_serviceFactory) {
            _service = _serviceFactory();
        } else if (defaultFactory()) {
            _service = defaultFactory()();
        } else {
            RemoteTeacherReviewService::Options options;
            options.store = std::make_shared<SecureUsageSyncStore>(
                std::make_shared<KeychainSecureStorage>(), sharedPreferences());
            // Throws for a sync service address that is not https; the load shows it as failed.
            _service = std::make_unique<RemoteTeacherReviewService>(std::move(options));
        }
    }
    return *_service;
}

void TeacherReviewsSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the section reappears; the flag limits the automatic load
    // to the first.
    if (!_started) {
        _started = true;
        detach(_load());
    }
}

void TeacherReviewsSection::keyPressEvent(QKeyEvent* event)
{
    // "评价", "编辑", "加载更多": the platform's push buttons pass Enter up here; it presses them as
    // Space does, as on the page's tiles.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // The focus widget belongs to the whole application, so the ancestor test limits this to
    // buttons inside the section.
    if (button && isAncestorOf(button) && pressOnEnter(button, event)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void TeacherReviewsSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rows and panels change their arrangement at two widths.
    auto band = [](int w) { return (w >= kWideSummary ? 2 : 0) + (w >= kWideRow ? 1 : 0); };
    // The band runs from 0 to 3: a width that reaches both limits gives 2 + 1 = 3. Comparing with
    // the width of the last render means that resizing within a band only moves the existing
    // widgets and does not rebuild them.
    if (band(width()) != band(_renderedWidth)) {
        _changed();
    }
}

void TeacherReviewsSection::_changed()
{
    // Rebuilt after the current event: the control that was tapped may be part of what goes.
    if (!_renderQueued) {
        // Several changes in one event lead to one render: _toggleCourseFilter() and the _load()
        // it starts both call this, yet the body is built once. _render() reads the state when it
        // runs, so it shows the latest.
        _renderQueued = true;
        // With the section as context object, the call is dropped if the section is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before rendering, so a change made by a listener of stateChanged() can queue
            // another render.
            _renderQueued = false;
            _render();
        });
    }
}

QString TeacherReviewsSection::_ownReviewId() const { return _mine && _mine->review ? _mine->review->id : QString(); }

// The loaded items without the student's own review, which _feed() puts on top from _mine;
// otherwise it would appear twice. Without an own review everything is kept.
QList<TeacherReviewEntry> TeacherReviewsSection::_others() const
{
    QList<TeacherReviewEntry> others;
    if (!_page) {
        return others;
    }
    const QString own = _ownReviewId();
    for (const TeacherReviewEntry& item : _page->items) {
        if (own.isEmpty() || item.id != own) {
            others.append(item);
        }
    }
    return others;
}

// Gives the counts for 1 to 5 stars, or an empty list when they cannot be known. The summary's
// counts are used when they add up to more than 0. Otherwise the items are counted, but only if
// they are all the reviews there are: three items rated 5, 5 and 3 with a count of 3 give {0, 0,
// 1, 0, 2}, while 20 loaded items of 30 give nothing, since a partial count would mislead.
QList<qint64> TeacherReviewsSection::effectiveRatingCounts(
    const TeacherReviewSummary& summary, const QList<TeacherReviewEntry>& items)
{
    qint64 sum = 0;
    for (qint64 count : summary.overallRatingCounts) {
        sum += count;
    }
    if (sum > 0) {
        return QList<qint64>(summary.overallRatingCounts.begin(), summary.overallRatingCounts.end());
    }
    if (summary.count == items.size()) {
        QList<qint64> counts(5, 0);
        for (const TeacherReviewEntry& item : items) {
            // A rating outside 1..5 would index past the list, so it is left out of the counts.
            if (item.overallRating >= 1 && item.overallRating <= 5) {
                ++counts[item.overallRating - 1];
            }
        }
        return counts;
    }
    return {};
}

// Lists the timetable courses taught by this teacher, in timetable order. A course may name
// several teachers in one string: "甲、乙/丙" is split into three names, and one exact match is
// enough. Without a timetable the list is empty.
QList<TeacherReviewCourseEvidence> TeacherReviewsSection::courseEvidence(
    const OfficialTeacherProfile& teacher, const std::optional<TimetableData>& timetable)
{
    QList<TeacherReviewCourseEvidence> evidence;
    if (!timetable) {
        return evidence;
    }
    // Static, so the pattern is compiled once. It takes the spaces around a separator with it;
    // those at the two ends of the string are left to trimmed() below.
    static const QRegularExpression separators(QStringLiteral("\\s*[;；,，、&/]\\s*"));
    for (const TimetableCourse& course : timetable->courses) {
        const QStringList parts = course.teacher.split(separators);
        for (const QString& raw : parts) {
            const QString part = raw.trimmed();
            if (!part.isEmpty() && DirectorySearch::isExactTeacherName(teacher, part)) {
                evidence.append(TeacherReviewCourseEvidence {
                    course.code, course.name, timetable->selectedSemesterId, timetable->selectedSemesterName });
                // One entry for each course, even if the name occurs in it twice.
                break;
            }
        }
        // Each course adds at most one entry, so checking after each course is enough to hold the
        // limit.
        if (evidence.size() >= kMaxEvidence) {
            break;
        }
    }
    return evidence;
}

// Loads the first page and the own review, replacing what was there. Calls may overlap, for
// example when the filter is tapped during a load; each takes a new generation, and only the
// latest may write its result or its error. Raising the generation also makes a further page still
// under way in _loadMore() outdated.
QCoro::Task<> TeacherReviewsSection::_load()
{
    QPointer<TeacherReviewsSection> self(this);
    const qint64 generation = ++_generation;
    _loading = true;
    _error.reset();
    _changed();
    // Copied so that both requests use the same teacher, user and filter, and so that the values
    // live in the coroutine frame for as long as the requests run, even if setInputs() is called
    // meanwhile.
    const QString username = _inputs.username.trimmed();
    const QString key = _inputs.teacher.reviewKey();
    const bool linkedOnly = _courseLinkedOnly;
    try {
        TeacherReviewService& service = _ensureService();
        // Both requests run at once.
        auto reviews = service.loadReviews(key, linkedOnly, 0);
        // Empty for a signed-out student, who has no own review to ask for; the state then stays
        // signedOut().
        std::optional<QCoro::Task<TeacherReviewMineState>> mineTask;
        if (!username.isEmpty()) {
            mineTask.emplace(service.loadMine(username, key));
        }
        // QCoro tasks start when they are created, so awaiting one after the other does not make
        // the second request wait for the first.
        TeacherReviewPageData page = co_await std::move(reviews);
        TeacherReviewMineState mine = TeacherReviewMineState::signedOut();
        if (mineTask) {
            mine = co_await std::move(*mineTask);
        }
        // self is tested first, because _generation is itself a member and must not be read once
        // the section is gone.
        if (!self || _generation != generation) {
            co_return;
        }
        // Stored together, once both answers are in, so a render never pairs a new list with the
        // own review of another load. If either request fails, neither is stored.
        _page = std::move(page);
        _mine = std::move(mine);
        _loading = false;
        _changed();
    } catch (const std::exception& error) {
        const QString text = failureText(error);
        // The failure of an outdated load must not replace the state of the newer one, so it is
        // only logged.
        if (!self || _generation != generation) {
            qCInfo(lcTeacherReviews) << "dropped the failure of an older review load:" << text;
            co_return;
        }
        qCWarning(lcTeacherReviews) << "review load failed:" << text;
        // _page keeps its old value, but _render() tests _error first and shows the notice instead
        // of the list.
        _error = text;
        _loading = false;
        _changed();
    }
}

// Appends the next page to the list. The number of items shown is the offset: with 20 of 45 loaded
// it asks from 20 on. It does nothing without a list, during another load, or when everything is
// loaded.
QCoro::Task<> TeacherReviewsSection::_loadMore()
{
    if (!_page || _loading || _loadingMore || _page->items.size() >= _page->total) {
        co_return;
    }
    QPointer<TeacherReviewsSection> self(this);
    // Read but not raised: a full load outdates a further page, while a further page does not
    // outdate a full load.
    const qint64 generation = _generation;
    // A copy of the list the offset was taken from; the merge below builds on exactly these items.
    const TeacherReviewPageData shown = *_page;
    // Blocks a second request for the same offset until this one ends, and disables the button.
    _loadingMore = true;
    _changed();
    try {
        TeacherReviewService& service = _ensureService();
        auto loading = service.loadReviews(_inputs.teacher.reviewKey(), _courseLinkedOnly, shown.items.size());
        TeacherReviewPageData next = co_await std::move(loading);
        if (!self) {
            co_return;
        }
        // A newer full load replaced the list this page belongs to.
        if (_generation == generation) {
            TeacherReviewPageData merged;
            // Summary and totals come from the newer answer, while the items already shown keep
            // their order.
            merged.summary = next.summary;
            merged.total = next.total;
            merged.limit = next.limit;
            merged.items = shown.items;
            // The list can shift between two requests: a review added at the top pushes the last
            // shown one onto the next page. Ids seen before are skipped, so a, b, c followed by c,
            // d gives a, b, c, d.
            QSet<QString> seen;
            for (const TeacherReviewEntry& item : shown.items) {
                seen.insert(item.id);
            }
            for (const TeacherReviewEntry& item : next.items) {
                if (!seen.contains(item.id)) {
                    seen.insert(item.id);
                    merged.items.append(item);
                }
            }
            _page = std::move(merged);
        } else {
            qCInfo(lcTeacherReviews) << "dropped a further page of an older review list";
        }
    } catch (const std::exception& error) {
        if (self && _generation == generation) {
            // Shown as a toast and not through _error, which would replace the reviews already on
            // screen with the error notice.
            OrvuToast::show(this, failureText(error), OrvuToastKind::danger);
        } else if (self) {
            qCInfo(lcTeacherReviews) << "dropped the failure of a further page of an older list";
        }
    }
    if (self) {
        // Reset after success, failure and dropped answers alike; otherwise the button would stay
        // disabled and _loadMore() would return at once from then on.
        _loadingMore = false;
        _changed();
    }
}

// Runs one save for the editor and turns a failure into text, since the action must not throw. All
// parameters are passed by value, so the coroutine owns them even after the lambda that called it
// is destroyed.
QCoro::Task<TeacherReviewSaveOutcome> TeacherReviewsSection::_saveReview(
    QPointer<TeacherReviewsSection> self, QString username, QString key, TeacherReviewDraft draft)
{
    if (!self) {
        // The section is gone: neither a state nor an error is reported.
        co_return TeacherReviewSaveOutcome {};
    }
    try {
        auto saving = self->_ensureService().saveReview(std::move(username), std::move(key), std::move(draft));
        // self is not used after this await, so the section may be destroyed while the save is
        // running.
        TeacherReviewMineState state = co_await std::move(saving);
        co_return TeacherReviewSaveOutcome { std::move(state), {} };
    } catch (const std::exception& error) {
        qCWarning(lcTeacherReviews) << "review save failed:" << failureText(error);
        co_return TeacherReviewSaveOutcome { std::nullopt, failureText(error) };
    }
}

// The filter must change before _load(), which copies it at its start.
void TeacherReviewsSection::_toggleCourseFilter()
{
    _courseLinkedOnly = !_courseLinkedOnly;
    _changed();
    detach(_load());
}

// Opens the editor, waits until it closes and takes over the saved state. Signed-out students only
// get a hint.
QCoro::Task<> TeacherReviewsSection::_openEditor()
{
    const QString username = _inputs.username.trimmed();
    if (username.isEmpty()) {
        OrvuToast::show(this, QStringLiteral("登录后可评价"), OrvuToastKind::warning);
        co_return;
    }
    QPointer<TeacherReviewsSection> self(this);
    // Copies, so that a load finishing while the editor is open cannot change what is being
    // edited.
    std::optional<TeacherReviewEntry> review = _mine ? _mine->review : std::nullopt;
    const QList<TeacherReviewCourseEvidence> evidence = courseEvidence(_inputs.teacher, _inputs.timetable);
    // Fixed when the editor opens: a save goes to this teacher even if setInputs() has switched to
    // another by then.
    const QString key = _inputs.teacher.reviewKey();
    // A plain lambda: the coroutine gets its own copies, so nothing dangles when the editor goes.
    TeacherReviewSaveAction save = [self, username, key](TeacherReviewDraft draft) {
        return _saveReview(self, username, key, std::move(draft));
    };
    auto showing = showTeacherReviewEditor(this, std::move(review), evidence, std::move(save));
    std::optional<TeacherReviewMineState> saved = co_await std::move(showing);
    // Closed without a save, or the section was destroyed while the editor was open.
    if (!saved || !self) {
        co_return;
    }
    // Shows the saved review's state without waiting; the load below then brings the list and the
    // averages up to date.
    _mine = std::move(saved);
    _changed();
    OrvuToast::show(this, QStringLiteral("评价已保存"), OrvuToastKind::success);
    detach(_load());
}

// -------------------------------------------------------------------------------------------------
// What is shown

void TeacherReviewsSection::_render()
{
    // resizeEvent() compares against this width to decide whether a rebuild is due.
    _renderedWidth = width();
    if (_body) {
        if (QWidget* focus = QApplication::focusWidget(); focus && _body->isAncestorOf(focus)) {
            // The focused control is about to go with the old body. Its object name is kept,
            // because the matching control in a later body carries the same one.
            _pendingFocus = focus->objectName();
        }
        _body->hide();
        // Taken out of the section at once, so old and new controls are never found side by side,
        // but deleted only when control returns to the event loop.
        _body->setParent(nullptr);
        _body->deleteLater();
        if (!_pendingFocus.isEmpty() && !_focusParkedOn) {
            // Qt has moved the focus elsewhere by now. That place is remembered and compared
            // further down, to tell this automatic move from one made by the user. It is kept over
            // several renders, such as the loading body and the loaded one.
            _focusParkedOn = QApplication::focusWidget();
        }
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* body = new QWidget(this);
    _body = body;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(t.spaceMd));
    layout->addWidget(new OrvuSectionHeader(QStringLiteral("同学评价"), _headerAction(body), body));

    // The three states exclude each other in this order: loading hides an earlier error or list,
    // and an error hides the list.
    if (_loading) {
        auto* line = new QProgressBar(body);
        line->setObjectName(QStringLiteral("teacher-review-progress"));
        // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
        line->setRange(0, 0);
        line->setTextVisible(false);
        line->setFixedHeight(2);
        layout->addWidget(line);
    } else if (_error) {
        auto* retry = new OrvuIconButton(kRetryGlyph, 22, QStringLiteral("重试"), body);
        retry->setObjectName(QStringLiteral("teacher-review-retry"));
        connect(retry, &QAbstractButton::clicked, this, [this] { detach(_load()); });
        auto* notice
            = new OrvuNotice(QStringLiteral("教师评价加载失败"), OrvuStatusKind::danger, std::nullopt, retry, body);
        notice->setObjectName(QStringLiteral("teacher-review-error"));
        layout->addWidget(notice);
    } else if (_page) {
        const qint64 count = _page->summary.count;
        if (count >= 1) {
            layout->addWidget(_summaryPanel(body));
        }
        // With the filter on, the picker stays even when nothing matches, so the student can
        // switch back to all reviews.
        if (count >= 1 || _courseLinkedOnly) {
            layout->addWidget(_scopePicker(body), 0, Qt::AlignLeft);
        }
        if (_mine && _mine->suspendedUntil) {
            auto* notice = new OrvuNotice(QStringLiteral("评价功能暂停至 ")
                    + _mine->suspendedUntil->toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                OrvuStatusKind::warning, std::nullopt, nullptr, body);
            notice->setObjectName(QStringLiteral("teacher-review-suspended"));
            layout->addWidget(notice);
        }
        const bool hasOwn = _mine && _mine->review;
        // The own review alone is enough for a feed, even if the loaded page is empty.
        if (hasOwn || !_others().isEmpty()) {
            layout->addWidget(_feed(body));
        } else {
            layout->addWidget(_emptyState(body));
        }
        if (_page->items.size() < _page->total) {
            layout->addWidget(_loadMoreButton(body));
        }
    }
    // Extra height stays below the section, not between its parts.
    layout->addStretch(1);
    _layout->addWidget(body);
    body->show();
    if (!_pendingFocus.isEmpty()) {
        // The focus is no longer where it was parked, so the user has moved on; taking it back
        // would interrupt them.
        if (QApplication::focusWidget() != _focusParkedOn.data()) {
            _pendingFocus.clear();
            _focusParkedOn.clear();
        } else if (QWidget* again = _focusTarget(body)) {
            again->setFocus(Qt::OtherFocusReason);
            _pendingFocus.clear();
            _focusParkedOn.clear();
        }
    }
    // Comes last, so listeners find the finished body with its focus restored.
    Q_EMIT stateChanged();
}

QWidget* TeacherReviewsSection::_focusTarget(QWidget* body) const
{
    if (QWidget* same = body->findChild<QWidget*>(_pendingFocus)) {
        return same;
    }
    // The editor was opened from "评价" and a review was saved: its entry is now the own review's
    // "编辑", and the other way round once the own review is gone.
    static const QStringList editors { QStringLiteral("teacher-review-edit-action"),
        QStringLiteral("teacher-review-empty-action"), QStringLiteral("teacher-review-mine-edit-action") };
    if (!editors.contains(_pendingFocus)) {
        return nullptr;
    }
    for (const QString& name : editors) {
        // A disabled button cannot take the focus, so the search goes on to the next name.
        if (auto* button = body->findChild<QAbstractButton*>(name); button && button->isEnabled()) {
            return button;
        }
    }
    return nullptr;
}

// The "评价" button beside the heading, or null for none. It is left out once an own review exists,
// since that row has its own edit button, and when a loaded summary counts no reviews, where the
// empty state offers the action. While loading or after an error it stays in place.
QWidget* TeacherReviewsSection::_headerAction(QWidget* parent)
{
    const bool hasOwn = _mine && _mine->review;
    const bool show = !hasOwn && (_loading || _error || (_page && _page->summary.count > 0));
    if (!show) {
        return nullptr;
    }
    auto* button = outlinedButton(QStringLiteral("评价"), parent);
    button->setObjectName(QStringLiteral("teacher-review-edit-action"));
    button->setEnabled(canWrite());
    connect(button, &QPushButton::clicked, this, [this] { detach(_openEditor()); });
    return button;
}

// Requires _page; _render() calls it only for a loaded page with at least one review.
QWidget* TeacherReviewsSection::_summaryPanel(QWidget* parent)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const TeacherReviewSummary& summary = _page->summary;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(t.spaceMd));

    const bool wide = width() >= kWideSummary;
    // The two layout classes have no common type the conditional could pick by itself, so one side
    // is cast to their base.
    QBoxLayout* top = wide ? static_cast<QBoxLayout*>(new QHBoxLayout()) : new QVBoxLayout();
    top->setSpacing(int(t.spaceLg));

    auto* score = new QWidget(content);
    score->setObjectName(QStringLiteral("teacher-review-score"));
    // Without an average the score reads 0.0 and no star is lit.
    const double average = summary.overallAverage.value_or(0.0);
    score->setAccessibleName(QStringLiteral("综合评分 ") + oneDecimal(average) + QStringLiteral(" 分，共 ")
        + QString::number(summary.count) + QStringLiteral(" 条评价，其中 ") + QString::number(summary.courseLinkedCount)
        + QStringLiteral(" 条课表匹配"));
    auto* scoreLayout = new QVBoxLayout(score);
    scoreLayout->setContentsMargins(0, 0, 0, 0);
    scoreLayout->setSpacing(int(t.spaceXs));
    auto* label = new OrvuText(QStringLiteral("综合评分"), OrvuTextRole::labelLarge, score);
    label->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    scoreLayout->addWidget(label);
    auto* figures = new QHBoxLayout();
    figures->setSpacing(int(t.spaceXs));
    auto* averageText = new OrvuText(oneDecimal(average), OrvuTextRole::displaySmall, score);
    averageText->setObjectName(QStringLiteral("teacher-review-average"));
    averageText->setWeight(700);
    figures->addWidget(averageText, 0, Qt::AlignBottom);
    auto* outOf = new OrvuText(QStringLiteral("/ 5"), OrvuTextRole::titleMedium, score);
    outOf->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    figures->addWidget(outOf, 0, Qt::AlignBottom);
    figures->addStretch(1);
    scoreLayout->addLayout(figures);
    scoreLayout->addWidget(new TeacherReviewStaticStars(average, 18, score));
    auto* counts = new QHBoxLayout();
    counts->setSpacing(int(t.spaceMd));
    auto* total
        = new OrvuText(QStringLiteral("评价 ") + QString::number(summary.count), OrvuTextRole::bodySmall, score);
    total->setObjectName(QStringLiteral("teacher-review-count"));
    auto* linked = new OrvuText(
        QStringLiteral("课表匹配 ") + QString::number(summary.courseLinkedCount), OrvuTextRole::bodySmall, score);
    linked->setObjectName(QStringLiteral("teacher-review-linked-count"));
    counts->addWidget(total);
    counts->addWidget(linked);
    counts->addStretch(1);
    scoreLayout->addLayout(counts);
    if (wide) {
        // A fixed score column leaves the remaining width to the distribution, which has the
        // stretch.
        score->setFixedWidth(210);
    }
    top->addWidget(score, 0, Qt::AlignTop);

    const QList<qint64> ratingCounts = effectiveRatingCounts(summary, _page->items);
    // With unknown counts the distribution is left out, as five empty bars would claim that there
    // are no ratings.
    if (!ratingCounts.isEmpty()) {
        top->addWidget(new TeacherReviewDistribution(ratingCounts, content), 1);
    }
    column->addLayout(top);
    column->addWidget(orvuDivider(content));

    auto* metrics = new QHBoxLayout();
    metrics->setSpacing(int(t.spaceMd));
    const std::pair<QString, std::optional<double>> values[] = {
        { QStringLiteral("教学认真度"), summary.teachingEngagementAverage },
        { QStringLiteral("给分宽松度"), summary.gradingGenerosityAverage },
        { QStringLiteral("点名频率"), summary.attendanceFrequencyAverage },
    };
    bool first = true;
    for (const auto& [name, value] : values) {
        // A divider goes before each figure but the first, so three figures get two.
        if (!first) {
            metrics->addWidget(orvuVerticalDivider(content));
        }
        first = false;
        auto* metric = new QWidget(content);
        metric->setAccessibleName(name + u' ' + optionalDecimal(value));
        auto* metricLayout = new QVBoxLayout(metric);
        metricLayout->setContentsMargins(0, 0, 0, 0);
        metricLayout->setSpacing(2);
        auto* number = new OrvuText(optionalDecimal(value), OrvuTextRole::titleLarge, metric);
        number->setWeight(700);
        number->setAlignment(Qt::AlignHCenter);
        metricLayout->addWidget(number);
        auto* caption = new OrvuText(name, OrvuTextRole::bodySmall, metric);
        caption->setMaxLines(1);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        metricLayout->addWidget(caption);
        // Equal stretch gives the figures equal widths, whatever the length of their captions.
        metrics->addWidget(metric, 1);
    }
    column->addLayout(metrics);

    auto* card = new OrvuSurfaceCard(content, {}, parent);
    card->setObjectName(QStringLiteral("teacher-review-summary"));
    return card;
}

QWidget* TeacherReviewsSection::_scopePicker(QWidget* parent)
{
    auto* picker = new TeacherReviewSegments(
        { QStringLiteral("全部"), QStringLiteral("课表匹配") }, _courseLinkedOnly ? 1 : 0, 44, parent);
    picker->setObjectName(QStringLiteral("teacher-review-scope"));
    picker->option(0)->setObjectName(QStringLiteral("teacher-review-all-filter"));
    picker->option(1)->setObjectName(QStringLiteral("teacher-review-course-filter"));
    picker->setMinimumWidth(220);
    // The index can be ignored: picked() comes only for an unselected option, and with two options
    // that is always the other one. A third option would need it. The picker is not updated here;
    // the rebuild creates one with the new choice.
    connect(picker, &TeacherReviewSegments::picked, this, [this](int) { _toggleCourseFilter(); });
    return picker;
}

QWidget* TeacherReviewsSection::_feed(QWidget* parent)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The rows have a margin of spaceLg at each side, so the arrangement is chosen by the width
    // left for their content, not by that of the section.
    const int rowWidth = width() - 2 * int(t.spaceLg);
    const bool wideRow = rowWidth >= kWideRow;
    bool first = true;
    // Captures by reference, which is fine because it is called only within this method.
    auto add = [&](const TeacherReviewEntry& entry, bool own) {
        if (!first) {
            layout->addWidget(orvuDivider(content));
        }
        first = false;
        auto* row = new TeacherReviewRow(entry, own, wideRow, canWrite(), content);
        if (own) {
            connect(row, &TeacherReviewRow::editRequested, this, [this] { detach(_openEditor()); });
        }
        layout->addWidget(row);
    };
    // The own review goes first, whatever its place in the loaded list; _others() leaves it out
    // below.
    if (_mine && _mine->review) {
        add(*_mine->review, true);
    }
    for (const TeacherReviewEntry& entry : _others()) {
        add(entry, false);
    }
    OrvuSurfaceCard::Options options;
    // No padding, so that a row's tint and stripe reach the card's edge; the rows bring their own
    // margins.
    options.padding = QMargins(0, 0, 0, 0);
    auto* card = new OrvuSurfaceCard(content, options, parent);
    card->setObjectName(QStringLiteral("teacher-review-feed"));
    return card;
}

QWidget* TeacherReviewsSection::_emptyState(QWidget* parent)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* content = new QWidget();
    const bool wide = width() >= kWideRow;
    QBoxLayout* layout = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(content)) : new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(t.spaceMd));
    auto* icon = new OrvuIconView(kEmptyGlyph, 28, content);
    icon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    layout->addWidget(icon, 0, wide ? Qt::AlignVCenter : Qt::AlignLeft);
    auto* text = new OrvuText(_courseLinkedOnly ? QStringLiteral("暂无课表匹配评价") : QStringLiteral("暂无同学评价"),
        OrvuTextRole::bodyLarge, content);
    text->setObjectName(QStringLiteral("teacher-review-empty-text"));
    text->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    layout->addWidget(text, 1, wide ? Qt::AlignVCenter : Qt::Alignment());
    // "查看全部" only changes the filter, so it is offered even while writing is suspended. "评价" is
    // left out then.
    if (_courseLinkedOnly || canWrite()) {
        auto* action
            = new QPushButton(_courseLinkedOnly ? QStringLiteral("查看全部") : QStringLiteral("评价"), content);
        action->setObjectName(QStringLiteral("teacher-review-empty-action"));
        if (_courseLinkedOnly) {
            connect(action, &QPushButton::clicked, this, [this] { _toggleCourseFilter(); });
        } else {
            connect(action, &QPushButton::clicked, this, [this] { detach(_openEditor()); });
        }
        layout->addWidget(action, 0, wide ? Qt::AlignVCenter : Qt::AlignLeft);
    }
    auto* card = new OrvuSurfaceCard(content, {}, parent);
    card->setObjectName(QStringLiteral("teacher-review-empty"));
    return card;
}

QWidget* TeacherReviewsSection::_loadMoreButton(QWidget* parent)
{
    // The button has no text of its own; icon and label are child widgets in a layout inside it.
    // That is why it needs an explicit accessible name and a fixed height: QPushButton computes
    // its size from its own text and icon, not from such a layout.
    auto* button = outlinedButton(QString(), parent);
    button->setObjectName(QStringLiteral("teacher-review-load-more"));
    button->setAccessibleName(QStringLiteral("加载更多"));
    button->setFixedHeight(48);
    button->setEnabled(!_loadingMore);
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(int(orvuTheme(this).spaceSm));
    inner->addStretch(1);
    QWidget* lead = nullptr;
    // While a page is loading, the ring takes the icon's place and the disabled button shows a
    // muted label.
    if (_loadingMore) {
        lead = new OrvuProgressRing(16, 2, button);
    } else {
        auto* icon = new OrvuIconView(kMoreGlyph, 18, button);
        icon->setColor(tokenColor(&OrvuThemeExtension::brand));
        lead = icon;
    }
    // Mouse events over the icon and the label go to the button beneath, so its whole area reacts
    // as one.
    lead->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(lead, 0, Qt::AlignVCenter);
    auto* label = new OrvuText(QStringLiteral("加载更多"), OrvuTextRole::labelLarge, button);
    label->setColor(_loadingMore ? tokenColor(&OrvuThemeExtension::textMuted) : tokenColor(&OrvuThemeExtension::brand));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(label, 0, Qt::AlignVCenter);
    inner->addStretch(1);
    connect(button, &QPushButton::clicked, this, [this] { detach(_loadMore()); });
    return button;
}

} // namespace orvu
