/*
 * Drives a page through idle, loading, failed and ready. The first show, the refresh button and
 * the retry button all start a load, which runs as a detached coroutine and leaves its result in
 * _snapshot. Loading, failure and the documents each swap in a whole new body through _setBody,
 * which also clears the pointers into the old one, so those are assigned after that call. Keyboard
 * focus is parked on the refresh button during a swap and handed on by _keysTo. Picking a document
 * only rebuilds the PDF view from the snapshot, without another load.
 */
#include "pages/calendar/academic_calendar_page.h"

#include "core/detach.h"
#include "core/failure_text.h"
#include "pages/page_top_bar.h"
#include "services/calendar/calendar_logging.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_error_state.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_state_panel.h"
#include "widgets/pdf_page_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kRefreshGlyph = 0xE5D5; // refresh
constexpr char32_t kCalendarGlyph = 0xE878; // event
constexpr char32_t kScheduleGlyph = 0xE265; // table_chart

// Keeps the alpha: 0x80112233 becomes "#80112233", and Qt style sheets read eight digits with
// alpha first.
QString css(QRgb argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

} // namespace

AcademicCalendarPage::AcademicCalendarPage(QWidget* parent)
    : AcademicCalendarPage(OfficialAcademicCalendarRepository::Options {}, parent)
{
}

// Keeps the options for later: no repository exists and nothing is loaded until the page is first
// shown.
AcademicCalendarPage::AcademicCalendarPage(
    OfficialAcademicCalendarRepository::Options repositoryOptions, QWidget* parent)
    : QWidget(parent)
    , _repositoryOptions(std::move(repositoryOptions))
    , _topBar(new PageTopBar(kTitle, this))
    , _refresh(new OrvuIconButton(kRefreshGlyph, 24, QStringLiteral("刷新校历")))
    , _bodyHolder(new QWidget(this))
{
    setObjectName(QStringLiteral("academic-calendar-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_topBar);
    layout->addWidget(_bodyHolder, 1);
    auto* bodyLayout = new QVBoxLayout(_bodyHolder);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    _refresh->setObjectName(QStringLiteral("academic-calendar-refresh"));
    _topBar->addAction(_refresh);
    connect(_refresh, &QAbstractButton::clicked, this, [this] { _reload(); });
    // The selector's colours follow a later light/dark switch.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] { _applySelectorColors(); });
}

AcademicCalendarPage::~AcademicCalendarPage() = default;

void AcademicCalendarPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // _reload leaves idle at once, so hiding and showing the page again starts no second load. A
    // failed load is not repeated by showing the page either; that takes the retry or refresh
    // button.
    if (_state == State::idle) {
        _reload();
    }
}

QAbstractButton* AcademicCalendarPage::segment(AcademicCalendarDocumentKind kind) const
{
    // Null outside ready, because _setBody clears both segment pointers.
    return kind == AcademicCalendarDocumentKind::academicCalendar ? _calendarSegment : _scheduleSegment;
}

void AcademicCalendarPage::selectKind(AcademicCalendarDocumentKind kind)
{
    if (kind == _selected) {
        return;
    }
    // Stored before setChecked below, so the toggled handler finds kind equal to _selected and
    // does not build a second PDF view. Outside ready there is no segment to check, and
    // _showDocuments picks the stored kind up when the load ends.
    _selected = kind;
    if (_state == State::ready) {
        segment(kind)->setChecked(true);
        _showSelectedDocument();
    }
}

void AcademicCalendarPage::_reload()
{
    // Made on the first load and reused afterwards, so a load still running keeps the repository
    // it started on.
    if (!_repository) {
        _repository.emplace(_repositoryOptions);
    }
    // An earlier load still running is left to finish; its generation no longer matches.
    const int generation = ++_loadGeneration;
    // The loading panel goes up before the coroutine starts. A load that finished without
    // suspending would otherwise have its result covered by the panel.
    _showLoading();
    detach(_runLoad(generation));
}

QCoro::Task<> AcademicCalendarPage::_runLoad(int generation)
{
    // Taken before the first suspension, since the page can be destroyed while the load is
    // awaited.
    const LivenessToken alive = _alive.token();
    std::optional<AcademicCalendarSnapshot> snapshot;
    try {
        auto loading = _repository->load();
        snapshot = co_await std::move(loading);
    } catch (...) {
        // Leaves snapshot empty, which is what selects the failure branch below. The warning is
        // written even for a load that a newer one has overtaken.
        qCWarning(lcCalendar) << "loading the academic calendar failed:" << currentFailureText();
        // Every failure shows the same fixed texts.
    }
    // The token is tested first, because _loadGeneration is itself a member of the page. If
    // refresh is pressed during load 1, the counter becomes 2; when load 1 returns, 1 != 2 and its
    // result is dropped, whichever load ends first.
    if (!alive || generation != _loadGeneration) {
        co_return;
    }
    // A failed refresh empties the stored snapshot too, so documents from an earlier load do not
    // come back behind the error.
    _snapshot = std::move(snapshot);
    if (_snapshot) {
        _showDocuments();
    } else {
        _showFailure();
    }
}

void AcademicCalendarPage::_setBody(QWidget* body)
{
    // Keys inside the old body (重试, a segment, the document) would fall to the back button, and
    // pressing the same key again would leave the page. They wait on the refresh action, which does
    // what 重试 does, until the new body offers its own control (the loading panel has none).
    QWidget* focus = QApplication::focusWidget();
    // The second case covers two swaps in a row. Retry parks the focus while the loading panel is
    // up, and the next swap has to see it as still parked. If the user has moved the focus
    // elsewhere meanwhile, neither case holds and it stays there.
    const bool bodyHadKeys = focus && ((_body && _body->isAncestorOf(focus)) || (focus == _refresh && _keysParked));
    if (bodyHadKeys) {
        // Has to come before the old body is hidden, because hiding the focused widget makes Qt
        // choose the next one itself.
        _refresh->setFocus(Qt::OtherFocusReason);
    }
    _keysParked = false;
    if (_body) {
        // The old body may still be on the stack (its retry button's click); it goes later, and
        // meanwhile no lookup by name finds it in place of the new one.
        _body->hide();
        _body->setObjectName(QString());
        _body->deleteLater();
    }
    // These point into the body that is going away; left set, they would dangle once the deferred
    // delete runs.
    _retry = nullptr;
    _selector = nullptr;
    _calendarSegment = nullptr;
    _scheduleSegment = nullptr;
    _documentHolder = nullptr;
    _pdfView = nullptr;
    _body = body;
    _bodyHolder->layout()->addWidget(body);
    body->show();
    // The caller hands them on once the new body's controls exist.
    _keysParked = bodyHadKeys;
    Q_EMIT bodyChanged();
}

void AcademicCalendarPage::_keysTo(QWidget* control)
{
    if (!_keysParked) {
        return;
    }
    // Without a control the focus stays parked and a later call can still hand it on.
    if (control) {
        _keysParked = false;
        control->setFocus(Qt::OtherFocusReason);
    }
}

void AcademicCalendarPage::_showLoading()
{
    _state = State::loading;
    _setBody(centredStatePanel(
        new OrvuLoadingState(kLoadingText), _bodyHolder, QStringLiteral("academic-calendar-loading")));
}

void AcademicCalendarPage::_showFailure()
{
    _state = State::failed;
    auto* retry = new QPushButton(
        OrvuIcons::icon(kRefreshGlyph, OrvuTheme::of(this).colorScheme.onPrimary, 20), QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("academic-calendar-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { _reload(); });
    _setBody(centredStatePanel(new OrvuErrorState(kFailedTitle, kFailedMessage, retry), _bodyHolder,
        QStringLiteral("academic-calendar-error")));
    _retry = retry;
    _keysTo(retry);
}

void AcademicCalendarPage::_showDocuments()
{
    _state = State::ready;
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* content = new QWidget(_bodyHolder);
    content->setObjectName(QStringLiteral("academic-calendar-content"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, int(t.spaceMd), 0, 0);
    layout->setSpacing(int(t.spaceSm));

    auto* selector = new QFrame(content);
    selector->setObjectName(QStringLiteral("academic-calendar-selector"));
    selector->setAccessibleName(QStringLiteral("校历文件"));
    auto* selectorLayout = new QHBoxLayout(selector);
    selectorLayout->setContentsMargins(4, 4, 4, 4);
    selectorLayout->setSpacing(4);
    auto* group = new QButtonGroup(selector);
    group->setExclusive(true);
    const auto addSegment = [&](AcademicCalendarDocumentKind kind, const QString& label, const QString& key) {
        auto* button = new QPushButton(selector);
        button->setObjectName(key);
        button->setText(label);
        button->setAccessibleName(label);
        button->setCheckable(true);
        // Set before toggled is connected, so restoring the selection triggers no handler while
        // the body is half built.
        button->setChecked(kind == _selected);
        activateOnEnter(button);
        button->setIconSize(QSize(18, 18));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        group->addButton(button);
        selectorLayout->addWidget(button);
        // In the exclusive group one click toggles two buttons, one off and one on. Both calls
        // recolour the segments, but only the one turning on changes the document.
        connect(button, &QPushButton::toggled, this, [this, kind](bool checked) {
            _applySelectorColors();
            if (checked && kind != _selected) {
                _selected = kind;
                _showSelectedDocument();
            }
        });
        return button;
    };
    _calendarSegment = addSegment(AcademicCalendarDocumentKind::academicCalendar, QStringLiteral("本学期校历"),
        QStringLiteral("academic-calendar-segment-calendar"));
    _scheduleSegment = addSegment(AcademicCalendarDocumentKind::classSchedule, QStringLiteral("课程计划"),
        QStringLiteral("academic-calendar-segment-schedule"));
    auto* selectorRow = new QHBoxLayout;
    selectorRow->setContentsMargins(int(t.spaceLg), 0, int(t.spaceLg), 0);
    selectorRow->addWidget(selector);
    layout->addLayout(selectorRow);

    auto* documentHolder = new QWidget(content);
    documentHolder->setObjectName(QStringLiteral("academic-calendar-document"));
    auto* documentLayout = new QVBoxLayout(documentHolder);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(documentHolder, 1);

    // _setBody nulls the segment members, so these locals carry the buttons across the call.
    QAbstractButton* calendarSegment = _calendarSegment;
    QAbstractButton* scheduleSegment = _scheduleSegment;
    _setBody(content);
    _selector = selector;
    _calendarSegment = calendarSegment;
    _scheduleSegment = scheduleSegment;
    _documentHolder = documentHolder;
    // Needs _selector and both segments assigned; it returns early while _selector is null.
    _applySelectorColors();
    _showSelectedDocument();
    // Comes last, when the selected segment is visible and able to take the focus.
    _keysTo(segment(_selected));
}

void AcademicCalendarPage::_applySelectorColors()
{
    if (!_selector) {
        return;
    }
    const OrvuThemeExtension& t = orvuTheme(this);
    // The values fill %1 to %8 in order, with the border colour used twice: for the frame and for
    // the hover background. The checked rule stands after the hover rule with equal weight, so a
    // checked segment keeps its own background under the pointer.
    _selector->setStyleSheet(
        QStringLiteral("#academic-calendar-selector { background: %1; border: 1px solid %2; border-radius: %3px; }"
                       "#academic-calendar-selector QPushButton { background: transparent; color: %4; border: none;"
                       " border-radius: %5px; padding: 0 12px; min-height: 36px; max-height: 36px; font-size: 14px; "
                       "font-weight: 600; }"
                       "#academic-calendar-selector QPushButton:hover { background: %6; }"
                       "#academic-calendar-selector QPushButton:checked { background: %7; color: %8; }")
            .arg(css(t.surfaceMuted), css(t.border), QString::number(t.radiusMd), css(t.textSecondary),
                QString::number(t.radiusSm), css(t.border), css(t.surface), css(t.textPrimary)));
    // A style sheet colour does not reach an icon, so each icon is made anew in the colour of its
    // button's checked state.
    for (const auto& [button, glyph] :
        { std::pair { _calendarSegment, kCalendarGlyph }, std::pair { _scheduleSegment, kScheduleGlyph } }) {
        if (button) {
            button->setIcon(
                OrvuIcons::icon(glyph, QColor::fromRgba(button->isChecked() ? t.textPrimary : t.textSecondary), 18));
        }
    }
}

void AcademicCalendarPage::_showSelectedDocument()
{
    if (!_snapshot || !_documentHolder) {
        return;
    }
    // One flag picks both the title and the bytes, which keeps the two from different documents
    // from being mixed.
    const bool calendar = _selected == AcademicCalendarDocumentKind::academicCalendar;
    const AcademicCalendarDocument& document
        = calendar ? _snapshot->bundle.academicCalendar : _snapshot->bundle.classSchedule;
    const QByteArray& bytes = calendar ? _snapshot->academicCalendarPdf : _snapshot->classSchedulePdf;
    // Deletion waits for the event loop; a hidden widget takes no room in the layout, so the new
    // view gets the whole holder meanwhile.
    if (_pdfView) {
        _pdfView->hide();
        _pdfView->deleteLater();
    }
    _pdfView = new PdfPageView(document.title, bytes, PdfPageView::calendarLook(), _documentHolder);
    _pdfView->setObjectName(QStringLiteral("academic-calendar-pdf"));
    _documentHolder->layout()->addWidget(_pdfView);
    _pdfView->show();
    Q_EMIT bodyChanged();
}

} // namespace orvu
