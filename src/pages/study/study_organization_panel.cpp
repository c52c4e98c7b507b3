/*
 * Shows the organised text of a page, or an error or a hint in its place, under a header with two
 * buttons. The panel makes no decisions of its own: clicks and divider drags go out through the
 * handlers, and the host answers by calling apply() with a whole State. apply() refreshes the
 * header each time but replaces the body widget only when the text or the error differs from the
 * state kept in _shown.
 */
#include "pages/study/study_organization_panel.h"

#include "pages/study/study_glyphs.h"
#include "pages/study/study_resize_divider.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/safe_assistant_markdown.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvu {

namespace {

// Reads the surface colour at each paint, so a repaint is enough to follow the theme.
class SurfaceBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(orvuTheme(this).surface));
    }
};

// Base style of both header buttons. apply() builds the organise button's sheet from it anew each
// time, so additions never pile up.
const QString kCompactSheet = QStringLiteral(
    "QPushButton { min-height: 28px; min-width: 0px; padding: 0 10px; border-radius: 8px; font-size: 12px; }");

QPushButton* compactButton(const QString& text, bool emphasised, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedHeight(28);
    button->setStyleSheet(kCompactSheet);
    if (!emphasised) {
        button->setProperty("orvuVariant", QStringLiteral("outlined"));
    }
    return button;
}

} // namespace

StudyOrganizationPanel::StudyOrganizationPanel(Handlers handlers, QWidget* parent)
    : QWidget(parent)
    , _handlers(std::move(handlers))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The divider's callback holds a guarded pointer, so a call after the panel is gone does
    // nothing.
    const QPointer<StudyOrganizationPanel> self(this);
    outer->addWidget(new StudyResizeDivider(
        Qt::Horizontal,
        [self](double dy) {
            if (self && self->_handlers.resize) {
                self->_handlers.resize(dy);
            }
        },
        this));

    _box = new SurfaceBox(this);
    _box->setObjectName(QStringLiteral("study-mode-translation-panel"));
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* column = new QVBoxLayout(_box);
    const int inset = int(t.spaceMd);
    column->setContentsMargins(inset, int(t.spaceSm), inset, inset);
    column->setSpacing(int(t.spaceSm));

    auto* header = new QWidget(_box);
    header->setFixedHeight(32);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new OrvuIconView(StudyGlyph::organize, 16, header));
    auto* title = new OrvuText(QStringLiteral("本页整理"), OrvuTextRole::titleSmall, header);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(title);
    _pageLabel = new OrvuText(QString(), OrvuTextRole::labelSmall, header);
    _pageLabel->setObjectName(QStringLiteral("study-organization-page"));
    _pageLabel->setMaxLines(1);
    _pageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _pageLabel->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    row->addWidget(_pageLabel, 1);
    _settings = compactButton(QStringLiteral("整理设置"), false, header);
    _settings->setObjectName(QStringLiteral("study-organization-settings"));
    connect(_settings, &QPushButton::clicked, this, [this] {
        if (_handlers.editPrompt) {
            _handlers.editPrompt();
        }
    });
    row->addWidget(_settings);
    _organize = compactButton(QStringLiteral("整理本页"), true, header);
    _organize->setObjectName(QStringLiteral("study-organization-button"));
    _ring = new OrvuProgressRing(14, 1.8, _organize);
    // The ring lies on the button outside any layout: a top of (28 - 14) / 2 = 7 centres it in the
    // fixed height of 28, and it spans x from 6 to 20.
    _ring->setGeometry(6, 7, 14, 14);
    _ring->hide();
    connect(_organize, &QPushButton::clicked, this, [this] {
        if (_handlers.organize) {
            _handlers.organize();
        }
    });
    row->addWidget(_organize);
    column->addWidget(header);

    _scroll = new QScrollArea(_box);
    leaveTabStopsToContent(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    _bodyLayout = new QVBoxLayout(content);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last because apply() inserts the body at index 0; a short body therefore
    // sits at the top.
    _bodyLayout->addStretch(1);
    _scroll->setWidget(content);
    column->addWidget(_scroll, 1);
    outer->addWidget(_box);
    // Starts with the default state, which shows the hint at height 196 and fills _shown for the
    // theme handler below.
    apply(State {});
    // The redo badge is drawn in the colour on the button's fill, which a theme switch changes.
    connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, this, [this] {
        if (_shown) {
            // The state is compared with itself here, so the body widget is kept and only the
            // header, with its icon colour, is set again.
            apply(*_shown);
        }
    });
}

// Tells the body by its type. Error and hint are both OrvuText, so either can be returned; for
// organised text the source comes from the property that apply() stores on the widget.
QString StudyOrganizationPanel::bodyText() const
{
    if (auto* text = qobject_cast<OrvuText*>(_body.data())) {
        return text->text();
    }
    if (auto* markdown = qobject_cast<SafeAssistantMarkdown*>(_body.data())) {
        return markdown->property("sourceText").toString();
    }
    return {};
}

void StudyOrganizationPanel::apply(const State& state)
{
    _box->setFixedHeight(int(state.height));
    _pageLabel->setText(state.pageLabel.value_or(QString()));
    const bool organised = !state.text.isEmpty();
    _organize->setText(organised ? QStringLiteral("重新整理本页") : QStringLiteral("整理本页"));
    _organize->setAccessibleName(_organize->text());
    const QColor onPrimary = OrvuTheme::of(this).colorScheme.onPrimary;
    // The redo icon gives way to the ring while organising, as both belong at the left of the
    // label.
    _organize->setIcon(organised && !state.organizing ? OrvuIcons::icon(StudyGlyph::redo, onPrimary, 12) : QIcon());
    // The later rule overrides the left padding of 10px. With 24px the label starts 4px after the
    // ring, which ends at 20.
    _organize->setStyleSheet(
        kCompactSheet + (state.organizing ? QStringLiteral(" QPushButton { padding-left: 24px; }") : QString()));
    _ring->setVisible(state.organizing);
    // Sending blocks the button too, but without showing the ring.
    _organize->setEnabled(!state.organizing && !state.sending);

    // Must be worked out before _shown is overwritten. A new height, page label or busy flag alone
    // leaves the body in place, so resizing does not build the text again.
    const bool sameBody = _shown && _shown->text == state.text && _shown->error == state.error;
    _shown = state;
    if (sameBody && _body) {
        return;
    }
    if (_body) {
        // deleteLater() removes the widget only once control is back in the event loop; hiding it
        // now keeps the old and the new body from showing together.
        _body->hide();
        _body->deleteLater();
    }
    QWidget* body = nullptr;
    // An error takes precedence over existing text, while the button label still goes by the text
    // alone.
    if (state.error) {
        auto* error = new OrvuText(*state.error, OrvuTextRole::bodySmall);
        error->setObjectName(QStringLiteral("study-organization-error"));
        error->setColor(tokenColor(&OrvuThemeExtension::danger));
        setAccessibleRole(error, QAccessible::StaticText);
        error->setAccessibleName(*state.error);
        body = error;
    } else if (organised) {
        // The action callback is empty, so actions reported by the text have no effect here.
        auto* markdown = new SafeAssistantMarkdown(
            state.text, {}, [](const AssistantAction&) {}, 0.8);
        markdown->setObjectName(QStringLiteral("study-organization-text"));
        markdown->setProperty("sourceText", state.text);
        body = markdown;
    } else {
        auto* hint = new OrvuText(QStringLiteral("点击右上角按钮后开始整理"), OrvuTextRole::bodySmall);
        hint->setObjectName(QStringLiteral("study-organization-hint"));
        hint->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        body = hint;
    }
    _body = body;
    _bodyLayout->insertWidget(0, body);
    // Announced once the label is in the layout. The early return above keeps a reapplied,
    // unchanged error from being announced again.
    if (state.error) {
        announce(body);
    }
}

} // namespace orvu
