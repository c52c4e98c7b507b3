/*
 * Builds a conversation list once, in the constructor: a fixed header with two buttons, then
 * either a placeholder text or a scrolling column of rows. Nothing is updated in place afterwards,
 * so changed rows or a changed selection need a new widget. Clicks leave through the stored
 * handlers, which may be empty, and a row's click carries that row's id.
 */
#include "pages/study/study_question_history.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvu {

namespace {

QPushButton* compactButton(const QString& text, const QString& key, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setProperty("orvuVariant", QStringLiteral("outlined"));
    button->setFixedHeight(28);
    // A widget's own style sheet wins over inherited ones, so an inherited minimum size or padding
    // cannot stretch the button past its fixed 28.
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: 28px; min-width: 0px; padding: 0 10px; "
                                         "border-radius: 8px; font-size: 12px; }"));
    return button;
}

// One conversation: its title and when it last changed; the selected one on the muted surface.
class HistoryRow : public QAbstractButton {
public:
    // The row is read only during construction; later changes to it do not reach the labels or the
    // background.
    HistoryRow(const StudyQuestionHistory::Row& row, QWidget* parent)
        : QAbstractButton(parent)
        , _selected(row.selected)
    {
        activateOnEnter(this);
        setObjectName(QStringLiteral("study-question-history-") + row.id);
        // The button has no text of its own, since the labels are child widgets, so assistive
        // technology needs the name set here.
        setAccessibleName(row.title + QStringLiteral("，") + row.time);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 6, 16, 6);
        column->setSpacing(2);
        auto* title = new OrvuText(row.title, OrvuTextRole::bodyMedium, this);
        title->setObjectName(QStringLiteral("study-question-history-title"));
        // The fixed height of 52 less margins of 12 and spacing of 2 leaves 38 for both texts, so
        // the title may not wrap.
        title->setMaxLines(1);
        title->setWeight(row.selected ? 700 : 500);
        // Presses on the text must fall through to the row, or the labels could take them and the
        // click would be lost.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(title);
        auto* time = new OrvuText(row.time, OrvuTextRole::labelSmall, this);
        time->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        time->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(time);
    }

protected:
    // QAbstractButton leaves painting to its subclasses. An unselected row draws nothing and lets
    // the pane show through; the labels paint themselves afterwards, above the fill.
    void paintEvent(QPaintEvent*) override
    {
        if (_selected) {
            QPainter painter(this);
            painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).surfaceMuted));
        }
    }

private:
    bool _selected;
};

} // namespace

StudyQuestionHistory::StudyQuestionHistory(QList<Row> rows, Handlers handlers, QWidget* parent)
    : QWidget(parent)
    , _handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("study-mode-question-history"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(42);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    auto* back = compactButton(QStringLiteral("返回问答"), QStringLiteral("study-question-history-back"), header);
    connect(back, &QPushButton::clicked, this, [this] {
        if (_handlers.back) {
            _handlers.back();
        }
    });
    row->addWidget(back);
    auto* title = new OrvuText(QStringLiteral("问答记录"), OrvuTextRole::titleSmall, header);
    setAccessibleRole(title, QAccessible::Heading);
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    auto* fresh = compactButton(QStringLiteral("新建问答"), QStringLiteral("study-question-history-new"), header);
    connect(fresh, &QPushButton::clicked, this, [this] {
        if (_handlers.startNew) {
            _handlers.startNew();
        }
    });
    row->addWidget(fresh);
    column->addWidget(header);
    column->addWidget(orvuDivider(this));

    // Without rows the constructor ends early and no scroll area exists.
    if (rows.isEmpty()) {
        auto* empty = new OrvuText(QStringLiteral("暂无问答记录"), OrvuTextRole::bodySmall, this);
        empty->setObjectName(QStringLiteral("study-question-history-empty"));
        empty->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
        return;
    }
    auto* scroll = new QScrollArea(this);
    leaveTabStopsToContent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width and fills at least its height, which gives the stretch
    // at its end room to work.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget();
    list->setAutoFillBackground(false);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Dividers stand between rows only: three rows get two.
        if (i > 0) {
            listLayout->addWidget(orvuDivider(list, 16));
        }
        auto* entry = new HistoryRow(rows[i], list);
        // Copied for the lambda, because rows is gone once the constructor returns.
        const QString id = rows[i].id;
        connect(entry, &QAbstractButton::clicked, this, [this, id] {
            if (_handlers.select) {
                _handlers.select(id);
            }
        });
        listLayout->addWidget(entry);
    }
    // Takes up spare height so that a short list stays at the top.
    listLayout->addStretch(1);
    // The scroll area takes ownership here, which is why the list was created without a parent.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

} // namespace orvu
