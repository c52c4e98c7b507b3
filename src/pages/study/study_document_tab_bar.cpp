/*
 * Shows the open documents as a row of tabs that can be clicked, closed, scrolled and dragged. The
 * tab controller owns the order and the active key; each change it signals makes _rebuild replace
 * all tab widgets. Mouse events of the tabs pass through the bar's eventFilter, which turns a long
 * enough press-and-move into a drag: _startDrag leaves a gap and floats a label, _moveDrag follows
 * the pointer, and _endDrag either reorders through the controller or hands the document to the
 * external drop handler. Since tabs are short-lived, callbacks hold document keys rather than
 * widgets.
 */
#include "pages/study/study_document_tab_bar.h"

#include "pages/study/study_glyphs.h"
#include "state/study/study_workspace_tab_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_scroll_focus.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace orvu {

namespace {

constexpr int kIconSize = 12;
constexpr int kCloseSize = 20;
constexpr int kPadding = 8;
constexpr int kLabelWidth = 168;
constexpr int kLabelHeight = 31;

// Shared by sizeHint and paintEvent, so that the title is measured in the font it is drawn with.
QFont titleFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(10);
    return font;
}

} // namespace

StudyDocumentTab::StudyDocumentTab(AssistantStudyDocument document, bool active, bool closable, QWidget* parent)
    : QAbstractButton(parent)
    , _document(std::move(document))
    , _active(active)
{
    activateOnEnter(this);
    setObjectName(QStringLiteral("study-tab-") + _document.key);
    setCheckable(true);
    setChecked(active);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_document.title);
    setAccessibleDescription(_document.title + QStringLiteral("，可拖动合并或拆分窗口"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // _close stays null for a tab that cannot be closed, and the width sums then leave out its
    // space.
    if (closable) {
        _close = new OrvuIconButton(StudyGlyph::close, 12, QStringLiteral("关闭文件"), this);
        _close->setObjectName(QStringLiteral("study-tab-close"));
        _close->setMinimumSize(kCloseSize, kCloseSize);
        _close->setFixedSize(kCloseSize, kCloseSize);
        connect(_close, &QAbstractButton::clicked, this, &StudyDocumentTab::closeRequested);
    }
}

QSize StudyDocumentTab::sizeHint() const
{
    if (_gap) {
        return QSize(gapWidth, StudyDocumentTabBar::barHeight - 1);
    }
    const int text = QFontMetrics(titleFont(this)).horizontalAdvance(_document.title);
    const int close = _close ? kCloseSize + 2 : 0;
    // A title 70 pixels wide with a close button gives 8 + 12 + 6 + 70 + 4 + 22 + 4 = 126;
    // maxWidth caps longer ones and the title is elided when drawn.
    const int width = kPadding + kIconSize + 6 + text + 4 + close + kPadding / 2;
    return QSize(std::min(width, maxWidth), StudyDocumentTabBar::barHeight - 1);
}

void StudyDocumentTab::setGap(bool gap)
{
    _gap = gap;
    if (_close) {
        _close->setVisible(!gap);
    }
    // The width was fixed when the tab was built, so it must be set again whenever the gap changes
    // what sizeHint returns.
    setFixedWidth(sizeHint().width());
    update();
}

void StudyDocumentTab::paintEvent(QPaintEvent*)
{
    if (_gap) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OrvuThemeExtension& t = orvuTheme(this);
    painter.fillRect(rect(), QColor::fromRgba(_active ? t.surfaceMuted : t.surface));
    if (_active) {
        painter.fillRect(QRect(0, height() - 2, width(), 2), QColor::fromRgba(t.textPrimary));
    }
    const int closeWidth = _close ? kCloseSize + 2 : 0;
    if (_close) {
        // Placed here because its position depends on the tab's current size.
        _close->move(width() - kCloseSize - kPadding / 2, (height() - kCloseSize) / 2);
    }
    const QRectF icon(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    OrvuIcons::paint(painter, icon, StudyGlyph::document, QColor::fromRgba(t.textSecondary), kIconSize);
    const QFont font = titleFont(this);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(_active ? t.textPrimary : t.textSecondary));
    const int left = kPadding + kIconSize + 6;
    // For the 126-pixel tab this is 126 - 26 - 22 - 4 = 74, enough for its 70-pixel title. The
    // lower bound of 0 covers tabs too narrow for any text.
    const int available = std::max(0, width() - left - closeWidth - kPadding / 2);
    const QString elided = QFontMetrics(font).elidedText(_document.title, Qt::ElideRight, available);
    painter.drawText(QRect(left, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft, elided);
}

StudyDocumentTabBar::StudyDocumentTabBar(StudyWorkspaceTabController* tabs, Handlers handlers, QWidget* parent)
    : QWidget(parent)
    , _tabs(tabs)
    , _handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("study-tab-bar"));
    setFixedHeight(barHeight);
    auto* layout = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row off the border line that paintEvent draws there.
    layout->setContentsMargins(0, 0, 4, 1);
    layout->setSpacing(0);

    _scroll = new QScrollArea(this);
    leaveTabStopsToContent(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _row = new QWidget();
    _row->setAutoFillBackground(false);
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(6, 0, 0, 0);
    _rowLayout->setSpacing(2);
    _scroll->setWidget(_row);
    // The row has no scroll bar to drag: the wheel moves it sideways.
    _scroll->viewport()->installEventFilter(this);
    layout->addWidget(_scroll, 1);

    _allFiles = new OrvuIconButton(StudyGlyph::history, 16, QStringLiteral("学业记录"), this);
    _allFiles->setObjectName(QStringLiteral("study-all-files"));
    _allFiles->setMinimumSize(30, 30);
    _allFiles->setFixedSize(30, 30);
    connect(_allFiles, &QAbstractButton::clicked, this, [this] {
        if (_handlers.showAll) {
            _handlers.showAll();
        }
    });
    layout->addWidget(_allFiles);

    if (_tabs) {
        connect(_tabs, &StudyWorkspaceTabController::changed, this, &StudyDocumentTabBar::_rebuild);
    }
    _rebuild();
}

// Reads the layout rather than the child widgets, so replaced tabs that still await deletion are
// not listed. The trailing stretch has no widget and is skipped by the cast.
QList<StudyDocumentTab*> StudyDocumentTabBar::tabs() const
{
    QList<StudyDocumentTab*> result;
    for (int i = 0; i < _rowLayout->count(); ++i) {
        if (auto* tab = qobject_cast<StudyDocumentTab*>(_rowLayout->itemAt(i)->widget())) {
            result.append(tab);
        }
    }
    return result;
}

StudyDocumentTab* StudyDocumentTabBar::tab(const QString& key) const
{
    for (StudyDocumentTab* tab : tabs()) {
        if (tab->document().key == key) {
            return tab;
        }
    }
    return nullptr;
}

void StudyDocumentTabBar::_rebuild()
{
    // Must come before the row is emptied: it finds the dragged tab through the layout to close
    // its gap.
    _cancelDrag();
    while (QLayoutItem* item = _rowLayout->takeAt(0)) {
        // Later: the rebuild may run inside the event of the very tab it replaces.
        if (QWidget* old = item->widget()) {
            old->hide();
            // The old tab lingers until the event loop deletes it; without a name it cannot be
            // mistaken for its replacement in a lookup by object name.
            old->setObjectName(QString());
            old->removeEventFilter(this);
            old->deleteLater();
        }
        delete item;
    }
    if (!_tabs) {
        return;
    }
    const QList<AssistantStudyDocument> documents = _tabs->documents();
    const std::optional<QString> active = _tabs->activeKey();
    for (const AssistantStudyDocument& document : documents) {
        // The last remaining document gets no close button.
        auto* tab = new StudyDocumentTab(document, active == document.key, documents.size() > 1, _row);
        tab->setFixedWidth(tab->sizeHint().width());
        tab->installEventFilter(this);
        const QString key = document.key;
        connect(tab, &QAbstractButton::clicked, this, [this, key] {
            if (_tabs) {
                _tabs->activate(key);
            }
        });
        connect(tab, &StudyDocumentTab::closeRequested, this, [this, key] {
            if (_handlers.close) {
                _handlers.close(key);
            }
        });
        _rowLayout->addWidget(tab);
    }
    // Takes up the spare width so that the tabs stay together on the left.
    _rowLayout->addStretch(1);
    // Once the new row is laid out, the active tab is brought into view.
    QMetaObject::invokeMethod(this, &StudyDocumentTabBar::_revealActive, Qt::QueuedConnection);
}

void StudyDocumentTabBar::_revealActive()
{
    if (!_tabs) {
        return;
    }
    // Asked for again because this call was queued, and the active document may have changed or
    // closed since.
    const std::optional<QString> active = _tabs->activeKey();
    StudyDocumentTab* shown = active ? tab(*active) : nullptr;
    if (!shown) {
        return;
    }
    // Applies any pending layout now; otherwise the tab could still have an old position when the
    // scroll area looks at it.
    _rowLayout->activate();
    _scroll->ensureWidgetVisible(shown, 6, 0);
}

bool StudyDocumentTabBar::_scrollRow(QWheelEvent* wheel)
{
    QScrollBar* bar = _scroll->horizontalScrollBar();
    // The whole row fits, so the wheel event is left unhandled.
    if (bar->maximum() <= 0) {
        return false;
    }
    const QPoint pixels = wheel->pixelDelta();
    const QPoint angle = wheel->angleDelta();
    int delta = 0;
    // Pixel deltas, where the device gives them, are used as they are. In both cases the axis with
    // the larger movement wins, so a plain vertical wheel also scrolls the row.
    if (!pixels.isNull()) {
        delta = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
    } else {
        const int steps = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
        // One usual wheel notch of 120 moves half of maxWidth. Multiplying before dividing keeps
        // finer steps from being rounded down to 0.
        delta = steps * StudyDocumentTab::maxWidth / 2 / 120;
    }
    bar->setValue(bar->value() - delta);
    return true;
}

bool StudyDocumentTabBar::eventFilter(QObject* watched, QEvent* event)
{
    auto* tab = qobject_cast<StudyDocumentTab*>(watched);
    if ((tab || watched == _scroll->viewport()) && event->type() == QEvent::Wheel) {
        return _scrollRow(static_cast<QWheelEvent*>(event));
    }
    if (!tab) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !_dragKey) {
            // Only remembered, not consumed: the button still needs the press to produce an
            // ordinary click. The point is in the tab's own coordinates, as is the one it is
            // compared with.
            _pressAt = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || !_pressAt) {
            break;
        }
        // Window coordinates suit both the label, a child of the window, and the search for a
        // target among other tabs.
        const QPoint windowPoint = tab->mapTo(window(), mouse->position().toPoint());
        if (!_dragKey
            && (mouse->position().toPoint() - *_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            _startDrag(tab);
        }
        if (_dragKey) {
            _moveDrag(windowPoint);
            // Once dragging, moves are kept from the button, which would otherwise track its
            // pressed state with them.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        _pressAt.reset();
        if (mouse->button() == Qt::LeftButton && _dragKey) {
            // Taken before the drag ends, because closing the gap changes the tab's width.
            const QPoint windowPoint = tab->mapTo(window(), mouse->position().toPoint());
            // The tab is not clicked at the end of a drag.
            tab->setDown(false);
            _endDrag(tab, windowPoint);
            // Consuming the release keeps the button from seeing it, so a drag does not also
            // activate the tab.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void StudyDocumentTabBar::_startDrag(StudyDocumentTab* tab)
{
    _dragKey = tab->document().key;
    tab->setGap(true);
    const OrvuThemeExtension& t = orvuTheme(this);
    // A child of the window and not of the bar, so that it can follow the pointer beyond the bar's
    // edges.
    auto* label = new QLabel(tab->document().title, window());
    label->setObjectName(QStringLiteral("study-tab-drag-label"));
    // Keeps the label under the pointer from receiving the mouse events meant for the widgets
    // below it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFixedSize(kLabelWidth, kLabelHeight);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                                        "font-size: 11px; padding: 0 8px; }")
                             .arg(QColor::fromRgba(t.surface).name(QColor::HexArgb),
                                 QColor::fromRgba(t.textPrimary).name(QColor::HexArgb),
                                 QColor::fromRgba(t.border).name(QColor::HexArgb)));
    // Padding and border take 2 × 8 + 2 × 1 = 18 of the 168 pixels; the 148 allowed here fit in
    // the 150 that remain.
    const QString elided = label->fontMetrics().elidedText(tab->document().title, Qt::ElideRight, kLabelWidth - 20);
    label->setText(elided);
    // A child added to a window that is already visible stays hidden until shown, and raise puts
    // it above its siblings.
    label->show();
    label->raise();
    _dragLabel = label;
}

void StudyDocumentTabBar::_moveDrag(QPoint windowPoint)
{
    if (_dragLabel) {
        // Centres the label on the pointer: at (300, 100) its corner goes to (216, 85), as 31 / 2
        // is 15 in whole numbers.
        _dragLabel->move(windowPoint - QPoint(kLabelWidth / 2, kLabelHeight / 2));
    }
}

StudyDocumentTab* StudyDocumentTabBar::_tabAt(QPoint windowPoint, const QString& except) const
{
    for (StudyDocumentTab* tab : tabs()) {
        const QPoint local = tab->mapFrom(window(), windowPoint);
        // The dragged tab is excepted by key, so dropping it on its own gap finds no target.
        if (tab->document().key != except && tab->isVisible() && tab->rect().contains(local)) {
            return tab;
        }
    }
    return nullptr;
}

void StudyDocumentTabBar::_endDrag(StudyDocumentTab* tab, QPoint windowPoint)
{
    // Document and target key are copied first, since a reorder can trigger _rebuild, which
    // replaces both tab widgets.
    const AssistantStudyDocument document = tab->document();
    const QString key = document.key;
    StudyDocumentTab* target = _tabAt(windowPoint, key);
    const std::optional<QString> targetKey = target ? std::optional<QString>(target->document().key) : std::nullopt;
    _cancelDrag();
    if (targetKey) {
        if (_tabs) {
            _tabs->moveBefore(key, *targetKey);
        }
        return;
    }
    // Reached for every drop that hits no other tab, even within the bar; the handler gets the
    // point in window coordinates and decides what it means.
    if (_handlers.externalDrop) {
        _handlers.externalDrop(document, QPointF(windowPoint));
    }
}

// Also runs when nothing is being dragged, as on the first rebuild, and then changes nothing. The
// controller is not involved, so the order of the documents stays as it was.
void StudyDocumentTabBar::_cancelDrag()
{
    if (_dragKey) {
        if (StudyDocumentTab* dragged = tab(*_dragKey)) {
            dragged->setGap(false);
        }
    }
    _dragKey.reset();
    _pressAt.reset();
    if (_dragLabel) {
        _dragLabel->deleteLater();
        _dragLabel = nullptr;
    }
}

void StudyDocumentTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const OrvuThemeExtension& t = orvuTheme(this);
    painter.fillRect(rect(), QColor::fromRgba(t.surface));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(t.border));
}

} // namespace orvu
