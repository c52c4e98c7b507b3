/*
 * Lets the user pick a limited number of pages from a grid of toggle buttons shown in a modal.
 * _chosen is the one record of the selection, in the order the pages were picked. A click runs
 * _toggle(), which edits that list, has _sync() bring the buttons in line and emits chosenChanged,
 * on which the modal refreshes its title and its button. selectStudyPages() wraps this in a
 * coroutine that yields the chosen pages, or no value if the modal ends without a result.
 */
#include "pages/study/study_page_selector.h"

#include "pages/study/study_glyphs.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

namespace orvu {

namespace {

QColor mixed(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

StudyPageSelectionButton::StudyPageSelectionButton(int page, QWidget* parent)
    : QAbstractButton(parent)
    , _page(page)
{
    activateOnEnter(this);
    setObjectName(QStringLiteral("study-page-") + QString::number(page));
    setText(QString::number(page));
    setAccessibleName(QStringLiteral("第 %1 页").arg(page));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setMaximumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(200);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _mix = v.toDouble();
        update();
    });
}

void StudyPageSelectionButton::setChosen(bool chosen)
{
    // _sync() calls this for every cell after each click, so cells that did not change must not
    // restart their animation.
    if (chosen == _chosen) {
        return;
    }
    _chosen = chosen;
    _animation->stop();
    // Starts from the mix now on screen, so a reversal midway does not jump: stopped at 0.4, the
    // fill runs from 0.4 back to 0.
    _animation->setStartValue(_mix);
    _animation->setEndValue(chosen ? 1.0 : 0.0);
    _animation->start();
}

void StudyPageSelectionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvuThemeExtension& t = orvuTheme(this);
    // Only the fill follows the animation; the text colour and the check mark switch at once with
    // _chosen.
    const QColor background = mixed(QColor::fromRgba(t.surfaceMuted), QColor::fromRgba(t.textPrimary), _mix);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    const QColor idle = QColor::fromRgba(isEnabled() ? t.textPrimary : t.textMuted);
    const QColor text = _chosen ? QColor::fromRgba(t.surface) : idle;
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(text);
    const QString number = QString::number(_page);
    const int textWidth = QFontMetrics(font).horizontalAdvance(number);
    // The mark (14) and its gap (4) are centred together with the number. In a cell 80 wide with a
    // 16 wide number, the mark starts at (80 - 16 - 18) / 2 = 23 and the number at 41.
    const int checkWidth = _chosen ? 14 + 4 : 0;
    const int left = (width() - textWidth - checkWidth) / 2;
    if (_chosen) {
        OrvuIcons::paint(painter, QRectF(left, (height() - 14) / 2.0, 14, 14), StudyGlyph::check, text, 14);
    }
    painter.drawText(QRect(left + checkWidth, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, number);
}

StudyPageSelector::StudyPageSelector(int pageCount, int currentPage, const QList<int>& selection, QWidget* parent)
    : QWidget(parent)
{
    // Duplicates are dropped, and past the limit the earlier entries win.
    for (int page : selection) {
        if (_chosen.size() < maxPages && !_chosen.contains(page)) {
            _chosen.append(page);
        }
    }
    // The selector opens with at least one page chosen. The user can still clear the last one,
    // which disables the modal's button.
    if (_chosen.isEmpty()) {
        _chosen.append(currentPage);
    }
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("study-page-selector-grid"));
    _grid = new QGridLayout(grid);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(8);
    for (int page = 1; page <= pageCount; ++page) {
        auto* cell = new StudyPageSelectionButton(page, grid);
        connect(cell, &QAbstractButton::clicked, this, [this, page] { _toggle(page); });
        _cells.append(cell);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->addWidget(grid);
    layout->addStretch(1);
    // Gives the cells their first places; resizeEvent() changes the column count once the width is
    // known.
    _layoutCells(5);
    _sync();
}

QString StudyPageSelector::title() const
{
    return QStringLiteral("选择页面  %1 / %2").arg(_chosen.size()).arg(maxPages);
}

StudyPageSelectionButton* StudyPageSelector::cell(int page) const
{
    // Pages count from 1 and the list from 0, so page 1 is _cells[0]. A page out of range gives
    // null.
    return page >= 1 && page <= _cells.size() ? _cells[page - 1] : nullptr;
}

void StudyPageSelector::_toggle(int page)
{
    // A chosen page can be removed even at the limit. A new one goes to the end of the list, and
    // at the limit it is ignored.
    if (_chosen.contains(page)) {
        _chosen.removeAll(page);
    } else if (_chosen.size() < maxPages) {
        _chosen.append(page);
    }
    _sync();
    Q_EMIT chosenChanged();
}

void StudyPageSelector::_sync()
{
    const bool full = _chosen.size() >= maxPages;
    for (StudyPageSelectionButton* cell : std::as_const(_cells)) {
        const bool chosen = _chosen.contains(cell->page());
        cell->setChosen(chosen);
        // At the limit the unchosen cells are disabled, while the chosen ones stay enabled so that
        // the user can free a place.
        cell->setEnabled(chosen || !full);
    }
}

void StudyPageSelector::_layoutCells(int columns)
{
    // Resizing calls this repeatedly; the grid is rebuilt only when the column count changes.
    if (columns == _columns) {
        return;
    }
    _columns = columns;
    for (StudyPageSelectionButton* cell : std::as_const(_cells)) {
        _grid->removeWidget(cell);
    }
    for (int i = 0; i < _cells.size(); ++i) {
        // Cells fill row by row: page 8 has index 7, which is row 1, column 2 with five columns
        // and row 1, column 0 with seven.
        _grid->addWidget(_cells[i], i / columns, i % columns);
    }
    // Covers seven columns, the largest count in use, so that going from seven to five clears the
    // stretch of the two empty ones; otherwise they would keep a share of the width.
    for (int c = 0; c < 7; ++c) {
        _grid->setColumnStretch(c, c < columns ? 1 : 0);
    }
}

void StudyPageSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // 32 is the left and right margin of 16 each, so seven columns begin at a widget width of 512.
    const int available = width() - 32;
    _layoutCells(available >= 480 ? 7 : 5);
}

// The selection is taken by value: the coroutine suspends while the modal is open, and a reference
// to the caller's list could dangle by then.
QCoro::Task<std::optional<QList<int>>> selectStudyPages(
    QWidget* context, int pageCount, int currentPage, QList<int> selection)
{
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("选择页面");
    request.maxWidth = 620;
    request.maxHeight = 560;
    request.contentKey = QStringLiteral("study-page-selector");
    request.builder = [pageCount, currentPage, selection](QWidget*, OrvuAdaptiveModalPresentation presentation) {
        auto* selector = new StudyPageSelector(pageCount, currentPage, selection);
        auto* scroll = new QScrollArea();
        leaveTabStopsToContent(scroll);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(selector);
        scroll->setMinimumHeight(160);
        auto* done = new QPushButton(QStringLiteral("完成"));
        done->setObjectName(QStringLiteral("study-page-selector-done"));
        OrvuModalFrameOptions options;
        options.actions = { done };
        auto* frame = new OrvuModalFrame(presentation, selector->title(), StudyGlyph::selectedPages, scroll, options);
        const auto sync = [frame, selector, done] {
            frame->titleText()->setText(selector->title());
            done->setEnabled(!selector->chosen().isEmpty());
        };
        QObject::connect(selector, &StudyPageSelector::chosenChanged, frame, sync);
        // The constructor emits no chosenChanged, so the first title and button state are set by
        // hand.
        sync();
        // With the frame as context, the connection ends with it, and the captured pointers are
        // not used by a later click.
        QObject::connect(done, &QPushButton::clicked, frame, [frame, selector] {
            QVariantList pages;
            for (int page : selector->chosen()) {
                pages << page;
            }
            closeEnclosingModalRoute(frame, pages);
        });
        return frame;
    };
    QCoro::Task<QVariant> showing = showOrvuAdaptiveModal(context, std::move(request));
    const QVariant result = co_await std::move(showing);
    // An invalid result becomes nullopt, which callers can tell from a selection. The button works
    // only while something is chosen, so a list it sends has at least one page.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    QList<int> pages;
    for (const QVariant& page : result.toList()) {
        pages << page.toInt();
    }
    co_return pages;
}

} // namespace orvu
