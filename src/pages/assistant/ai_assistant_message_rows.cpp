/*
 * Builds the chat rows of the assistant: user bubbles, assistant replies and the progress, action
 * and memory suggestion blocks inside them. A message row creates its content once, in its
 * constructor, from its own copy of the message; setOffers later only shows or hides some of the
 * buttons. Clicks leave through a shared set of callbacks, each tested for being empty before it
 * is called, and mostly carry the row's index. The content sits in a child body that the row
 * measures and places by hand, so the cached heights must be cleared when the content changes.
 * Panels hold functions of the theme, not colours, and call them while painting.
 */
#include "pages/assistant/ai_assistant_message_rows.h"

#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_themed_icon.h"
#include "widgets/orvu_tooltip.h"
#include "widgets/orvu_wrap_layout.h"
#include "widgets/rounded_panel_painter.h"
#include "widgets/safe_assistant_markdown.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvu {

namespace {

// These code points lie in Unicode's private use area, so they give the intended picture only in
// the icon font they were picked from.
constexpr char32_t kCopyGlyph = 0xE14D; // content_copy
constexpr char32_t kEditGlyph = 0xE3C9; // edit
constexpr char32_t kRegenerateGlyph = 0xE5D5; // refresh
constexpr char32_t kLikeGlyph = 0xE8DC; // thumb_up
constexpr char32_t kDislikeGlyph = 0xE8DB; // thumb_down
constexpr char32_t kExpandLessGlyph = 0xE5CE; // expand_less
constexpr char32_t kExpandMoreGlyph = 0xE5CF; // expand_more
constexpr char32_t kDoneGlyph = 0xE86C; // check_circle
constexpr char32_t kFailedGlyph = 0xE000; // error
constexpr char32_t kPendingGlyph = 0xE836; // radio_button_unchecked
constexpr char32_t kMemoryGlyph = 0xE90F; // lightbulb_outline
constexpr char32_t kIgnoreGlyph = 0xE5CD; // close

// In pixels and including the bubble's inner margins, so the text itself gets less.
constexpr int kUserBubbleMaxWidth = 620;

// A user's text in its bubble: as wide as its longest line, at most the bubble's width.
class BubbleText : public QLabel {
public:
    using QLabel::QLabel;
    // Replaces QLabel's own hint, which for wrapped text picks a width of its own and would break
    // short messages over several lines. Only explicit line breaks count here; wrapping follows
    // from the cap on the width.
    [[nodiscard]] QSize sizeHint() const override
    {
        int widest = 0;
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            widest = std::max(widest, fontMetrics().horizontalAdvance(line));
        }
        // With margins of 14 on each side, 28 of the 620 pixels are not available to text. A
        // longest line of 100 gives a width of 104 and stays on one line; one of 900 gives
        // min(904, 592) = 592 and wraps, and the height is then measured for that same width.
        const int w = std::min(widest + 4, kUserBubbleMaxWidth - 28);
        return { w, heightForWidth(w) };
    }
};

// Selectable text shown exactly as written: never markup.
QLabel* plainSelectableText(const QString& text, QWidget* parent, bool bubble = false)
{
    QLabel* label = bubble ? new BubbleText(parent) : new QLabel(parent);
    // Set before the text: QLabel's default format guesses, and a message that contains tags could
    // otherwise be laid out as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    // Selection by keyboard makes QLabel accept focus on a click, but does not make it a tab stop.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setContextMenuPolicy(Qt::DefaultContextMenu);
    return label;
}

// A small icon button of the tool rows; its colour can follow the stored feedback.
class ToolButton : public OrvuIconButton {
public:
    ToolButton(char32_t glyph, const QString& tooltip, QWidget* parent)
        : OrvuIconButton(glyph, 18, tooltip, parent)
    {
        setMinimumSize(32, 32);
        setFixedSize(34, 34);
    }
    // Takes a function of the theme, so the tint follows a theme switch. It asks for no repaint;
    // the row sets it while building, before the button is first painted.
    void setTint(OrvuTokenColor tint) { _tint = std::move(tint); }

protected:
    // Being disabled wins over the tint, and an empty tint falls back to the muted colour, so
    // plain tool buttons need no setup.
    [[nodiscard]] QColor foreground() const override
    {
        const OrvuThemeExtension& t = orvuTheme(this);
        if (!isEnabled()) {
            return QColor::fromRgba(t.textMuted);
        }
        return _tint ? _tint(t) : QColor::fromRgba(t.textMuted);
    }

private:
    OrvuTokenColor _tint;
};

// The variant is set at creation because a Qt style sheet can select on a dynamic property but
// does not look at it again when it changes after the widget was polished.
QPushButton* variantButton(const QString& text, const QString& variant, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("orvuVariant", variant);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A tonal button: the brand colour at a low opacity behind the brand-coloured text.
QPushButton* tonalButton(const QString& text, char32_t glyph, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // The colours are the theme's tonal rule and the glyph is drawn again on a switch: the rows stay
    // as they are across a live light/dark switch.
    button->setProperty("orvuVariant", QStringLiteral("tonal"));
    // No padding above and below, and a clear hairline where the outlined ones draw theirs: as tall
    // as the outlined buttons beside it.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border-radius: 10px; padding: 0 14px; border: 1px solid transparent; }"));
    // A glyph of 0 means a button without an icon, as the save button of a memory suggestion uses
    // it.
    if (glyph) {
        setThemedIcon(button, glyph, tokenColor(&OrvuThemeExtension::textPrimary), 18);
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The switch has no default label, so a compiler that checks enum switches can point out an action
// type without a case. At run time such a type gets the chevron at the end.
char32_t assistantActionGlyph(AssistantActionType type)
{
    switch (type) {
    case AssistantActionType::composeEmail:
    case AssistantActionType::submitQuizAttempt:
        return 0xE163; // send
    case AssistantActionType::submitAssignment:
    case AssistantActionType::uploadAssignmentFile:
        return 0xE2C6; // file_upload
    case AssistantActionType::openTaCourseManager:
    case AssistantActionType::updateTaCourse:
        return 0xE8B8; // settings
    case AssistantActionType::openPage:
        return 0xE89E; // open_in_new
    case AssistantActionType::openAssignment:
        return 0xE85D; // assignment
    case AssistantActionType::openCourse:
        return 0xE80C; // school
    case AssistantActionType::openMail:
        return 0xE0BE; // email
    case AssistantActionType::showCampusPlace:
        return 0xE55F; // place
    case AssistantActionType::prepareCoursePack:
        return 0xE2C7; // folder_open
    case AssistantActionType::downloadAttachment:
        return 0xE226; // attach_file
    case AssistantActionType::batchDownloadCourseFiles:
        return 0xE2C4; // file_download
    case AssistantActionType::startQuizAttempt:
        return 0xE037; // play_arrow
    case AssistantActionType::saveQuizAnswers:
        return 0xE161; // save
    case AssistantActionType::deleteMail:
        return 0xE872; // delete
    case AssistantActionType::restoreMail:
        return 0xE929; // restore_from_trash
    case AssistantActionType::openAppTab:
        return 0xE5C3; // apps
    case AssistantActionType::openOfficialSystem:
        return 0xE84F; // account_balance
    case AssistantActionType::addTaCourse:
        return 0xE145; // add
    case AssistantActionType::deleteTaCourse:
        return 0xE92B; // delete_forever
    // Listed only to leave the switch: this type shares the general chevron below.
    case AssistantActionType::scheduleNotification:
        break;
    }
    return 0xE5CC; // chevron_right
}

// ---- Panel box ----

AiAssistantPanelBox::AiAssistantPanelBox(Colors colors, double radius, QWidget* parent)
    : QWidget(parent)
    , _colors(std::move(colors))
    , _radius(radius)
{
}

// The new function is first called at the next paint. Only a repaint is requested, since colours
// do not affect the size.
void AiAssistantPanelBox::setColors(Colors colors)
{
    _colors = std::move(colors);
    update();
}

void AiAssistantPanelBox::paintEvent(QPaintEvent*)
{
    // Without a colour function the box stays unpainted; calling an empty std::function would
    // throw.
    if (!_colors) {
        return;
    }
    // The theme is looked up again for each paint, so a light/dark switch needs a repaint but no
    // new colours from the owner.
    const auto [fill, border] = _colors(orvuTheme(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedPanel(painter, QRectF(rect()), _radius, fill, border);
}

// ---- Progress lines ----

AiAssistantActivityRow::AiAssistantActivityRow(const AssistantActivity& activity, bool spinner, QWidget* parent)
    : QWidget(parent)
    , _ring(new OrvuProgressRing(18, 2, this))
    , _mark(new OrvuIconView(kPendingGlyph, 18, this))
    , _text(new OrvuText(QString(), OrvuTextRole::labelLarge, this))
    , _chevron(new OrvuIconView(kExpandMoreGlyph, 18, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _ring->setFixedSize(18, 18);
    _mark->setFixedSize(18, 18);
    // The ring and the mark share one place: set() shows exactly one of them, and a layout gives a
    // hidden widget no room. Both are fixed at 18 by 18, so the label does not move sideways when
    // one replaces the other.
    row->addWidget(_ring, 0, Qt::AlignTop);
    row->addWidget(_mark, 0, Qt::AlignTop);
    _text->setWeight(QFont::Bold);
    _text->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    row->addWidget(_text, 1);
    _chevron->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    // Hidden until setChevron is given a value, so a line on its own never looks as if it could be
    // opened.
    _chevron->hide();
    row->addWidget(_chevron, 0, Qt::AlignTop);
    set(activity, spinner);
}

// Updates the line in place and can be called any number of times. The constructor uses it too, so
// the first state and later ones take the same path.
void AiAssistantActivityRow::set(const AssistantActivity& activity, bool spinner)
{
    // A repeated activity with the same label leaves the text widget untouched.
    if (_text->text() != activity.label) {
        _text->setText(activity.label);
    }
    _activity = activity;
    _spinner = spinner;
    _ring->setVisible(spinner);
    _mark->setVisible(!spinner);
    if (!spinner) {
        // Failure is tested first: an activity with both failed and completed set shows the error
        // mark, not the check. With neither set it shows the empty circle.
        if (activity.failed) {
            _mark->setGlyph(kFailedGlyph);
            _mark->setColor(tokenColor(&OrvuThemeExtension::warning));
        } else if (activity.completed) {
            _mark->setGlyph(kDoneGlyph);
            _mark->setColor(tokenColor(&OrvuThemeExtension::brand));
        } else {
            _mark->setGlyph(kPendingGlyph);
            _mark->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        }
    } else {
        _ring->setColor(std::nullopt); // the ring's own brand colour, read when painted
    }
}

// Three states in one argument: no value hides the chevron, true shows the one for closing, false
// the one for opening.
void AiAssistantActivityRow::setChevron(std::optional<bool> expanded)
{
    _chevron->setVisible(expanded.has_value());
    if (expanded) {
        _chevron->setGlyph(*expanded ? kExpandLessGlyph : kExpandMoreGlyph);
    }
}

QString AiAssistantActivityRow::label() const { return _text->text(); }

// Asks for the explicit hidden flag, not for isVisible(), which would be false for as long as a
// parent is not on screen.
bool AiAssistantActivityRow::showsChevron() const { return !_chevron->isHidden(); }

// With live set, the last shown line spins to mark work in progress; stored messages pass false
// and the thinking row passes true. The constructor ends by rendering, so the box holds at least
// one line even for an empty list.
AiAssistantActivityDisclosure::AiAssistantActivityDisclosure(
    QList<AssistantActivity> activities, bool live, QWidget* parent)
    : AiAssistantPanelBox(
        [](const OrvuThemeExtension& t) {
            return std::pair<QColor, std::optional<QColor>>(QColor::fromRgba(t.surfaceMuted), std::nullopt);
        },
        12, parent)
    , _activities(std::move(activities))
    , _live(live)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("assistant-activity-disclosure"));
    _column->setContentsMargins(12, 10, 12, 10);
    _column->setSpacing(6);
    _render();
}

// An equal list costs nothing. For a new one _expanded stays as it is, so a box the user has
// opened remains open while further lines arrive.
void AiAssistantActivityDisclosure::setActivities(QList<AssistantActivity> activities)
{
    if (activities == _activities) {
        return;
    }
    _activities = std::move(activities);
    _render();
}

// Rows that are no longer needed stay in _rows but hidden, so the list is filtered instead of
// returned whole.
QList<AiAssistantActivityRow*> AiAssistantActivityDisclosure::lines() const
{
    QList<AiAssistantActivityRow*> shown;
    for (AiAssistantActivityRow* row : _rows) {
        if (!row->isHidden()) {
            shown.append(row);
        }
    }
    return shown;
}

// Brings the rows in line with _activities, _expanded and _live; each change to the list or the
// expanded state must be followed by a call. With three activities, the closed box shows only the
// third in its first row; the open box shows all three, with any chevron on the first and, if
// live, the spinner on the third.
void AiAssistantActivityDisclosure::_render()
{
    QList<AssistantActivity> shown = _activities;
    if (shown.isEmpty()) {
        // The placeholder exists only in the local list. It also keeps that list from being empty,
        // which constLast() at the end relies on.
        shown.append(AssistantActivity { kProcessingLabel, false, false });
    } else if (!_expanded) {
        shown = { shown.constLast() };
    }
    // Lines are reused in place: a new progress line changes one label, not the box.
    while (_rows.size() < shown.size()) {
        auto* row = new AiAssistantActivityRow(AssistantActivity {}, false, this);
        _column->addWidget(row);
        _rows.append(row);
    }
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        AiAssistantActivityRow* row = _rows.at(i);
        // The row count never shrinks: after closing a box of three lines, rows two and three are
        // hidden and wait for the next opening.
        if (i >= shown.size()) {
            row->hide();
            continue;
        }
        const bool last = i == shown.size() - 1;
        // Only the last line can spin; the earlier ones show their own completed, failed or
        // pending mark.
        row->set(shown.at(i), _live && last);
        row->setChevron(i == 0 && _toggles() ? std::optional<bool>(_expanded) : std::nullopt);
        row->show();
    }
    // Decided anew on each render, because a growing or shrinking list can change whether there is
    // something to open. A box that cannot toggle is no tab stop either.
    setCursor(_toggles() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(_toggles() ? Qt::TabFocus : Qt::NoFocus);
    // Names the latest activity even when all lines are shown, so assistive tools read the current
    // state.
    setAccessibleName(shown.constLast().label);
}

// Acts on release, and only while the pointer is still inside, so a press can be called off by
// dragging out of the box.
void AiAssistantActivityDisclosure::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _toggles()) {
        _expanded = !_expanded;
        _render();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AiAssistantActivityDisclosure::keyPressEvent(QKeyEvent* event)
{
    // The check for toggling comes first, so a box with nothing to open swallows no keys. Keys
    // that tapOnKey does not take go to QWidget, which leaves them for the parent.
    if (_toggles() && tapOnKey(event, [this] {
            _expanded = !_expanded;
            _render();
        })) {
        return;
    }
    QWidget::keyPressEvent(event);
}

// The extra widget puts 4 pixels above and below the disclosure, outside its painted panel.
AiAssistantThinkingRow::AiAssistantThinkingRow(QList<AssistantActivity> activities, QWidget* parent)
    : QWidget(parent)
    , _disclosure(new AiAssistantActivityDisclosure(std::move(activities), true, this))
{
    setObjectName(QStringLiteral("assistant-thinking-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->addWidget(_disclosure);
}

void AiAssistantThinkingRow::setActivities(QList<AssistantActivity> activities)
{
    _disclosure->setActivities(std::move(activities));
}

// ---- Memory suggestions ----

AiAssistantMemorySuggestionPanel::AiAssistantMemorySuggestionPanel(
    const QList<std::pair<int, AssistantMemorySuggestion>>& pending, std::function<void(int, bool)> onSave,
    std::function<void(int)> onDismiss, QWidget* parent)
    : AiAssistantPanelBox(
        [](const OrvuThemeExtension& t) {
            return std::pair<QColor, std::optional<QColor>>(
                OrvuThemeExtension::withOpacity(t.brand, 0.07), OrvuThemeExtension::withOpacity(t.brand, 0.18));
        },
        14, parent)
{
    setObjectName(QStringLiteral("assistant-memory-suggestion-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new OrvuIconView(kMemoryGlyph, 18, this);
    icon->setColor(tokenColor(&OrvuThemeExtension::brand));
    header->addWidget(icon);
    auto* title = new OrvuText(QStringLiteral("记忆建议"), OrvuTextRole::titleSmall, this);
    title->setWeight(QFont::DemiBold);
    header->addWidget(title, 1);
    column->addLayout(header);
    // The index paired with each suggestion is its place in the message's full list, not its place
    // among the cards, and must be handed back unchanged.
    for (const auto& [index, suggestion] : pending) {
        auto* card = new AiAssistantPanelBox(
            [](const OrvuThemeExtension& t) {
                return std::pair<QColor, std::optional<QColor>>(
                    QColor::fromRgba(t.surface), OrvuThemeExtension::withOpacity(t.border, 0.8));
            },
            12, this);
        card->setObjectName(QStringLiteral("assistant-memory-suggestion-card"));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(12, 10, 12, 10);
        cardColumn->setSpacing(8);
        cardColumn->addWidget(plainSelectableText(suggestion.content, card));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto* save = tonalButton(QStringLiteral("保存"), 0, card);
        save->setObjectName(QStringLiteral("assistant-memory-suggestion-save"));
        auto* edit = variantButton(QStringLiteral("编辑"), QStringLiteral("outlined"), card);
        edit->setObjectName(QStringLiteral("assistant-memory-suggestion-edit"));
        auto* ignore = new ToolButton(kIgnoreGlyph, QStringLiteral("忽略"), card);
        ignore->setObjectName(QStringLiteral("assistant-memory-suggestion-dismiss"));
        buttons->addWidget(save);
        buttons->addWidget(edit);
        buttons->addStretch(1);
        buttons->addWidget(ignore);
        cardColumn->addLayout(buttons);
        // A plain copy, since a lambda cannot capture a structured binding before C++20.
        const int at = index;
        // The second argument tells saving as it stands (false) from editing first (true). The
        // functions are copied into the handlers because the parameters end with the constructor.
        // They are called without a test, so the caller must pass non-empty ones.
        connect(save, &QPushButton::clicked, this, [onSave, at] { onSave(at, false); });
        connect(edit, &QPushButton::clicked, this, [onSave, at] { onSave(at, true); });
        connect(ignore, &QAbstractButton::clicked, this, [onDismiss, at] { onDismiss(at); });
        column->addWidget(card);
    }
}

// ---- Message rows ----

AiAssistantMessageRow::AiAssistantMessageRow(const AssistantStoredMessage& message, int index,
    AiAssistantRowOffers offers, std::shared_ptr<const AiAssistantRowCallbacks> callbacks, QWidget* parent)
    : QWidget(parent)
    , _message(message)
    , _body(new QWidget(this))
    , _index(index)
    , _offers(offers)
    , _callbacks(std::move(callbacks))
{
    setObjectName(message.isUser() ? QStringLiteral("assistant-user-message") : QStringLiteral("assistant-message"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The row has no layout of its own, so Qt reads this flag to learn that its height depends on
    // its width. Without it a surrounding layout would not call heightForWidth and wrapped text
    // would get a height meant for another width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (message.isUser()) {
        _buildUser();
    } else {
        _buildAssistant();
    }
    // Must come after the build, as it works on the buttons made there; before it, they would be
    // visible whatever is offered.
    setOffers(offers);
}

// The result is always a ToolButton, and the static_casts in the two build functions depend on
// that.
QWidget* AiAssistantMessageRow::_toolButton(char32_t glyph, const QString& tooltip, const QString& key, QWidget* parent)
{
    auto* button = new ToolButton(glyph, tooltip, parent);
    button->setObjectName(key);
    return button;
}

void AiAssistantMessageRow::_buildUser()
{
    auto* outer = new QVBoxLayout(_body);
    outer->setContentsMargins(0, 6, 0, 2);
    outer->setSpacing(2);
    auto* bubble = new AiAssistantPanelBox(
        [](const OrvuThemeExtension& t) {
            return std::pair<QColor, std::optional<QColor>>(
                OrvuThemeExtension::withOpacity(t.brand, 0.10), OrvuThemeExtension::withOpacity(t.brand, 0.14));
        },
        16, _body);
    bubble->setObjectName(QStringLiteral("assistant-user-bubble"));
    bubble->setMaximumWidth(kUserBubbleMaxWidth);
    bubble->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* bubbleLayout = new QVBoxLayout(bubble);
    // The left and right margins add up to the 28 that BubbleText::sizeHint subtracts from the
    // maximum width; change both together.
    bubbleLayout->setContentsMargins(14, 10, 14, 10);
    auto* text = plainSelectableText(_message.content, bubble, true);
    text->setObjectName(QStringLiteral("assistant-user-text"));
    bubbleLayout->addWidget(text);
    // Pushed right by a stretch, not by an alignment flag: a layout measures an aligned item's height
    // at the whole row's width, so a long message would get the height of fewer lines than it wraps to.
    auto* bubbleRow = new QHBoxLayout;
    bubbleRow->setContentsMargins(0, 0, 0, 0);
    bubbleRow->addStretch(1);
    bubbleRow->addWidget(bubble);
    outer->addLayout(bubbleRow);

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    tools->addStretch(1);
    // Copying needs no offer, so this button is kept in no member and setOffers never hides it.
    QWidget* copy = _toolButton(kCopyGlyph, QStringLiteral("复制"), QStringLiteral("assistant-user-copy"), _body);
    _edit = _toolButton(kEditGlyph, QStringLiteral("编辑并创建分支"), QStringLiteral("assistant-user-edit"), _body);
    tools->addWidget(copy);
    tools->addWidget(_edit);
    outer->addLayout(tools);
    const QString content = _message.content;
    connect(static_cast<QAbstractButton*>(copy), &QAbstractButton::clicked, this, [this, content] {
        if (_callbacks->copy) {
            _callbacks->copy(content);
        }
    });
    connect(static_cast<QAbstractButton*>(_edit), &QAbstractButton::clicked, this, [this] {
        // Offers and index are read at the time of the click, so the latest setOffers counts. The
        // test matters even for a hidden button, since click() called from code still emits the
        // signal.
        if (_offers.edit && _callbacks->edit) {
            _callbacks->edit(_index);
        }
    });
}

// Stacks the parts from top to bottom and leaves out those without content. A normal reply has
// text and tools; a full error has the same inside a tinted box, plus the retry button. A compact
// error has neither box, text nor tools, but keeps any activities, actions and suggestions, and
// retry.
void AiAssistantMessageRow::_buildAssistant()
{
    auto* outer = new QVBoxLayout(_body);
    outer->setContentsMargins(0, 6, 0, 2);
    outer->setSpacing(8);
    QWidget* host = _body;
    QVBoxLayout* column = outer;
    // For a full error, host and column are redirected into the box. All later parts use these
    // two, so new ones must do so as well or they would end up outside it.
    if (_message.isError && !_message.compactError) {
        auto* box = new AiAssistantPanelBox(
            [](const OrvuThemeExtension& t) {
                return std::pair<QColor, std::optional<QColor>>(OrvuThemeExtension::withOpacity(t.dangerSoft, 0.42),
                    OrvuThemeExtension::withOpacity(t.danger, 0.22));
            },
            14, _body);
        box->setObjectName(QStringLiteral("assistant-error-message"));
        column = new QVBoxLayout(box);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        outer->addWidget(box);
        host = box;
    }
    if (!_message.activities.isEmpty()) {
        // A stored reply is finished, so its last line gets a mark and not the spinner.
        column->addWidget(new AiAssistantActivityDisclosure(_message.activities, false, host));
    }
    if (!_message.compactError) {
        // The handler captures the shared callbacks instead of the row, which keeps them alive for
        // as long as the markdown widget holds the handler.
        const std::shared_ptr<const AiAssistantRowCallbacks> callbacks = _callbacks;
        auto* markdown = new SafeAssistantMarkdown(
            _message.content, _message.actions,
            [callbacks](const AssistantAction& action) {
                if (callbacks->action) {
                    callbacks->action(action);
                }
            },
            1.0, host);
        markdown->setObjectName(QStringLiteral("assistant-message-markdown"));
        column->addWidget(markdown);
    }
    if (!_message.actions.isEmpty()) {
        auto* actions = new QWidget(host);
        actions->setObjectName(QStringLiteral("assistant-message-actions"));
        auto* wrap = new OrvuWrapLayout(8, 8, actions);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const AssistantAction& action : _message.actions) {
            auto* button = tonalButton(action.title, assistantActionGlyph(action.type), actions);
            button->setObjectName(QStringLiteral("assistant-action-button"));
            setPlainToolTip(button, action.title);
            wrap->addWidget(button);
            const AssistantAction copy = action;
            connect(button, &QPushButton::clicked, this, [this, copy] {
                if (_callbacks->action) {
                    _callbacks->action(copy);
                }
            });
        }
        column->addWidget(actions);
    }
    QList<std::pair<int, AssistantMemorySuggestion>> pending;
    // Filters by status but keeps the original position. If only the second and third of three
    // suggestions are pending, the list holds the indexes 1 and 2, and saving from the first card
    // reports 1.
    for (qsizetype i = 0; i < _message.memorySuggestions.size(); ++i) {
        if (_message.memorySuggestions.at(i).status == AssistantMemorySuggestionStatus::pending) {
            pending.append({ int(i), _message.memorySuggestions.at(i) });
        }
    }
    if (!pending.isEmpty()) {
        // The panel knows only suggestion indexes; these lambdas add the message index and do the
        // test for empty callbacks that the panel itself leaves out.
        column->addWidget(new AiAssistantMemorySuggestionPanel(
            pending,
            [this](int suggestion, bool editFirst) {
                if (_callbacks->saveSuggestion) {
                    _callbacks->saveSuggestion(_index, suggestion, editFirst);
                }
            },
            [this](int suggestion) {
                if (_callbacks->dismissSuggestion) {
                    _callbacks->dismissSuggestion(_index, suggestion);
                }
            },
            host));
    }
    if (!_message.compactError) {
        auto* tools = new QHBoxLayout;
        tools->setContentsMargins(0, 0, 0, 0);
        tools->setSpacing(2);
        auto* copy = static_cast<ToolButton*>(
            _toolButton(kCopyGlyph, QStringLiteral("复制"), QStringLiteral("assistant-response-copy"), host));
        tools->addWidget(copy);
        auto* regenerate = static_cast<ToolButton*>(_toolButton(kRegenerateGlyph, QStringLiteral("重新生成并创建分支"),
            QStringLiteral("assistant-response-regenerate"), host));
        _regenerate = regenerate;
        tools->addWidget(regenerate);
        // Captured as it was at the build. A click only reports a wish: neither the tint nor this
        // value changes until a row is built from the updated message. Without feedback, the
        // optional equals neither value and both buttons stay muted.
        const std::optional<AssistantMessageFeedback> feedback = _message.feedback;
        auto* like = static_cast<ToolButton*>(
            _toolButton(kLikeGlyph, QStringLiteral("赞"), QStringLiteral("assistant-response-like"), host));
        if (feedback == AssistantMessageFeedback::up) {
            like->setTint(tokenColor(&OrvuThemeExtension::brand));
        }
        auto* dislike = static_cast<ToolButton*>(
            _toolButton(kDislikeGlyph, QStringLiteral("踩"), QStringLiteral("assistant-response-dislike"), host));
        if (feedback == AssistantMessageFeedback::down) {
            dislike->setTint(tokenColor(&OrvuThemeExtension::danger));
        }
        _like = like;
        _dislike = dislike;
        tools->addWidget(like);
        tools->addWidget(dislike);
        tools->addStretch(1);
        column->addLayout(tools);
        const QString content = _message.content;
        connect(copy, &QAbstractButton::clicked, this, [this, content] {
            if (_callbacks->copy) {
                _callbacks->copy(content);
            }
        });
        connect(regenerate, &QAbstractButton::clicked, this, [this] {
            if (_offers.regenerate && _callbacks->regenerate) {
                _callbacks->regenerate(_index);
            }
        });
        connect(like, &QAbstractButton::clicked, this, [this, feedback] {
            if (_offers.feedback && _callbacks->feedback) {
                // Works as a toggle: with a stored up, another click sends no value, which
                // withdraws it; with down or nothing stored, it sends up. The dislike button
                // mirrors this.
                _callbacks->feedback(_index,
                    feedback == AssistantMessageFeedback::up ? std::nullopt
                                                             : std::optional(AssistantMessageFeedback::up));
            }
        });
        connect(dislike, &QAbstractButton::clicked, this, [this, feedback] {
            if (_offers.feedback && _callbacks->feedback) {
                _callbacks->feedback(_index,
                    feedback == AssistantMessageFeedback::down ? std::nullopt
                                                               : std::optional(AssistantMessageFeedback::down));
            }
        });
    }
    // Outside the block above, so compact errors get it too; having no tool row, they offer a new
    // attempt only here.
    if (_message.isError) {
        auto* retry = variantButton(QStringLiteral("重新生成这轮回复"), QStringLiteral("outlined"), host);
        retry->setObjectName(QStringLiteral("assistant-message-retry"));
        setThemedIcon(retry, kRegenerateGlyph, tokenColor(&OrvuThemeExtension::textPrimary), 18);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(retry);
        // The stretch takes the remaining width, so the button keeps its own size at the left.
        line->addStretch(1);
        column->addLayout(line);
        _retry = retry;
        connect(retry, &QPushButton::clicked, this, [this] {
            if (_offers.retry && _callbacks->retry) {
                _callbacks->retry(_index);
            }
        });
    }
}

// Layouts ask for the same few widths repeatedly, and measuring wrapped text is costly, so recent
// answers are kept. The body does the measuring through the layout that the build function gave
// it.
int AiAssistantMessageRow::heightForWidth(int width) const
{
    for (const auto& [w, h] : _heights) {
        if (w == width) {
            return h;
        }
    }
    const int height = _body->heightForWidth(width);
    _heights[std::size_t(_nextHeight)] = { width, height };
    // The slots are filled in turn and the oldest entry is overwritten. Clearing the cache does
    // not reset this position, which only decides the slot used next.
    _nextHeight = (_nextHeight + 1) % int(_heights.size());
    return height;
}

// Since the row has no layout, Qt posts it a LayoutRequest when the body's size needs change, and
// the row does here what a layout would do. The base class still receives the event in each case.
bool AiAssistantMessageRow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // The content's size changed: measure again and tell the list.
        _heights.fill({ -1, 0 });
        updateGeometry();
        _body->setGeometry(rect());
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Text wraps differently in another font or style, so heights measured before no longer
        // hold.
        _heights.fill({ -1, 0 });
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Without a layout QWidget would return an invalid size here, so the question goes to the body.
QSize AiAssistantMessageRow::sizeHint() const { return _body->sizeHint(); }

QSize AiAssistantMessageRow::minimumSizeHint() const { return _body->minimumSizeHint(); }

void AiAssistantMessageRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the body filling the whole row; nothing else moves it when the row is resized.
    _body->setGeometry(rect());
}

void AiAssistantMessageRow::setOffers(AiAssistantRowOffers offers)
{
    _offers = offers;
    // Visibility can change the height: hiding retry removes its whole line, whereas the tool line
    // keeps its height because copy stays.
    _heights.fill({ -1, 0 });
    // Each pointer is tested because a row has only the buttons of its own kind: a user row has
    // edit alone, and a compact error has no regenerate, like or dislike.
    if (_edit) {
        _edit->setVisible(offers.edit);
    }
    if (_regenerate) {
        _regenerate->setVisible(offers.regenerate);
    }
    if (_like) {
        _like->setVisible(offers.feedback);
    }
    if (_dislike) {
        _dislike->setVisible(offers.feedback);
    }
    if (_retry) {
        _retry->setVisible(offers.retry);
    }
}

} // namespace orvu
