/*
 * Shows a software-update dialog whose content follows the state of an update controller. Every
 * change signal from the controller leads to a full rebuild: a new body and new buttons go into a
 * new frame, and the old frame is dropped. The last release seen is kept across rebuilds, so the
 * version and its notes stay visible when a later state carries none. Button clicks go back to the
 * controller or close the enclosing modal route. Keyboard focus is carried over by object name,
 * because the widgets themselves do not survive a rebuild.
 */
#include "pages/updates/app_update_modal.h"

#include "pages/home/home_glyphs.h"
#include "state/updates/app_update_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_capped_scroll_area.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_text.h"
#include "widgets/rounded_panel_painter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace orvu {

namespace {

using Kind = AppUpdateState::Kind;

class TransitionBox : public QWidget {
public:
    explicit TransitionBox(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The theme is read on every paint, so a repaint after a light/dark switch picks up the
        // new colours.
        const OrvuThemeExtension& t = orvuTheme(this);
        QPainter painter(this);
        paintRoundedPanel(painter, rect(), t.radiusSm, QColor::fromRgba(t.surfaceMuted), QColor::fromRgba(t.border));
    }
};

// A small round dot in the middle of the first line of its note.
class Bullet : public QWidget {
public:
    Bullet(int lineHeight, QWidget* parent)
        : QWidget(parent)
    {
        // The widget is as tall as one text line, so centring the dot in it lines it up with the
        // first line of the note, provided the row aligns it to the top. A line height of 21 puts
        // the 6-pixel dot from y 7.5 to 13.5.
        setFixedSize(kSize, std::max(lineHeight, kSize));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(orvuTheme(this).brand));
        painter.drawEllipse(QRectF(0, (height() - kSize) / 2.0, kSize, kSize));
    }

private:
    static constexpr int kSize = 6;
};

// Buttons wrap onto a new line when the modal is narrow; right-aligned.
class WrappingButtons : public QWidget {
public:
    // Takes over buttons made without a parent; Qt then deletes them together with this widget.
    WrappingButtons(QList<QPushButton*> buttons, int gap, QWidget* parent)
        : QWidget(parent)
        , _buttons(std::move(buttons))
        , _gap(gap)
    {
        for (QPushButton* button : _buttons) {
            button->setParent(this);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag a parent layout would not ask heightForWidth(), and a second line of
        // buttons would get no room.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Measures with the same code that places the buttons, so the height reserved matches the
    // lines really used.
    [[nodiscard]] int heightForWidth(int width) const override { return _place(width, false); }
    [[nodiscard]] QSize sizeHint() const override
    {
        int width = 0;
        for (QPushButton* button : _buttons) {
            // Counts one gap per button, including the last, so the hint is one gap wider than a
            // single line needs. With widths 60 and 120 and a gap of 8 it is 196, while the line
            // takes 188, so at this width everything fits on one line.
            width += button->sizeHint().width() + _gap;
        }
        return QSize(width, heightForWidth(width));
    }

protected:
    void resizeEvent(QResizeEvent*) override { _place(width(), true); }

private:
    // Splits the buttons greedily into lines, then sets each line flush right with its buttons in
    // list order from left to right; returns the total height. Widths 60 and 120 with gap 8 in 300
    // pixels: 188 fits, so they start at x 112 and 180. In 150 pixels the second button wraps, and
    // the two start at x 90 and 30.
    int _place(int width, bool apply) const
    {
        // Lines from the right edge; each line is laid out right to left.
        QList<QList<QPushButton*>> lines { {} };
        int used = 0;
        for (QPushButton* button : _buttons) {
            const int w = button->sizeHint().width();
            // A line takes its first button whatever its width, so a button wider than the widget
            // gets a line of its own and no empty line is made before it.
            if (!lines.last().isEmpty() && used + _gap + w > width) {
                lines.append(QList<QPushButton*> {});
                used = 0;
            }
            used += (lines.last().isEmpty() ? 0 : _gap) + w;
            lines.last().append(button);
        }
        int y = 0;
        for (const auto& line : lines) {
            int lineHeight = 0;
            int lineWidth = 0;
            for (QPushButton* button : line) {
                lineHeight = std::max(lineHeight, button->sizeHint().height());
                lineWidth += button->sizeHint().width();
            }
            lineWidth += std::max<int>(0, int(line.size()) - 1) * _gap;
            int x = width - lineWidth;
            for (QPushButton* button : line) {
                const QSize size = button->sizeHint();
                if (apply) {
                    // For a button wider than the widget x is negative; starting at 0 keeps the
                    // beginning of its label visible.
                    button->setGeometry(std::max(x, 0), y, size.width(), size.height());
                }
                x += size.width() + _gap;
            }
            y += lineHeight + _gap;
        }
        // Takes off the gap added after the last line. With no buttons the single empty line adds
        // just that gap, and the result is 0.
        return std::max(0, y - _gap);
    }

    // Keeps the order for placing; ownership lies with the Qt parent.
    QList<QPushButton*> _buttons;
    int _gap;
};

QIcon glyphIcon(char32_t glyph, const QColor& color, int size) { return OrvuIcons::icon(glyph, color, size); }

// Our modal kit sizes its surface when it opens; content that grows later asks it to measure again.
void remeasureModal(QWidget* content)
{
    for (QWidget* w = content; w; w = w->parentWidget()) {
        if (auto* route = qobject_cast<OrvuModalRoute*>(w)) {
            // Old and new size are equal: the event is there to run the route's resize handling,
            // not to report a real change. sendEvent() delivers it at once and does not take
            // ownership, so an event on the stack is fine.
            QResizeEvent event(route->size(), route->size());
            QCoreApplication::sendEvent(route, &event);
            return;
        }
    }
}

} // namespace

// An empty result means there is nothing to report, and _buildBody() then leaves out the whole
// status row.
QString AppUpdateModalContent::statusMessage(const AppUpdateState& state)
{
    switch (state.kind()) {
    case Kind::checking:
        return QStringLiteral("正在检查更新");
    case Kind::available:
        return QStringLiteral("新版本将通过系统浏览器从官网下载安装");
    case Kind::upToDate:
        return QStringLiteral("当前已是最新版本");
    case Kind::failed:
        // The retry action tells which step failed, so the text matches what the retry button will
        // repeat.
        return state.retryAction() == AppUpdateRetryAction::openWebsite ? QStringLiteral("无法打开官网，请重试")
                                                                        : QStringLiteral("检查更新失败，请重试");
    case Kind::idle:
    case Kind::unsupported:
        return {};
    }
    return {};
}

AppUpdateModalContent::AppUpdateModalContent(AppUpdateController* controller,
    OrvuAdaptiveModalPresentation presentation, std::optional<QString> installedVersionLabel, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _presentation(presentation)
    , _installedVersionLabel(std::move(installedVersionLabel))
{
    setObjectName(QStringLiteral("app-update-modal-content"));
    // A null controller is allowed: the content then shows the idle state, with no release and no
    // buttons.
    if (controller) {
        _release = controller->state()->release();
        connect(controller, &AppUpdateController::changed, this, &AppUpdateModalContent::_rebuild);
    }
    // The layout must exist before the first _rebuild(), which adds the frame to it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _rebuild();
}

void AppUpdateModalContent::_rebuild()
{
    // Only a state that has a release replaces the stored one.
    if (_controller && _controller->state()->release()) {
        _release = _controller->state()->release();
    }
    OrvuModalFrameOptions options;
    options.footer = _buildActions();
    auto* scroll = new OrvuCappedScrollArea(420);
    scroll->setObjectName(QStringLiteral("app-update-body-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* body = _buildBody();
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns background filling on for its widget, so this has to come
    // after that call.
    body->setAutoFillBackground(false);
    auto* frame
        = new OrvuModalFrame(_presentation, QStringLiteral("软件更新"), HomeGlyph::update, scroll, options, this);
    // The user may be on a button the new state takes away ("前往官网下载" while the check runs): the
    // focus waits on the modal and goes back to that button once a state offers it again.
    QWidget* focus = QApplication::focusWidget();
    // Must be worked out while _frame is still the old frame, before the swap below.
    const bool focusInside = _frame && focus && _frame->isAncestorOf(focus);
    if (focusInside) {
        // The name is the link between the old button and its successor, so a button's object name
        // has to stay the same from one rebuild to the next.
        _focusName = focus->objectName();
    } else if (!focus || focus != enclosingModalRoute(this)) {
        // The focus is nowhere, or on something other than the old frame and the route, so the
        // user has moved on. Forgetting the name keeps a later rebuild from pulling the focus
        // back.
        _focusName.clear();
    }
    if (_frame) {
        // deleteLater() leaves the old frame alive until the event loop runs again, so it is taken
        // out of the layout now to avoid sharing the space with the new one. The delay also lets a
        // click handler of a button inside it finish.
        layout()->removeWidget(_frame);
        _frame->deleteLater();
    }
    _frame = frame;
    layout()->addWidget(frame);
    // Example: "重试" has the focus and is pressed. The checking state has no buttons, so the focus
    // goes to the route and the name stays stored. If the check fails again, the focus is still on
    // the route, the new "重试" is found by name and gets it back.
    if (!_focusName.isEmpty() && (focusInside || (focus && focus == enclosingModalRoute(this)))) {
        QWidget* again = frame->findChild<QWidget*>(_focusName);
        if (again && again->focusPolicy() != Qt::NoFocus) {
            // A child added to a visible parent is not shown at once, and a hidden widget cannot
            // take the focus right away.
            frame->show();
            again->setFocus(Qt::OtherFocusReason);
        } else if (OrvuModalRoute* route = enclosingModalRoute(this)) {
            // Keeps the keyboard inside the modal instead of letting the focus vanish with the old
            // frame.
            route->setFocus(Qt::OtherFocusReason);
        }
    }
    announce(body);
    // Comes last, since the route has to measure the new frame, already in the layout.
    remeasureModal(this);
}

// Returns a widget without a parent; the scroll area in _rebuild() takes ownership. The visible
// texts are gathered in reading order along the way and become one accessible name.
QWidget* AppUpdateModalContent::_buildBody()
{
    const OrvuThemeExtension& t = orvuTheme(this);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("app-update-body"));
    setAccessibleRole(body, QAccessible::StaticText);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QStringList spoken;

    // Uses the stored release rather than the current state's.
    if (_release) {
        auto* box = new TransitionBox(body);
        box->setObjectName(QStringLiteral("app-update-version-transition"));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(int(t.spaceLg), int(t.spaceMd), int(t.spaceLg), int(t.spaceMd));
        boxColumn->setSpacing(int(t.spaceXs));
        const QString installed = _installedVersionLabel ? _installedVersionLabel->trimmed() : QString();
        // A missing label and a blank one are treated alike: just the new version is shown,
        // without the arrow.
        if (!installed.isEmpty()) {
            auto* from = new OrvuText(installed, OrvuTextRole::bodyMedium, box);
            from->setObjectName(QStringLiteral("app-update-installed-version"));
            from->setAlignment(Qt::AlignHCenter);
            from->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
            boxColumn->addWidget(from);
            auto* arrow = new OrvuIconView(HomeGlyph::arrowDown, 18, box);
            arrow->setColor(tokenColor(&OrvuThemeExtension::textMuted));
            boxColumn->addWidget(arrow, 0, Qt::AlignHCenter);
            spoken << installed;
        }
        auto* to = new OrvuText(_release->versionLabel(), OrvuTextRole::titleMedium, box);
        to->setObjectName(QStringLiteral("app-update-new-version"));
        to->setAlignment(Qt::AlignHCenter);
        to->setWeight(700);
        to->setColor(tokenColor(&OrvuThemeExtension::brand));
        boxColumn->addWidget(to);
        column->addWidget(box);
        spoken << _release->versionLabel();

        if (!_release->releaseNotes.isEmpty()) {
            column->addSpacing(int(t.spaceLg));
            for (const QString& note : _release->releaseNotes) {
                auto* line = new QWidget(body);
                line->setObjectName(QStringLiteral("app-update-release-note"));
                auto* row = new QHBoxLayout(line);
                row->setContentsMargins(0, 0, 0, int(t.spaceSm));
                row->setSpacing(int(t.spaceSm));
                auto* text = new OrvuText(note, OrvuTextRole::bodyMedium, line);
                // Ignoring the width hint keeps a long note from widening the modal; the stretch
                // factor gives it the rest of the row.
                text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                row->addWidget(new Bullet(int(std::ceil(text->style().lineHeight())), line), 0, Qt::AlignTop);
                row->addWidget(text, 1);
                column->addWidget(line);
                spoken << note;
            }
        }
    }

    column->addSpacing(int(t.spaceLg));
    // Without a controller the idle state stands in, which has no message.
    const AppUpdateStatePtr state = _controller ? _controller->state() : AppUpdateState::idle();
    const QString message = statusMessage(*state);
    if (!message.isEmpty()) {
        auto* status = new QWidget(body);
        status->setObjectName(QStringLiteral("app-update-status"));
        auto* row = new QHBoxLayout(status);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(t.spaceMd));
        if (state->kind() == Kind::checking) {
            auto* ring = new OrvuProgressRing(20, 2, status);
            ring->setObjectName(QStringLiteral("app-update-progress"));
            row->addWidget(ring, 0, Qt::AlignVCenter);
        } else {
            char32_t glyph = HomeGlyph::alert;
            // A pointer to a theme member, so the token is chosen here and its colour looked up
            // later. The alert glyph and danger colour are left for the failed state, since idle
            // and unsupported have no message and do not get this far.
            QRgb OrvuThemeExtension::*color = &OrvuThemeExtension::danger;
            if (state->kind() == Kind::available) {
                glyph = HomeGlyph::download;
                color = &OrvuThemeExtension::brand;
            } else if (state->kind() == Kind::upToDate) {
                glyph = HomeGlyph::check;
                color = &OrvuThemeExtension::success;
            }
            auto* icon = new OrvuIconView(glyph, 20, status);
            icon->setObjectName(QStringLiteral("app-update-status-icon"));
            // Colours are picked when drawing, so an open modal follows a light/dark switch.
            icon->setColor(tokenColor(color));
            row->addWidget(icon, 0, Qt::AlignVCenter);
        }
        auto* text = new OrvuText(message, OrvuTextRole::bodyMedium, status);
        text->setObjectName(QStringLiteral("app-update-status-text"));
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(text, 1, Qt::AlignVCenter);
        column->addWidget(status);
        spoken << message;
    }
    // Takes up spare height, so the content stays at the top.
    column->addStretch(1);
    body->setAccessibleName(spoken.join(QStringLiteral("，")));
    return body;
}

// Returns null when the state offers no action, as while checking or when up to date; otherwise a
// parentless row that owns its buttons.
QWidget* AppUpdateModalContent::_buildActions()
{
    if (!_controller) {
        return nullptr;
    }
    const AppUpdateStatePtr state = _controller->state();
    const int gap = int(orvuTheme(this).spaceSm);
    QList<QPushButton*> buttons;
    if (state->kind() == Kind::available) {
        auto* later = new QPushButton(QStringLiteral("稍后"));
        later->setObjectName(QStringLiteral("app-update-later"));
        later->setProperty("orvuVariant", QStringLiteral("text"));
        connect(later, &QPushButton::clicked, this, &AppUpdateModalContent::_close);
        auto* open = new QPushButton(QStringLiteral("前往官网下载"));
        open->setObjectName(QStringLiteral("app-update-open-website"));
        open->setIcon(glyphIcon(HomeGlyph::download, OrvuTheme::of(this).colorScheme.onPrimary, 18));
        open->setIconSize(QSize(18, 18));
        connect(open, &QPushButton::clicked, this, [this] {
            // A QCoro task starts when called and goes on after its task object is destroyed, so
            // the handler need not wait for it.
            auto opening = _openWebsite();
            Q_UNUSED(opening);
        });
        buttons << later << open;
    } else if (state->kind() == Kind::failed) {
        auto* retry = new QPushButton(QStringLiteral("重试"));
        retry->setObjectName(QStringLiteral("app-update-retry"));
        // Copied when the button is built, so a click repeats the step that failed in the state
        // this button was made for.
        const AppUpdateRetryAction action = state->retryAction();
        connect(retry, &QPushButton::clicked, this, [this, action] {
            if (action == AppUpdateRetryAction::openWebsite) {
                auto opening = _openWebsite();
                Q_UNUSED(opening);
            } else if (_controller) {
                auto check = _controller->checkForUpdates();
                Q_UNUSED(check); // the modal stays open and follows the check
            }
        });
        buttons << retry;
    } else {
        return nullptr;
    }
    return new WrappingButtons(buttons, gap, nullptr);
}

// Closes the nearest modal route above this widget; outside a route it does nothing.
void AppUpdateModalContent::_close()
{
    for (QWidget* w = this; w; w = w->parentWidget()) {
        if (auto* route = qobject_cast<OrvuModalRoute*>(w)) {
            route->close();
            return;
        }
    }
}

QCoro::Task<> AppUpdateModalContent::_openWebsite()
{
    // The modal can be closed and deleted while the page is being opened. These guards live in the
    // coroutine, not in the object, so they can still be checked after the wait; no member may be
    // used before that check.
    QPointer<AppUpdateModalContent> self(this);
    QPointer<AppUpdateController> controller = _controller;
    if (!controller) {
        co_return;
    }
    const bool opened = co_await controller->openDownloadPage();
    if (!self) {
        co_return;
    }
    // On failure the controller's state already says so and shows "重试".
    if (opened) {
        _close();
    }
}

QCoro::Task<> showAppUpdateModal(
    QWidget* context, AppUpdateController* controller, std::optional<QString> installedVersionLabel)
{
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("软件更新");
    request.maxWidth = 520;
    request.maxHeight = 620;
    request.contentKey = QStringLiteral("app-update-modal");
    request.showDragHandle = false;
    QPointer<AppUpdateController> guard(controller);
    // The builder holds a guarded pointer and its own copy of the label, so it does not depend on
    // this function's arguments. If the controller is gone by the time it runs, the content gets
    // null, which its constructor accepts.
    request.builder = [guard, installedVersionLabel](QWidget* parent, OrvuAdaptiveModalPresentation presentation) {
        return new AppUpdateModalContent(guard, presentation, installedVersionLabel, parent);
    };
    auto shown = showOrvuAdaptiveModal(context, std::move(request));
    // The caller's wait ends when the modal's own task finishes.
    co_await std::move(shown);
}

} // namespace orvu
