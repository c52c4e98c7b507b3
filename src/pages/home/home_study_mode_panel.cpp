/*
 * Shows the study history in three blocks side by side: a count, the recent documents and the
 * recent activity. setHistory() stores the history, the current time and the text scale, and
 * _rebuild() then throws away the child widgets and creates new ones from that state. The panel
 * paints its own background and border from the same colour tokens. A palette change leads to a
 * rebuild too, but a queued one. Taps on a document tile go to the handler given to the
 * constructor.
 */
#include "pages/home/home_study_mode_panel.h"

#include "pages/home/home_glyphs.h"
#include "theme/app_theme.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

// The outer blocks keep fixed widths; the documents in the middle take whatever is left.
constexpr int kCountBlockWidth = 184;
constexpr int kActivityWidth = 260;

// A hairline; a horizontal one may stop short of both ends.
OrvuColorFill* rule(Qt::Orientation orientation, QColor color, int indent, QWidget* parent)
{
    auto* line = new OrvuColorFill(color, parent);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    line->setContentsMargins(indent, 0, indent, 0);
    return line;
}

// A recent document: tappable only when the conversation has a study document.
class DocumentTile : public QWidget {
public:
    DocumentTile(HomeStudyConversation conversation, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , _conversation(std::move(conversation))
        , _onTap(std::move(onTap))
    {
        // Without a callback the tile stays passive: no hand cursor, no keyboard focus and no
        // button role.
        if (_onTap) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
            setAccessibleRole(this, QAccessible::Button);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The callback may cause a rebuild that deletes this tile. The local copy keeps the
            // function alive during the call, and no member is used afterwards.
            const auto onTap = _onTap;
            onTap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    // An accepted press makes Qt send the matching release to this tile. Without a callback the
    // press is left unaccepted and goes on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(bool(_onTap)); }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (_onTap && tapOnKey(event, _onTap)) {
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // The ring is painted by hand, so gaining or losing focus has to ask for a repaint.
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }
    // A tile reached with the keyboard shows it: a ring in the panel's ink inside its edge.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus()) {
            return;
        }
        QPainter painter(this);
        painter.setPen(QPen(_ink, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide is centred on its path, so an inset of 1 puts the stroke between 0 and 2
        // pixels from the edge, fully inside the tile.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

public:
    // Only stores the colour, with no repaint; _rebuild() sets it while creating the tile, before
    // it is first painted.
    void setInk(const QColor& ink) { _ink = ink; }

private:
    HomeStudyConversation _conversation;
    std::function<void()> _onTap;
    QColor _ink;
};

class Dot : public QWidget {
public:
    Dot(QColor color, QWidget* parent)
        : QWidget(parent)
        , _color(color)
    {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawEllipse(rect());
    }

private:
    QColor _color;
};

} // namespace

// The light tokens are only a starting value: _rebuild() replaces them according to the theme's
// brightness before the constructor returns.
HomeStudyModePanel::HomeStudyModePanel(OpenDocument openDocument, QWidget* parent)
    : QWidget(parent)
    , _openDocument(std::move(openDocument))
    , _tokens(AppTheme::monochromeTokens(Brightness::light))
{
    setObjectName(QStringLiteral("home-study-mode-panel"));
    _rebuild();
}

int HomeStudyModePanel::heightFor(double textScale)
{
    // The height grows in a straight line with the text scale: 164 at 1.0, 214 at 1.5 and 264 at
    // 2.0. Values outside that range are clamped, as in setHistory().
    const double s = std::clamp(textScale, 1.0, 2.0);
    return int((s - 1) * 100 + 164);
}

void HomeStudyModePanel::setHistory(const QList<HomeStudyConversation>& history, Instant now, double textScale)
{
    const double scale = std::clamp(textScale, 1.0, 2.0);
    // The time is compared as well, because the relative times are fixed text inside the labels.
    // Comparing the clamped scale means that going from 2.0 to 2.5 does not rebuild.
    if (history == _history && now == _now && scale == _scale) {
        return;
    }
    _history = history;
    _now = now;
    _scale = scale;
    _rebuild();
}

// Creates the whole content anew, so pointers to child widgets, and the keyboard focus of a tile,
// do not survive a call. It must not run while a caller is still walking over the children.
void HomeStudyModePanel::_rebuild()
{
    _tokens = AppTheme::monochromeTokens(OrvuTheme::of(this).brightness);
    const OrvuThemeExtension& t = _tokens;
    const QColor primary = QColor::fromRgba(t.textPrimary);
    const QColor secondary = QColor::fromRgba(t.textSecondary);
    const QColor muted = QColor::fromRgba(t.textMuted);
    const QColor border = QColor::fromRgba(t.border);
    const QColor surface = QColor::fromRgba(t.surface);

    // Deleting a child removes it from children(), so the loop runs over a copy. The layout is in
    // that list too but is not a widget, and is deleted separately.
    const QObjectList old = children();
    for (QObject* child : old) {
        if (child->isWidgetType()) {
            delete child;
        }
    }
    // A widget does not take a second layout while it has one, so the old one goes before the new
    // row is created. On the first run there is none and the delete has no effect.
    delete layout();
    setFixedHeight(heightFor(_scale));

    const QList<HomeStudyConversation> documents = home_study::recentDocuments(_history);
    const QList<HomeStudyConversation> activity = home_study::recentActivity(_history);
    // Row heights grow with the text scale but must fit the fixed panel height. At 1.0 the
    // activity side needs 40 + 1 + 56 + 1 + 56 = 154 of the 162 pixels inside the border; at 2.0
    // it needs 56 + 1 + 80 + 1 + 80 = 218 of 262.
    const int sectionHeight = int((_scale - 1) * 16 + 40);
    const int activityHeight = int((_scale - 1) * 24 + 56);
    const int lg = int(t.spaceLg);
    const int md = int(t.spaceMd);

    auto* row = new QHBoxLayout(this);
    // Leaves the outermost pixel free on all sides, where paintEvent draws the border that the
    // children would otherwise cover.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    // 1. The count block.
    auto* block = new OrvuColorFill(primary, this);
    block->setObjectName(QStringLiteral("home-study-mode-count-block"));
    block->setFixedWidth(kCountBlockWidth);
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(lg, lg, lg, lg);
    blockColumn->setSpacing(int(t.spaceXs));
    auto* icon = new OrvuIconView(HomeGlyph::study, 22, block);
    icon->setColor(surface);
    blockColumn->addWidget(icon, 0, Qt::AlignLeft);
    blockColumn->addStretch(1);
    // This is the number of documents listed beside it, so it does not go above the limit of three
    // in recentDocuments().
    auto* count = new OrvuText(QString::number(documents.size()), OrvuTextRole::displaySmall, block);
    count->setObjectName(QStringLiteral("home-study-mode-count"));
    count->setColor(surface);
    count->setWeight(700);
    blockColumn->addWidget(count);
    auto* modeLabel = new OrvuText(QStringLiteral("学业模式"), OrvuTextRole::labelLarge, block);
    modeLabel->setColor(surface);
    modeLabel->setWeight(700);
    blockColumn->addWidget(modeLabel);
    row->addWidget(block);

    // Both helpers capture local values by reference and are therefore only for use inside this
    // function.
    auto sectionHeader = [&](const QString& text, QWidget* parent) {
        auto* box = new QWidget(parent);
        box->setFixedHeight(sectionHeight);
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(md, 0, md, 0);
        auto* header = new OrvuText(text, OrvuTextRole::labelLarge, box);
        header->setWeight(700);
        header->setColor(secondary);
        header->setMaxLines(1);
        boxLayout->addWidget(header, 1, Qt::AlignVCenter);
        setAccessibleRole(header, QAccessible::Heading);
        header->setAccessibleName(text);
        return box;
    };
    auto centred = [&](const QString& text, const QString& key, QWidget* parent) {
        auto* empty = new OrvuText(text, OrvuTextRole::bodyMedium, parent);
        empty->setObjectName(key);
        empty->setColor(muted);
        empty->setAlignment(Qt::AlignCenter);
        return empty;
    };

    // 2. Recent documents.
    auto* middle = new QWidget(this);
    auto* middleColumn = new QVBoxLayout(middle);
    middleColumn->setContentsMargins(0, 0, 0, 0);
    middleColumn->setSpacing(0);
    middleColumn->addWidget(sectionHeader(QStringLiteral("最近文件"), middle));
    middleColumn->addWidget(rule(Qt::Horizontal, border, 0, middle));
    if (documents.isEmpty()) {
        // The stretch gives the message all the height under the header, so its centred text sits
        // in the middle of the block.
        middleColumn->addWidget(
            centred(QStringLiteral("暂无学业记录"), QStringLiteral("home-study-documents-empty"), middle), 1);
    } else {
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(0);
        for (int i = 0; i < documents.size(); ++i) {
            // Dividers go before each tile except the first, so three tiles get two.
            if (i > 0) {
                tiles->addWidget(rule(Qt::Vertical, border, 0, middle));
            }
            const HomeStudyConversation& conversation = documents[i];
            std::function<void()> onTap;
            // recentDocuments() returns only conversations with a document, so in practice the
            // handler decides whether a tile can be tapped. The lambda copies both handler and
            // document, because the list it reads from ends with this function.
            if (conversation.studyDocument && _openDocument) {
                onTap = [open = _openDocument, document = *conversation.studyDocument] { open(document); };
            }
            auto* tile = new DocumentTile(conversation, onTap, middle);
            tile->setObjectName(QStringLiteral("home-study-document-%1").arg(i));
            tile->setInk(primary);
            const QString title = conversation.studyDocument ? conversation.studyDocument->title : conversation.title;
            tile->setAccessibleName(title);
            auto* column = new QVBoxLayout(tile);
            column->setContentsMargins(md, md, md, md);
            column->setSpacing(int(t.spaceXs));
            auto* top = new QHBoxLayout;
            auto* docIcon = new OrvuIconView(HomeGlyph::document, 18, tile);
            docIcon->setColor(primary);
            auto* arrow = new OrvuIconView(HomeGlyph::forward, 16, tile);
            arrow->setColor(muted);
            top->addWidget(docIcon);
            top->addStretch(1);
            top->addWidget(arrow);
            column->addLayout(top);
            auto* name = new OrvuText(title, OrvuTextRole::labelLarge, tile);
            name->setObjectName(QStringLiteral("home-study-document-title"));
            name->setColor(primary);
            name->setWeight(700);
            name->setMaxLines(2);
            // With the width hint ignored, the length of a title does not affect the tile's width,
            // and the equal stretch factors can share out the row.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            column->addWidget(name);
            column->addStretch(1);
            // The wording is worked out once, against the stored time; it moves on only when
            // setHistory() brings a later one.
            auto* when
                = new OrvuText(home_study::relativeTime(conversation.updatedAt, _now), OrvuTextRole::bodySmall, tile);
            when->setColor(muted);
            column->addWidget(when);
            tiles->addWidget(tile, 1);
        }
        middleColumn->addLayout(tiles, 1);
    }
    row->addWidget(middle, 1);

    // 3. Recent activity.
    row->addWidget(rule(Qt::Vertical, border, 0, this));
    auto* right = new QWidget(this);
    right->setFixedWidth(kActivityWidth);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    rightColumn->addWidget(sectionHeader(QStringLiteral("最近动态"), right));
    rightColumn->addWidget(rule(Qt::Horizontal, border, 0, right));
    if (activity.isEmpty()) {
        rightColumn->addWidget(
            centred(QStringLiteral("暂无动态"), QStringLiteral("home-study-activity-empty"), right), 1);
    } else {
        for (int i = 0; i < activity.size(); ++i) {
            if (i > 0) {
                // The inset equals the side margins of the rows, so the divider lines up with
                // their content.
                rightColumn->addWidget(rule(Qt::Horizontal, border, md, right));
            }
            auto* tile = new QWidget(right);
            tile->setObjectName(QStringLiteral("home-study-activity-%1").arg(i));
            tile->setFixedHeight(activityHeight);
            auto* line = new QHBoxLayout(tile);
            line->setContentsMargins(md, 0, md, 0);
            line->setSpacing(int(t.spaceSm));
            line->addWidget(new Dot(primary, tile), 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new OrvuText(activity[i].displayTitle, OrvuTextRole::labelLarge, tile);
            title->setObjectName(QStringLiteral("home-study-activity-title"));
            title->setColor(primary);
            title->setMaxLines(1);
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* when
                = new OrvuText(home_study::relativeTime(activity[i].updatedAt, _now), OrvuTextRole::bodySmall, tile);
            when->setColor(muted);
            // Equal stretches above and below keep title and time together in the middle of the
            // fixed-height row.
            texts->addStretch(1);
            texts->addWidget(title);
            texts->addWidget(when);
            texts->addStretch(1);
            line->addLayout(texts, 1);
            rightColumn->addWidget(tile);
        }
        // Collects the spare height at the bottom, so that a single row stays directly under the
        // header.
        rightColumn->addStretch(1);
    }
    row->addWidget(right);
    // The panel's own background and border depend on the tokens as well, so it needs a repaint
    // besides its new children.
    update();
}

void HomeStudyModePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(_tokens.surface));
    painter.setPen(QColor::fromRgba(_tokens.border));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
    // reduced by one to keep the right and bottom lines visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void HomeStudyModePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The flag merges several palette changes arriving before the queued call into one rebuild.
    if (event->type() == QEvent::PaletteChange && !_rebuildQueued) {
        // The application is still handing the new palette and style to every widget: deleting
        // the children now would leave it holding widgets that are gone. Rebuild right after.
        _rebuildQueued = true;
        // With the panel as context object, Qt drops the queued call if the panel is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work starts, so a palette change from here on can queue
                // another run.
                _rebuildQueued = false;
                const OrvuThemeExtension tokens = AppTheme::monochromeTokens(OrvuTheme::of(this).brightness);
                // A palette change that leaves the tokens as they were keeps the existing widgets,
                // and with them the focus.
                if (!(tokens == _tokens)) {
                    _rebuild();
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace orvu
