/*
 * Builds a card whose head row folds and unfolds a body widget supplied by the caller. The head is
 * a button, so a mouse click, Space and Enter end in its clicked signal, which calls setExpanded()
 * with the opposite state. After construction the state changes in that method alone, which keeps
 * the body's visibility and the arrow glyph in step.
 */
#include "widgets/orvu_expandable_card.h"

#include "theme/orvu_theme.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/rounded_panel_painter.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvu {

namespace {

constexpr char32_t kExpandMore = 0xE5CF;
constexpr char32_t kExpandLess = 0xE5CE;

// The head row: a button that lays out its children and draws nothing itself.
class CardHead : public QAbstractButton {
public:
    explicit CardHead(QWidget* parent)
        : QAbstractButton(parent)
    {
        activateOnEnter(this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // A button's policy neither shrinks below its natural width nor grows past its natural
        // height: a long title would widen the card past a narrow page, or wrap into a head one
        // line short.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // The size answers come from the layout, so the row follows its texts, a wrapped title
    // included. Until a layout is set they fall back to an invalid size and to -1, which Qt reads
    // as no preference.
    [[nodiscard]] QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    [[nodiscard]] QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    [[nodiscard]] bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : -1;
    }

protected:
    // Draws nothing but the keyboard's place: a tint of the brand colour while it has the focus.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus()) {
            return;
        }
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        paintRoundedPanel(painter, QRectF(rect()), t.radiusSm, OrvuThemeExtension::withOpacity(t.brand, 0.12));
    }
};

} // namespace

// A null body becomes an empty widget, so _body can be used without a test. A given body is moved
// into the card's widget tree, which then owns it.
OrvuExpandableCard::OrvuExpandableCard(
    const QString& title, const QString& subtitle, QWidget* body, bool expanded, QWidget* parent)
    : QWidget(parent)
    , _body(body ? body : new QWidget())
    , _expanded(expanded)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inside = new QWidget();
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _head = new CardHead(inside);
    _head->setAccessibleName(title);
    auto* headRow = new QHBoxLayout(_head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _title = new OrvuText(title, OrvuTextRole::titleSmall, _head);
    _title->setMaxLines(2);
    _title->setWeight(700);
    _subtitle = new OrvuText(subtitle, OrvuTextRole::bodySmall, _head);
    _subtitle->setMaxLines(1);
    _subtitle->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    // The stretch of 1 gives the spare width to the texts and leaves the arrow at the row's end.
    headRow->addLayout(texts, 1);
    _arrow = new OrvuIconView(expanded ? kExpandLess : kExpandMore, 22, _head);
    _arrow->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    headRow->addWidget(_arrow, 0, Qt::AlignVCenter);
    column->addWidget(_head);

    _body->setParent(inside);
    column->addSpacing(0);
    column->addWidget(_body);
    // Comes after the body has a parent: showing a parentless widget would open it as a window of
    // its own.
    _body->setVisible(expanded);
    if (auto* bodyLayout = _body->layout()) {
        QMargins margins = bodyLayout->contentsMargins();
        // Keeps at least 12 between head and content: a top margin of 0 becomes 12, one of 16
        // stays. A body without a layout is left as it is.
        margins.setTop(std::max(margins.top(), 12));
        bodyLayout->setContentsMargins(margins);
    }

    _card = new OrvuSurfaceCard(inside, {}, this);
    outer->addWidget(_card);
    connect(_head, &QAbstractButton::clicked, this, [this] { setExpanded(!_expanded); });
}

void OrvuExpandableCard::setExpanded(bool expanded)
{
    // Asking for the current state emits nothing, so a listener may call back with the same value
    // without starting a loop.
    if (expanded == _expanded) {
        return;
    }
    _expanded = expanded;
    _body->setVisible(expanded);
    _arrow->setGlyph(expanded ? kExpandLess : kExpandMore);
    Q_EMIT expandedChanged(expanded);
}

} // namespace orvu
