/*
 * Shows a modal form for writing or editing a teacher review and hands back the saved state to the
 * coroutine that opened it. The entry function at the end creates an empty shared result, and its
 * builder passes that result to the editor. Every pick of a star or segment changes the editor's
 * rating fields, and one refresh step then redraws the widgets from those fields. Saving checks
 * that all five ratings are set, awaits the caller's save action, and on success fills the shared
 * result before closing the modal. That order matters, because the opener reads the result as soon
 * as the modal has closed.
 */
#include "pages/teacher_reviews/teacher_review_editor.h"

#include "core/detach.h"
#include "pages/campus/campus_directory_widgets.h"
#include "pages/teacher_reviews/teacher_review_widgets.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace orvu {

namespace {

constexpr char32_t kEditorGlyph = 0xE560; // rate_review
constexpr char32_t kStarGlyph = 0xE838; // star
constexpr char32_t kStarOutlineGlyph = 0xE83A; // star_border

// The wording of one rating scale. The field becomes part of the object names, so
// "course-workload" with cell 3 gives "teacher-review-course-workload-3"; low and high are the
// captions under the two ends of the scale.
struct Dimension {
    const char* field;
    QString title;
    QString low;
    QString high;
};

// The position in this list is the index used everywhere else: _ratings, the per-dimension widget
// lists, the constructor's initial values and the draft in _saveNow all follow this order. Moving
// an entry here means moving it in those places too, or ratings end up under the wrong heading.
const std::array<Dimension, 4>& dimensions()
{
    static const std::array<Dimension, 4> list { {
        { "teaching-engagement", QStringLiteral("教学认真度"), QStringLiteral("较随意"), QStringLiteral("很认真") },
        { "grading-generosity", QStringLiteral("给分宽松度"), QStringLiteral("严格"), QStringLiteral("宽松") },
        { "attendance-frequency", QStringLiteral("点名频率"), QStringLiteral("很少"), QStringLiteral("经常") },
        { "course-workload", QStringLiteral("课程负担"), QStringLiteral("较轻"), QStringLiteral("较重") },
    } };
    return list;
}

// One star of the overall picker: lit up to the rating, the chosen one with a stronger border.
class StarButton : public QAbstractButton {
public:
    // The star is drawn as a glyph and has no text, so the accessible name carries its value.
    StarButton(int value, QWidget* parent)
        : QAbstractButton(parent)
        , _value(value)
    {
        activateOnEnter(this);
        // Without this setChecked would do nothing, and the chosen star could not be told from the
        // lit ones below it.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("总体评分 ") + QString::number(value) + QStringLiteral(" 分"));
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // With a rating of 3, stars 1 to 3 are lit and only star 3 is checked. A rating of 0 leaves
    // all of them unlit and unchecked.
    void showRating(int rating)
    {
        _lit = _value <= rating;
        setChecked(_value == rating);
        // setChecked repaints only when the checked state changes. Going from 0 to 4 lights star 2
        // without checking it, so the repaint has to be requested here.
        update();
    }
    [[nodiscard]] bool isLit() const { return _lit; }
    [[nodiscard]] QSize sizeHint() const override { return QSize(56, 48); }

protected:
    // A click would normally toggle a checkable button. Leaving this empty makes showRating the
    // only source of the checked state, so clicking the chosen star again keeps it chosen.
    void nextCheckState() override { }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OrvuThemeExtension& t = orvuTheme(this);
        // The inset keeps the outline inside the widget: a 2 px pen reaches 1 px beyond the
        // rectangle it follows.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor fill = QColor::fromRgba(_lit ? t.warningSoft : t.surfaceMuted);
        // Being chosen takes precedence over having focus, so the focus colour appears only on
        // stars that are not the current rating.
        painter.setPen(QPen(
            QColor::fromRgba(isChecked() ? t.warning : (hasFocus() ? t.brand : t.border)), isChecked() ? 2.0 : 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, t.radiusSm, t.radiusSm);
        OrvuIcons::paint(
            painter, box, _lit ? kStarGlyph : kStarOutlineGlyph, QColor::fromRgba(_lit ? t.warning : t.textMuted), 24);
    }

private:
    int _value;
    bool _lit = false;
};

// A frame turned to the danger colour while a missing rating is marked.
class MarkFrame : public QWidget {
public:
    explicit MarkFrame(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setMarked(bool marked)
    {
        _marked = marked;
        update();
    }
    [[nodiscard]] bool isMarked() const { return _marked; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_marked) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const OrvuThemeExtension& t = orvuTheme(this);
        painter.setPen(QPen(QColor::fromRgba(t.danger), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), t.radiusSm + 2, t.radiusSm + 2);
    }

private:
    bool _marked = false;
};

// The form; its sizeHint is the whole form's, so a dialog grows with it up to its limit.
class EditorScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea's own hint is capped at a size based on the font, which would keep the dialog
    // small however long the form is. Before a widget is set, that default still applies.
    [[nodiscard]] QSize sizeHint() const override
    {
        return widget() ? widget()->sizeHint() + QSize(2, 2) : QScrollArea::sizeHint();
    }
};

class TeacherReviewEditor : public QWidget {
public:
    // Builds the whole form and fills it from the review, if there is one. The version sent with a
    // save is fixed here: the review's own, or 0 for a new one.
    TeacherReviewEditor(OrvuAdaptiveModalPresentation presentation, const std::optional<TeacherReviewEntry>& review,
        QList<TeacherReviewCourseEvidence> evidence, TeacherReviewSaveAction save,
        std::shared_ptr<std::optional<TeacherReviewMineState>> result)
        : _evidence(std::move(evidence))
        , _save(std::move(save))
        , _result(std::move(result))
        , _expectedVersion(review ? review->version : 0)
    {
        setObjectName(QStringLiteral("teacher-review-editor"));
        if (review) {
            _overall = int(review->overallRating);
            // An older review may have no course workload. It then counts as 0, meaning unrated,
            // and has to be picked before the form can be saved again.
            _ratings = { int(review->teachingEngagement), int(review->gradingGenerosity),
                int(review->attendanceFrequency), int(review->courseWorkload.value_or(0)) };
            // Stored values are forced into 0 to 5, since the rest of the editor treats 0 as
            // unrated and 1 to 5 as a choice.
            for (int& rating : _ratings) {
                rating = std::clamp(rating, 0, 5);
            }
            _overall = std::clamp(_overall, 0, 5);
        }
        const OrvuThemeExtension& t = orvuTheme(this);
        auto* form = new QWidget();
        form->setObjectName(QStringLiteral("teacher-review-form"));
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, int(t.spaceSm), 0);
        layout->setSpacing(int(t.spaceMd));

        // Course evidence.
        if (_evidence.isEmpty()) {
            auto* badge
                = new OrvuStatusBadge(QStringLiteral("未匹配课表"), OrvuStatusKind::neutral, std::nullopt, form);
            badge->setObjectName(QStringLiteral("teacher-review-evidence-badge"));
            layout->addWidget(badge, 0, Qt::AlignLeft);
        } else {
            auto* badge = new OrvuStatusBadge(QStringLiteral("课表匹配"), OrvuStatusKind::success, std::nullopt, form);
            badge->setObjectName(QStringLiteral("teacher-review-evidence-badge"));
            layout->addWidget(badge, 0, Qt::AlignLeft);
            layout->addWidget(makeTeacherReviewEvidenceRail(_evidence, form));
        }

        // Overall rating.
        _overallValue = new OrvuText(QString(), OrvuTextRole::labelLarge, form);
        _overallValue->setObjectName(QStringLiteral("teacher-review-overall-value"));
        layout->addLayout(titleRow(QStringLiteral("总体评分"), _overallValue, form));
        _overallFrame = new MarkFrame(form);
        _overallFrame->setObjectName(QStringLiteral("teacher-review-overall"));
        auto* stars = new QHBoxLayout(_overallFrame);
        // The margin leaves room for the danger outline, which the frame paints beneath its
        // children.
        stars->setContentsMargins(4, 4, 4, 4);
        stars->setSpacing(int(t.spaceSm));
        for (int n = 1; n <= 5; ++n) {
            auto* star = new StarButton(n, _overallFrame);
            star->setObjectName(QStringLiteral("teacher-review-overall-") + QString::number(n));
            // -1 tells _rate that the overall rating is meant, not one of the four dimensions.
            QObject::connect(star, &QAbstractButton::clicked, this, [this, n] { _rate(-1, n); });
            _stars.append(star);
            stars->addWidget(star);
        }
        layout->addWidget(_overallFrame);
        layout->addWidget(orvuDivider(form));

        // The four dimensions.
        _dimensionCount = new OrvuText(QString(), OrvuTextRole::labelLarge, form);
        _dimensionCount->setObjectName(QStringLiteral("teacher-review-dimension-count"));
        layout->addLayout(titleRow(QStringLiteral("分项评分"), _dimensionCount, form));
        for (int i = 0; i < 4; ++i) {
            const Dimension& dimension = dimensions().at(std::size_t(i));
            const QString key = QStringLiteral("teacher-review-") + QLatin1String(dimension.field);
            auto* value = new OrvuText(QString(), OrvuTextRole::labelLarge, form);
            value->setObjectName(key + QStringLiteral("-value"));
            auto* title = new OrvuText(dimension.title, OrvuTextRole::titleSmall, form);
            title->setObjectName(key + QStringLiteral("-title"));
            auto* row = new QHBoxLayout();
            row->addWidget(title);
            row->addStretch(1);
            row->addWidget(value);
            layout->addLayout(row);
            // Cells are numbered from 0 and ratings from 1, hence the minus one here and the plus
            // one when a cell is picked. An unrated dimension starts at -1, which matches no cell.
            auto* scale = new TeacherReviewSegments({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                        QStringLiteral("4"), QStringLiteral("5") },
                _ratings.at(std::size_t(i)) - 1, 44, form);
            scale->setObjectName(key);
            for (int n = 1; n <= 5; ++n) {
                TeacherReviewSegment* cell = scale->option(n - 1);
                cell->setObjectName(key + u'-' + QString::number(n));
                cell->setAccessibleName(dimension.title + u' ' + QString::number(n) + QStringLiteral(" 分"));
            }
            QObject::connect(
                scale, &TeacherReviewSegments::picked, this, [this, i](int index) { _rate(i, index + 1); });
            layout->addWidget(scale);
            auto* ends = new QHBoxLayout();
            auto* low = new OrvuText(dimension.low, OrvuTextRole::bodySmall, form);
            low->setColor(tokenColor(&OrvuThemeExtension::textMuted));
            auto* high = new OrvuText(dimension.high, OrvuTextRole::bodySmall, form);
            high->setColor(tokenColor(&OrvuThemeExtension::textMuted));
            high->setAlignment(Qt::AlignRight);
            ends->addWidget(low);
            ends->addStretch(1);
            ends->addWidget(high);
            layout->addLayout(ends);
            // The three lists grow together, so index i in each belongs to dimension i; _refresh
            // relies on that.
            _titles.append(title);
            _values.append(value);
            _scales.append(scale);
        }
        _incomplete
            = new OrvuNotice(QStringLiteral("请完成全部评分"), OrvuStatusKind::danger, std::nullopt, nullptr, form);
        _incomplete->setObjectName(QStringLiteral("teacher-review-incomplete"));
        layout->addWidget(_incomplete);
        layout->addWidget(orvuDivider(form));

        // The comment.
        layout->addWidget(new OrvuText(QStringLiteral("评价内容"), OrvuTextRole::titleSmall, form));
        _comment = new QPlainTextEdit(form);
        _comment->setObjectName(QStringLiteral("teacher-review-comment"));
        _comment->setAccessibleName(QStringLiteral("评价内容"));
        // Tab moves on to the next control instead of typing a tab character, so the keyboard can
        // leave the field.
        _comment->setTabChangesFocus(true);
        // The text is set before textChanged is connected, so the counter and the length limit are
        // first applied by the _refresh at the end of the constructor.
        _comment->setPlainText(review ? review->comment : QString());
        // The field grows from four to eight lines of the current font. With a line spacing of 20
        // that is 98 to 178 px.
        const int line = _comment->fontMetrics().lineSpacing();
        _comment->setMinimumHeight(line * 4 + 18);
        _comment->setMaximumHeight(line * 8 + 18);
        layout->addWidget(_comment);
        _counter = new OrvuText(QString(), OrvuTextRole::bodySmall, form);
        _counter->setObjectName(QStringLiteral("teacher-review-comment-counter"));
        _counter->setAlignment(Qt::AlignRight);
        _counter->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        layout->addWidget(_counter);
        QObject::connect(_comment, &QPlainTextEdit::textChanged, this, [this] { _limitComment(); });
        layout->addStretch(1);

        auto* scroll = new EditorScroll();
        leaveTabStopsToContent(scroll);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(form);

        // The foot: full-width save, with a spinner while it runs.
        _saveButton = new QPushButton(QStringLiteral("保存评价"));
        _saveButton->setObjectName(QStringLiteral("teacher-review-save"));
        _saveButton->setMinimumHeight(48);
        auto* inner = new QHBoxLayout(_saveButton);
        inner->setContentsMargins(int(t.spaceLg), 0, 0, 0);
        _spinner = new OrvuProgressRing(18, 2, _saveButton);
        // The spinner lies on top of the button, so it lets mouse events through.
        _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        _spinner->hide();
        inner->addWidget(_spinner, 0, Qt::AlignVCenter);
        inner->addStretch(1);
        // A click handler cannot await, so the save runs as a detached coroutine and has to cope
        // with the editor going away meanwhile.
        QObject::connect(_saveButton, &QPushButton::clicked, this, [this] { detach(_saveNow()); });

        OrvuModalFrameOptions options;
        options.footer = _saveButton;
        const QString frameTitle = review ? QStringLiteral("编辑评价") : QStringLiteral("发表评价");
        auto* frame = new OrvuModalFrame(presentation, frameTitle, kEditorGlyph, scroll, options, this);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);
        // Must come last: it uses every widget created above and indexes the per-dimension lists.
        _refresh();
    }

private:
    static QHBoxLayout* titleRow(const QString& title, OrvuText* trailing, QWidget* parent)
    {
        auto* row = new QHBoxLayout();
        auto* text = new OrvuText(title, OrvuTextRole::titleMedium, parent);
        text->setWeight(600);
        row->addWidget(text);
        row->addStretch(1);
        row->addWidget(trailing);
        return row;
    }

    // The comment is not part of the check, so a review can be saved with ratings alone.
    [[nodiscard]] bool _complete() const
    {
        return _overall > 0 && std::all_of(_ratings.begin(), _ratings.end(), [](int r) { return r > 0; });
    }

    // Takes -1 for the overall rating or 0 to 3 for a dimension, and a value from 1 to 5. The
    // error marks are switched off only once everything is rated; until then each pick clears its
    // own mark through _refresh while the notice stays.
    void _rate(int dimension, int value)
    {
        if (dimension < 0) {
            _overall = value;
        } else {
            _ratings[std::size_t(dimension)] = value;
        }
        if (_complete()) {
            _showErrors = false;
        }
        _refresh();
    }

    // Length is counted in UTF-16 units, as QString does. Pasting up to 2005 cuts the text to
    // 2000; setPlainText then emits textChanged, and that nested call writes "2000/2000", which is
    // why this one returns early.
    void _limitComment()
    {
        const QString text = _comment->toPlainText();
        if (text.size() > 2000) {
            // Replacing the text puts the cursor at the start, so it is moved back to the end.
            _comment->setPlainText(text.left(2000));
            _comment->moveCursor(QTextCursor::End);
            return;
        }
        _counter->setText(QString::number(text.size()) + QStringLiteral("/2000"));
    }

    // Redraws everything from the fields and changes none of the ratings, so it can be called
    // after any change of state.
    void _refresh()
    {
        _overallValue->setText(_overall > 0 ? QString::number(_overall) + QStringLiteral("/5") : QStringLiteral("—"));
        for (StarButton* star : _stars) {
            star->showRating(_overall);
        }
        // Missing ratings are marked only after a save attempt, so a new form does not open
        // covered in errors.
        _overallFrame->setMarked(_showErrors && _overall == 0);
        int rated = 0;
        for (int i = 0; i < 4; ++i) {
            const int rating = _ratings.at(std::size_t(i));
            rated += rating > 0 ? 1 : 0;
            _values.at(i)->setText(rating > 0 ? QString::number(rating) + QStringLiteral("/5") : QString());
            _titles.at(i)->setColor(_showErrors && rating == 0 ? tokenColor(&OrvuThemeExtension::danger)
                                                               : tokenColor(&OrvuThemeExtension::textPrimary));
            _scales.at(i)->setSelected(rating - 1);
        }
        _dimensionCount->setText(QString::number(rated) + QStringLiteral("/4"));
        _incomplete->setVisible(_showErrors && !_complete());
        _limitComment();
        // The disabled button and the visible spinner both follow _saving, so each change of that
        // flag needs a _refresh after it.
        _saveButton->setEnabled(!_saving);
        _spinner->setVisible(_saving);
    }

    // Runs one save at a time. An incomplete form only turns on the error marks and never reaches
    // the save action.
    QCoro::Task<> _saveNow()
    {
        if (_saving) {
            co_return;
        }
        if (!_complete()) {
            _showErrors = true;
            _refresh();
            co_return;
        }
        // Set before the await, so a second click during the save returns at the top.
        _saving = true;
        _refresh();
        TeacherReviewDraft draft;
        draft.expectedVersion = _expectedVersion;
        draft.overallRating = _overall;
        draft.teachingEngagement = _ratings[0];
        draft.gradingGenerosity = _ratings[1];
        draft.attendanceFrequency = _ratings[2];
        draft.courseWorkload = _ratings[3];
        // Surrounding whitespace is dropped only here, while the counter includes it: " ok "
        // counts as 4 and is saved as 2 characters.
        draft.comment = _comment->toPlainText().trimmed();
        draft.courseEvidence = _evidence;
        // The modal can be closed and the editor destroyed during the await. After resuming, no
        // member may be touched until this pointer has been checked.
        QPointer<QWidget> self(this);
        // The action is copied so a closed modal cannot take it away while it runs.
        TeacherReviewSaveAction save = _save;
        auto saving = save(std::move(draft));
        TeacherReviewSaveOutcome outcome = co_await std::move(saving);
        if (!self) {
            co_return;
        }
        // A state in the outcome means success. It is stored before the route closes, and _saving
        // stays true so the button cannot start another save while the modal goes away.
        if (outcome.state) {
            *_result = std::move(outcome.state);
            if (OrvuModalRoute* route = enclosingModalRoute(this)) {
                route->close(QVariant(true));
            }
            co_return;
        }
        // On failure the modal stays open with the ratings and text intact, and the button is
        // enabled again for another try.
        OrvuToast::show(this, outcome.error, OrvuToastKind::danger);
        _saving = false;
        _refresh();
    }

    QList<TeacherReviewCourseEvidence> _evidence;
    TeacherReviewSaveAction _save;
    // Shared with showTeacherReviewEditor, which reads it after this widget may already be gone.
    std::shared_ptr<std::optional<TeacherReviewMineState>> _result;
    qint64 _expectedVersion;
    int _overall = 0;
    // In the order of dimensions(); 0 means not rated yet.
    std::array<int, 4> _ratings {};
    bool _saving = false;
    // Turned on by a save attempt with ratings missing, and off by the pick that completes them.
    bool _showErrors = false;

    OrvuText* _overallValue = nullptr;
    MarkFrame* _overallFrame = nullptr;
    QList<StarButton*> _stars;
    OrvuText* _dimensionCount = nullptr;
    QList<OrvuText*> _titles;
    QList<OrvuText*> _values;
    QList<TeacherReviewSegments*> _scales;
    OrvuNotice* _incomplete = nullptr;
    QPlainTextEdit* _comment = nullptr;
    OrvuText* _counter = nullptr;
    QPushButton* _saveButton = nullptr;
    OrvuProgressRing* _spinner = nullptr;
};

} // namespace

// Finishes when the modal closes, with the new state after a successful save and nothing
// otherwise.
QCoro::Task<std::optional<TeacherReviewMineState>> showTeacherReviewEditor(QWidget* context,
    std::optional<TeacherReviewEntry> review, QList<TeacherReviewCourseEvidence> evidence, TeacherReviewSaveAction save)
{
    auto result = std::make_shared<std::optional<TeacherReviewMineState>>();
    OrvuAdaptiveModalRequest request;
    request.title = review ? QStringLiteral("编辑教师评价") : QStringLiteral("发表教师评价");
    request.maxWidth = 680;
    request.maxHeight = 760;
    request.contentKey = QStringLiteral("teacher-review-editor-modal");
    // Everything is captured by value, so the builder does not depend on this function's
    // parameters; the copied pointer still leads to the same result object.
    request.builder = [review, evidence, save, result](QWidget*, OrvuAdaptiveModalPresentation presentation) {
        return new TeacherReviewEditor(presentation, review, evidence, save, result);
    };
    auto showing = showOrvuAdaptiveModal(context, std::move(request));
    const QVariant closed = co_await std::move(showing);
    // A successful save closes with a valid value and a filled result. Both are required, so
    // dismissing the modal counts as no change.
    if (!closed.isValid() || !*result) {
        co_return std::nullopt;
    }
    co_return std::move(*result);
}

} // namespace orvu
