/*
 * Shows one mail message with its header, attachments and body, and runs the actions on it. The
 * widgets around the content are built once, while the content between them is rebuilt whenever
 * loading starts or ends: a skeleton, an error with a retry button, or the message. Loading,
 * downloading and deleting are coroutines that may outlast the page, so they copy what they need,
 * take a liveness token before suspending and check it before touching members again. Messages to
 * the user and follow-up steps also depend on the page still being the top route.
 */
#include "pages/mail/mail_detail_page.h"

#include "config/app_config.h"
#include "core/clock.h"
#include "core/detach.h"
#include "core/exceptions.h"
#include "pages/mail/compose_mail_page.h"
#include "services/mail/mail_attachment_store.h"
#include "services/mail/mail_logging.h"
#include "services/mail/mail_service.h"
#include "services/session/native_actions.h"
#include "state/assistant/assistant_context_builder.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "theme/orvu_theme.h"
#include "theme/orvu_theme_extension.h"
#include "widgets/mail_sender_avatar.h"
#include "widgets/native_html_mail_view.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace orvu {

namespace {

// Shown when the loaded message is not the one the summary pointed at; the user has to go back
// because a retry would use the same summary.
const QString kStaleReference = QStringLiteral("邮件引用已失效，请返回邮箱刷新后重试。");
const QString kAttachmentChanged = QStringLiteral("附件已变化，请重新打开邮件后再试。");

// The key becomes the object name, by which style sheets and lookups find the button. The tooltip
// and accessible name start as copies of the text and do not follow it: code that changes the text
// later, as _refreshBars does, has to set them too.
QPushButton* barButton(const QString& text, const QString& key, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setProperty("orvuVariant", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A button whose face is a row of widgets (icon, text cut with an ellipsis, trailing mark): its size
// is the row's, up to its maximum width, so a long name ends in "…" instead of being clipped.
class RowButton : public QPushButton {
public:
    explicit RowButton(QWidget* parent)
        : QPushButton(parent)
    {
        activateOnEnter(this);
        _row = new QHBoxLayout(this);
        _row->setSpacing(6);
        // The button's size hints below speak for the row; the layout must not pin a minimum size.
        _row->setSizeConstraint(QLayout::SetNoConstraint);
    }

    // Callers fill this row themselves and should make the added widgets transparent for mouse
    // events, so that a click on the icon or the text reaches the button beneath.
    [[nodiscard]] QHBoxLayout* row() const { return _row; }
    // For buttons in a strip that scrolls sideways, where shrinking a name to fit the view would
    // be pointless.
    void setKeepsWidth(bool keeps) { _keepsWidth = keeps; }

    QSize sizeHint() const override
    {
        // A row that asks for 300 pixels in a button with a maximum of 220 reports 220, and the
        // text inside is cut. The height goes the other way and does not fall below the button's
        // minimum.
        const QSize hint = _row->sizeHint();
        return QSize(std::min(hint.width(), maximumWidth()), std::max(hint.height(), minimumHeight()));
    }
    QSize minimumSizeHint() const override { return _row->minimumSize(); }

protected:
    bool event(QEvent* event) override
    {
        // The base class goes first, so the style is already applied when the width is measured
        // below.
        const bool handled = QPushButton::event(event);
        // The style sheet's own minimum (set when polished) would let a layout squeeze the row.
        if (_keepsWidth
            && (event->type() == QEvent::Polish || event->type() == QEvent::LayoutRequest
                || event->type() == QEvent::StyleChange)) {
            setMinimumWidth(sizeHint().width());
        }
        return handled;
    }

private:
    QHBoxLayout* _row;
    bool _keepsWidth = false;
};

// At most n UTF-16 units, never half of a surrogate pair.
QString cutUnits(const QString& text, qsizetype n)
{
    if (text.size() <= n) {
        return text;
    }
    qsizetype end = n;
    // For "ab" followed by an emoji, four units in all, a limit of 3 would end on the emoji's
    // first half; the cut moves back to 2 and gives "ab". The test for end above 0 keeps a limit
    // of 0 from reading index -1.
    if (end > 0 && text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return text.left(end);
}

// A subject of spaces counts as missing, so the title is never blank; otherwise the trimmed
// subject is returned.
QString subjectOrPlaceholder(const QString& subject)
{
    return subject.trimmed().isEmpty() ? QStringLiteral("无主题邮件") : subject.trimmed();
}

// A skeleton bar: a rounded muted block of a share of the line.
class SkeletonBar : public QWidget {
public:
    // The share scales what is painted, not the widget: the bar fills its place in the layout, and
    // 0.58 draws 58 percent of that width.
    SkeletonBar(double share, int height, QWidget* parent)
        : QWidget(parent)
        , _share(share)
    {
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up on each paint rather than stored, so a repaint after a theme
        // change uses the new one.
        painter.setBrush(OrvuThemeExtension::color(orvuTheme(this).surfaceMuted));
        painter.drawRoundedRect(QRectF(0, 0, width() * _share, height()), height() / 2.0, height() / 2.0);
    }

private:
    double _share;
};

// Takes charge of a page that was created without a parent. The context is a QPointer because the
// widget that asked may already be gone.
QCoro::Task<> pushPage(QPointer<QWidget> context, QWidget* page)
{
    OrvuNavigator* navigator = context ? OrvuNavigator::of(context) : nullptr;
    if (!navigator) {
        // Without a navigator nobody would take the page over, so it is deleted here instead of
        // leaking.
        delete page;
        co_return;
    }
    auto pushing = navigator->push(page);
    co_await std::move(pushing);
}

} // namespace

// The order matters: the defaults and the initial message are in place before anything is built,
// and _render needs the bars and the content layout that _build creates. With an initial message
// nothing is loaded; otherwise load draws the skeleton and fetches the message.
MailDetailPage::MailDetailPage(MailDetailPageOptions options, QWidget* parent)
    : QWidget(parent)
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("mail-detail-page"));
    setProperty("routeName", QStringLiteral("MailDetailPage"));
    // Filled in here because downloadAndOpen uses the native actions, and selectedMailContext the
    // clock, without testing for null.
    if (!_options.nativeActions) {
        _options.nativeActions = std::make_shared<NativeActions>();
    }
    if (!_options.clock) {
        _options.clock = Clock::system();
    }
    _detail = _options.initialDetail;
    _build();
    _render();
    // The binding's callbacks hold a QPointer instead of this, so one that is called after the
    // page has gone answers with nothing rather than reading a destroyed object.
    const QPointer<MailDetailPage> self(this);
    _assistantContext = std::make_unique<AssistantContextBinding>(this, [self] {
        AssistantContextContribution contribution;
        contribution.currentPage = [self]() -> std::optional<AssistantCurrentPageContext> {
            return self ? self->currentPageContext() : std::nullopt;
        };
        contribution.selectedMail = [self]() -> std::optional<AssistantSelectedMailContext> {
            return self ? self->selectedMailContext() : std::nullopt;
        };
        return contribution;
    });
    if (!_detail) {
        detach(load());
    }
}

// Turns the tokens held by suspended coroutines false, so load, downloadAndOpen and
// deleteOrRestore end when they resume instead of using the destroyed page.
MailDetailPage::~MailDetailPage() { _alive.kill(); }

QString MailDetailPage::weekdayLabel(const std::optional<QDateTime>& time)
{
    // An invalid date has dayOfWeek 0, which would index -1 below, so it is turned away here.
    if (!time || !time->isValid()) {
        return QString();
    }
    static const QStringList names { QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
        QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日") };
    // Qt counts Monday as 1 and Sunday as 7, so Sunday reads index 6, the last name. The
    // conversion to local time comes first because it can move the date to the neighbouring day.
    return names[time->toLocalTime().date().dayOfWeek() - 1];
}

bool MailDetailPage::isExternalSender(const QString& sender)
{
    const QString address = mailSenderParts(sender).address;
    // A sender without a recognisable address gets no external badge, as there is nothing to judge
    // it by.
    if (address.isEmpty()) {
        return false;
    }
    const QString domain = AppConfig::orvuWebDomain().toLower();
    // The leading "@" or "." makes the match end at a label border. With uni.example as the
    // domain, mail from uni.example and cs.uni.example is internal, while myuni.example is
    // external even though its name ends in the same letters.
    return !address.endsWith(u'@' + domain) && !address.endsWith(u'.' + domain);
}

QString MailDetailPage::forwardSubject(const QString& subject)
{
    // Forwarding a forwarded message keeps the one "Fwd:" instead of stacking a second. The test
    // is for this exact spelling at the very start.
    return subject.startsWith(QStringLiteral("Fwd:")) ? subject : QStringLiteral("Fwd: ") + subject;
}

QString MailDetailPage::_formatTime(const std::optional<QDateTime>& time) const
{
    // Missing and invalid times are answered before the formatTime option is consulted, so a
    // formatter passed in receives valid times only.
    if (!time || !time->isValid()) {
        return QStringLiteral("未知时间");
    }
    if (_options.formatTime) {
        return _options.formatTime(*time);
    }
    return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// False while a dialog or another page lies on top, and also when the page is in no navigator. The
// coroutines ask this after a suspension, to avoid opening files or showing toasts over something
// else the user has moved on to.
bool MailDetailPage::_isCurrentRoute() const
{
    const OrvuNavigator* navigator = OrvuNavigator::of(this);
    return navigator && navigator->topRoute() == this;
}

void MailDetailPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A plain QWidget subclass does not paint a background of its own, so the canvas colour is
    // filled in by hand; the body view below is left transparent to let it show.
    painter.fillRect(rect(), OrvuThemeExtension::color(orvuTheme(this).canvas));
}

void MailDetailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _assistantContext->refresh();
    // After the first frame, so the opener sees the page it opened.
    QPointer<MailDetailPage> self(this);
    // Queued on every show, which does no harm: _handleInitialAttachment marks its work as done
    // and returns at once on later calls. When the message is not loaded yet it does nothing, and
    // load queues it again.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) {
                self->_handleInitialAttachment();
            }
        },
        Qt::QueuedConnection);
}

// ---- building ----

void MailDetailPage::_build()
{
    // Runs once, from the constructor. The bars and the content holder stay for the life of the
    // page, and _render exchanges only what is inside _contentLayout.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("mail-detail-top-bar"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(8, 6, 8, 6);
    _back = barButton(QStringLiteral("返回邮箱"), QStringLiteral("mail-detail-back"), top);
    connect(_back, &QPushButton::clicked, this, [this] { _close(); });
    _topTitle = new OrvuText(QString(), OrvuTextRole::titleSmall, top);
    _topTitle->setObjectName(QStringLiteral("mail-detail-top-title"));
    _topTitle->setMaxLines(1);
    _topTitle->hide();
    _previous = barButton(QStringLiteral("上一封"), QStringLiteral("mail-detail-previous"), top);
    _next = barButton(QStringLiteral("下一封"), QStringLiteral("mail-detail-next"), top);
    // Decided once from the options: a missing callback means there is no neighbour to go to, and
    // the button stays disabled.
    _previous->setEnabled(bool(_options.previous));
    _next->setEnabled(bool(_options.next));
    connect(_previous, &QPushButton::clicked, this, [this] {
        if (_options.previous) {
            _options.previous();
        }
    });
    connect(_next, &QPushButton::clicked, this, [this] {
        if (_options.next) {
            _options.next();
        }
    });
    topLayout->addWidget(_back);
    topLayout->addWidget(_topTitle, 1, Qt::AlignVCenter);
    topLayout->addStretch(0);
    topLayout->addWidget(_previous);
    topLayout->addWidget(_next);
    column->addWidget(top);
    // The top bar's bottom border, while the header is folded away.
    _topDivider = orvuDivider(this);
    _topDivider->setObjectName(QStringLiteral("mail-detail-top-divider"));
    _topDivider->hide();
    column->addWidget(_topDivider);

    // The body scrolls by itself under the header, so folding the header never moves what is read.
    auto* holder = new QWidget(this);
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(holder);
    _content->setObjectName(QStringLiteral("mail-detail-content"));
    // In a wider window the content stops growing here and the remaining space is shared between
    // its two sides, which keeps lines readable.
    _content->setMaximumWidth(kMaxContentWidth);
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(20, 12, 20, 0);
    _contentLayout->setSpacing(12);
    centred->addWidget(_content, 1);
    column->addWidget(holder, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("mail-detail-bottom-bar"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(8, 6, 8, 10);
    _deleteAction = barButton(QStringLiteral("删除"), QStringLiteral("mail-detail-delete"), bottom);
    _forwardAction = barButton(QStringLiteral("转发"), QStringLiteral("mail-detail-forward"), bottom);
    _replyAction = barButton(QStringLiteral("回复"), QStringLiteral("mail-detail-reply"), bottom);
    _assistantAction = barButton(QStringLiteral("询问Mirel"), QStringLiteral("mail-detail-assistant"), bottom);
    // Deleting is a coroutine and goes through detach, since a signal handler cannot await it; the
    // other three actions are plain calls.
    connect(_deleteAction, &QPushButton::clicked, this, [this] { detach(deleteOrRestore()); });
    connect(_forwardAction, &QPushButton::clicked, this, [this] { forward(); });
    connect(_replyAction, &QPushButton::clicked, this, [this] { reply(); });
    connect(_assistantAction, &QPushButton::clicked, this, [this] { askAssistant(); });
    for (QPushButton* action : { _deleteAction, _forwardAction, _replyAction, _assistantAction }) {
        bottomLayout->addWidget(action, 1);
    }
    column->addWidget(bottom);
}

// Rebuilds the content for the present state: the message if there is one, else the error, else
// the skeleton. The header and attachment pointers are null after the clearing step and set again
// only for a loaded message, which other methods rely on as a test.
void MailDetailPage::_render()
{
    while (QLayoutItem* item = _contentLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Removing the parent takes the old widget out of _content at once, so the
            // findChildren call below does not see it. Its deletion is deferred because this may
            // run inside a click on one of these widgets: the retry button calls load, and load
            // renders.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from the widget in it and would
        // leak.
        delete item;
    }
    // Stopped before the header it drives is dropped. The pointer is null when the animation has
    // finished and deleted itself, and deleting null does nothing.
    delete _headerAnimation.data();
    _header = nullptr;
    _attachments = nullptr;
    // The new header starts unfolded, so the flag, the small title and the divider go back to
    // match it. A stale true here would make setContentCollapsed ignore the next fold.
    _collapsed = false;
    _topTitle->hide();
    _topDivider->hide();
    if (!_detail) {
        // An error is shown only once loading has ended, so a retry brings back the skeleton.
        _contentLayout->addWidget(_error && !_loading ? _buildError() : _buildSkeleton());
        _contentLayout->addStretch(1);
        _refreshBars();
        return;
    }
    const MailMessageDetail& detail = *_detail;
    _header = _buildHeader(detail);
    _contentLayout->addWidget(_header);
    if (!detail.attachments.isEmpty()) {
        _attachments = _buildAttachments();
        _contentLayout->addWidget(_attachments);
    }
    _contentLayout->addWidget(orvuDivider(_content));
    _contentLayout->addWidget(_buildBody(detail), 1);
    _topTitle->setText(subjectOrPlaceholder(detail.subject));
    _refreshBars();
    // The content is built after both bars, so its controls would be reached last; Tab goes through
    // them between the top bar and the bottom bar, in the order they are on screen.
    QWidget* previous = _next;
    for (QWidget* widget : _content->findChildren<QWidget*>()) {
        // Takes the widgets that Tab can reach. One with a focus proxy is passed over because the
        // focus would go to its proxy instead.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()) {
            QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    // Closes the chain: next button, content widgets, delete button. With no focusable content,
    // previous is still the next button and the two bars are joined directly.
    QWidget::setTabOrder(previous, _deleteAction);
}

QWidget* MailDetailPage::_buildBody(const MailMessageDetail& detail)
{
    const QPointer<MailDetailPage> self(this);
    // HTML that is only white space counts as none, so such a message falls back to its plain
    // text.
    if (detail.renderableHtml && !detail.renderableHtml->trimmed().isEmpty()) {
        NativeHtmlMailViewOptions html;
        html.html = *detail.renderableHtml;
        html.baseUrl = AppConfig::mailWebBaseUrl();
        html.plainText = detail.plainText;
        html.urlLauncher = _options.urlLauncher;
        // The HTML view scrolls by itself and reports folding through this callback; the plain
        // text branch reports it from its scroll bar. Both end in setContentCollapsed.
        html.onCollapsed = [self](bool collapsed) {
            if (self) {
                self->setContentCollapsed(collapsed);
            }
        };
        auto* view = new NativeHtmlMailView(std::move(html), _content);
        view->setObjectName(QStringLiteral("mail-detail-html"));
        return view;
    }
    auto* scroll = new QScrollArea(_content);
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(QStringLiteral("mail-detail-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Trimmed only to find out whether there is anything to read; the label shows the text with
    // its original white space.
    const QString text = detail.plainText.trimmed();
    auto* body = new QLabel(text.isEmpty() ? QStringLiteral("这封邮件没有可解析的正文内容。") : detail.plainText);
    body->setObjectName(QStringLiteral("mail-detail-body"));
    // Without this QLabel guesses the format, and a message that contains tags could be rendered
    // as rich text.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setFont(OrvuTheme::of(this).textTheme.bodyLarge.font());
    body->setContentsMargins(0, 4, 0, 20);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the fill on for the widget it is given.
    body->setAutoFillBackground(false);
    // The header folds once the scroll position is past the threshold and unfolds at or below it.
    // Many positions give the same answer, which setContentCollapsed ignores.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this](int value) { setContentCollapsed(value > kCollapseThreshold); });
    return scroll;
}

void MailDetailPage::setContentCollapsed(bool collapsed)
{
    // Scrolling calls this repeatedly, and without the first test each call would restart the
    // animation. The second covers loading and error states, where there is no header to fold.
    if (collapsed == _collapsed || !_header) {
        return;
    }
    _collapsed = collapsed;
    _topTitle->setVisible(collapsed);
    _topDivider->setVisible(collapsed);
    // Deleting a running animation does not emit finished. That matters when the direction changes
    // midway: the handler of an unfinished fold would otherwise hide the header that is now
    // opening.
    delete _headerAnimation.data();
    QWidget* header = _header;
    auto* animation = new QPropertyAnimation(header, "maximumHeight", this);
    _headerAnimation = animation;
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    if (collapsed) {
        // Starts from the height on screen, not the full one, so a fold that begins while the
        // header is still opening does not jump.
        animation->setStartValue(header->height());
        animation->setEndValue(0);
        // Hiding also removes the layout's 12 pixel spacing next to the header, which a maximum
        // height of 0 would leave. The header is the context object, so the handler goes away with
        // it.
        connect(animation, &QPropertyAnimation::finished, header, [header] { header->hide(); });
    } else {
        // The cap is set before the header is shown, or it would appear at full height for a
        // moment before the animation begins.
        header->setMaximumHeight(0);
        header->show();
        animation->setStartValue(0);
        animation->setEndValue(header->sizeHint().height());
        // The cap is lifted at the end because the header can still grow, for instance when the
        // recipient lines are opened.
        connect(
            animation, &QPropertyAnimation::finished, header, [header] { header->setMaximumHeight(QWIDGETSIZE_MAX); });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- the assistant's view of the page ----

std::optional<AssistantCurrentPageContext> MailDetailPage::currentPageContext() const
{
    // Until a message is loaded there is nothing to describe, and the provider in the constructor
    // passes this empty answer on. The limits below bound how much of a long subject or sender is
    // handed over.
    if (!_detail) {
        return std::nullopt;
    }
    return AssistantCurrentPageContext { QStringLiteral("mail_detail"),
        AssistantContextBuilder::limit(_detail->subject, 240), QString::number(_detail->uid),
        AssistantContextBuilder::limit(_detail->sender, 1200) };
}

std::optional<AssistantSelectedMailContext> MailDetailPage::selectedMailContext() const
{
    if (!_detail) {
        return std::nullopt;
    }
    const MailMessageDetail& detail = *_detail;
    AssistantSelectedMailContext mail;
    // Trimming comes before the cut, so leading blank lines do not use up the excerpt's length.
    mail.bodyExcerpt = cutUnits(detail.plainText.trimmed(), kMaxBodyExcerpt);
    for (const MailAttachment& attachment : detail.attachments) {
        // The cap counts attachments taken, not those looked at: entries skipped below for a blank
        // part id or name leave room for later ones.
        if (mail.attachments.size() == kMaxContextAttachments) {
            break;
        }
        const QString partId = attachment.partId.trimmed();
        if (partId.isEmpty() || attachment.name.trimmed().isEmpty()) {
            continue;
        }
        // A size reported as -1 becomes 0, and one above a billion bytes becomes a billion.
        mail.attachments.append({ partId, AssistantContextBuilder::limit(attachment.name, 255),
            std::clamp<qint64>(attachment.size, 0, 1'000'000'000),
            AssistantContextBuilder::limit(attachment.mimeType, 160) });
    }
    // With neither text nor a usable attachment there is nothing to select, so the answer is empty
    // rather than a message of bare header fields.
    if (mail.bodyExcerpt.isEmpty() && mail.attachments.isEmpty()) {
        return std::nullopt;
    }
    const MailSenderParts sender = mailSenderParts(detail.sender);
    mail.senderName = AssistantContextBuilder::limit(sender.name, 160);
    mail.senderEmail = AssistantContextBuilder::limit(sender.address, 254);
    mail.subject = AssistantContextBuilder::limit(detail.subject, 300);
    // A message without a valid date takes the current time from the clock option, so the field is
    // set in either case.
    mail.receivedAt = detail.receivedAt && detail.receivedAt->isValid() ? Instant::fromDateTime(*detail.receivedAt)
                                                                        : _options.clock->now();
    mail.uid = detail.uid;
    mail.folder = mailFolderPath(detail.folder);
    mail.mailboxUidValidity = detail.mailboxUidValidity;
    return mail;
}

QWidget* MailDetailPage::_buildHeader(const MailMessageDetail& detail)
{
    auto* header = new QWidget(_content);
    header->setObjectName(QStringLiteral("mail-detail-header"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    auto* subject = new OrvuText(subjectOrPlaceholder(detail.subject), OrvuTextRole::headlineSmall, header);
    subject->setObjectName(QStringLiteral("mail-detail-subject"));
    titleRow->addWidget(subject, 1);
    if (isExternalSender(detail.sender)) {
        auto* badge = new QLabel(QStringLiteral("外部"), header);
        badge->setObjectName(QStringLiteral("mail-detail-external"));
        // Shared by the first styling and the theme signal. The colours are written into the style
        // sheet as fixed values, so a theme change has to build the text anew.
        const auto tint = [this, badge] {
            const OrvuThemeExtension& theme = orvuTheme(this);
            badge->setStyleSheet(
                QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 2px 6px; }")
                    .arg(OrvuThemeExtension::color(theme.warning).name(),
                        OrvuThemeExtension::color(theme.warningSoft).name()));
        };
        // Called by hand once, as the signal comes only with a later change. The badge is the
        // context of the connection, which therefore ends when a new render deletes it.
        tint();
        // The soft tint differs between light and dark.
        connect(OrvuTheme::instance(), &OrvuTheme::themeChanged, badge, tint);
        titleRow->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);

    auto* senderRow = new QHBoxLayout;
    senderRow->setSpacing(12);
    senderRow->addWidget(
        new MailSenderAvatar(detail.sender, 44, _options.avatarService.get(), header), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    const MailSenderParts parts = mailSenderParts(detail.sender);
    // When no name can be split off, the raw sender text is shown instead of an empty line.
    auto* name = new OrvuText(parts.name.isEmpty() ? detail.sender : parts.name, OrvuTextRole::titleMedium, header);
    name->setObjectName(QStringLiteral("mail-detail-sender"));
    lines->addWidget(name);
    const QString sentTo = QStringLiteral("发给 ") + detail.recipients;
    auto* disclosure = new RowButton(header);
    disclosure->setObjectName(QStringLiteral("mail-detail-recipients"));
    disclosure->setAccessibleName(sentTo);
    disclosure->setToolTip(sentTo);
    disclosure->setProperty("orvuVariant", QStringLiteral("text"));
    disclosure->setCursor(Qt::PointingHandCursor);
    disclosure->setStyleSheet(QStringLiteral("padding: 0;"));
    disclosure->row()->setContentsMargins(0, 2, 0, 2);
    disclosure->row()->setSpacing(2);
    auto* sentToText = new OrvuText(sentTo, OrvuTextRole::labelLarge, disclosure);
    sentToText->setObjectName(QStringLiteral("mail-detail-recipients-text"));
    sentToText->setMaxLines(1);
    sentToText->setColor(tokenColor(&OrvuThemeExtension::brand));
    sentToText->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The open state is a member of the page, not of this header, so the choice survives a rebuild
    // and the first glyph has to be picked from it.
    auto* chevron = new OrvuIconView(_recipientsOpen ? 0xE5CE : 0xE5CF, 18, disclosure); // expand_less/more
    chevron->setObjectName(QStringLiteral("mail-detail-recipients-chevron"));
    chevron->setColor(tokenColor(&OrvuThemeExtension::brand));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    disclosure->row()->addWidget(sentToText, 1, Qt::AlignVCenter);
    disclosure->row()->addWidget(chevron, 0, Qt::AlignVCenter);
    lines->addWidget(disclosure, 0, Qt::AlignLeft);
    auto* details = new QWidget(header);
    details->setObjectName(QStringLiteral("mail-detail-recipient-lines"));
    auto* detailLines = new QVBoxLayout(details);
    detailLines->setContentsMargins(0, 4, 0, 0);
    detailLines->setSpacing(2);
    auto line = [&](const QString& label, const QString& value) {
        auto* text = new OrvuText(label + QStringLiteral("：") + value, OrvuTextRole::bodySmall, details);
        text->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
        detailLines->addWidget(text);
    };
    line(QStringLiteral("发件人"), detail.sender);
    line(QStringLiteral("收件人"), detail.recipients);
    if (detail.cc && !detail.cc->trimmed().isEmpty()) {
        line(QStringLiteral("抄送"), *detail.cc);
    }
    line(QStringLiteral("时间"), _formatTime(detail.receivedAt));
    details->setVisible(_recipientsOpen);
    // The details widget is the context object: once this header is deleted, the handler that uses
    // it and the chevron is disconnected as well.
    connect(disclosure, &QPushButton::clicked, details, [this, details, chevron] {
        _recipientsOpen = !_recipientsOpen;
        details->setVisible(_recipientsOpen);
        chevron->setGlyph(_recipientsOpen ? 0xE5CE : 0xE5CF);
    });
    lines->addWidget(details);
    senderRow->addLayout(lines, 1);
    auto* weekday = new OrvuText(weekdayLabel(detail.receivedAt), OrvuTextRole::labelMedium, header);
    weekday->setObjectName(QStringLiteral("mail-detail-weekday"));
    weekday->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    senderRow->addWidget(weekday, 0, Qt::AlignTop);
    column->addLayout(senderRow);
    return header;
}

QWidget* MailDetailPage::_buildAttachments()
{
    auto* row = new QScrollArea(_content);
    leaveTabStopsToContent(row);
    row->setObjectName(QStringLiteral("mail-detail-attachments"));
    // A chip's fixed height of 52 plus 12 to spare, 64 pixels in all.
    row->setFixedHeight(52 + 12);
    row->setFrameShape(QFrame::NoFrame);
    row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->setWidgetResizable(true);
    row->viewport()->setAutoFillBackground(false);
    // Set before the next call because _fillAttachments finds its scroll area through this member,
    // not through a parameter.
    _attachments = row;
    _fillAttachments();
    return row;
}

// Builds the strip anew from the message and the set of running downloads. It is called at the
// start and at the end of a download, so the spinner and the disabled state follow _downloading
// without being tracked per chip.
void MailDetailPage::_fillAttachments()
{
    // Null when the present content has no attachment row, for example if the page shows an error
    // by the time a download ends; then there is nothing to fill.
    auto* row = qobject_cast<QScrollArea*>(_attachments);
    if (!row || !_detail) {
        return;
    }
    const MailMessageDetail& detail = *_detail;
    auto* strip = new QWidget;
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const MailAttachment& attachment : detail.attachments) {
        // Lower case for the comparison only, so "SCAN.PDF" gets the PDF glyph while the chip
        // shows the name as it was sent.
        const QString lower = attachment.name.toLower();
        char32_t glyph = 0xE226; // attach_file
        if (lower.endsWith(QStringLiteral(".pdf"))) {
            glyph = 0xE415; // picture_as_pdf
        } else if (lower.endsWith(QStringLiteral(".jpg")) || lower.endsWith(QStringLiteral(".jpeg"))
            || lower.endsWith(QStringLiteral(".png")) || lower.endsWith(QStringLiteral(".gif"))
            || lower.endsWith(QStringLiteral(".webp"))) {
            glyph = 0xE3F4; // image
        }
        const bool downloading = _downloading.contains(attachment.partId);
        auto* chip = new RowButton(strip);
        chip->setObjectName(QStringLiteral("mail-detail-attachment-") + attachment.partId);
        chip->setProperty("orvuVariant", QStringLiteral("outlined"));
        chip->setAccessibleName(attachment.name);
        chip->setToolTip(attachment.name);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("padding: 0;"));
        // The strip scrolls sideways: a chip keeps the width its name asks for (up to the maximum).
        chip->setKeepsWidth(true);
        chip->setMaximumWidth(220);
        chip->setFixedHeight(52);
        // Keeps a second click from starting the same part again; downloadAndOpen makes the same
        // test for calls that do not come from a chip.
        chip->setEnabled(!downloading);
        chip->row()->setContentsMargins(12, 0, 12, 0);
        auto* kind = new OrvuIconView(glyph, 20, chip);
        kind->setObjectName(QStringLiteral("mail-detail-attachment-kind"));
        kind->setColor(tokenColor(&OrvuThemeExtension::brand));
        auto* name = new OrvuText(attachment.name, OrvuTextRole::labelLarge, chip);
        name->setObjectName(QStringLiteral("mail-detail-attachment-name"));
        name->setMaxLines(1);
        name->setColor(tokenColor(&OrvuThemeExtension::brand));
        chip->row()->addWidget(kind, 0, Qt::AlignVCenter);
        chip->row()->addWidget(name, 1, Qt::AlignVCenter);
        if (downloading) {
            auto* spinner = new OrvuProgressRing(18, 2, chip);
            spinner->setObjectName(QStringLiteral("mail-detail-attachment-spinner"));
            chip->row()->addWidget(spinner, 0, Qt::AlignVCenter);
        } else {
            auto* download = new OrvuIconView(0xE2C4, 18, chip); // file_download
            download->setObjectName(QStringLiteral("mail-detail-attachment-download"));
            download->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
            chip->row()->addWidget(download, 0, Qt::AlignVCenter);
        }
        // Runs after the last part has been added, so the spinner or download icon is covered too
        // and a click anywhere on the chip reaches the button.
        for (QWidget* part : chip->findChildren<QWidget*>()) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        }

        // The attachment is captured by copy: the loop's reference would not be valid by the time
        // of the click, when the message it belongs to may have been replaced.
        connect(chip, &QPushButton::clicked, this, [this, attachment] { detach(downloadAndOpen(attachment)); });
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    // The old strip (and the chip that was clicked) goes once its click has returned.
    if (QWidget* old = row->takeWidget()) {
        // takeWidget has given the strip back to us. Left in place, it would be deleted by
        // setWidget on the spot, in the middle of the click that led here.
        old->hide();
        old->deleteLater();
    }
    row->setWidget(strip);
    // Comes after setWidget for the same reason as in _buildBody: the call turns the fill on.
    strip->setAutoFillBackground(false);
}

QWidget* MailDetailPage::_buildSkeleton()
{
    auto* skeleton = new QWidget(_content);
    skeleton->setObjectName(QStringLiteral("mail-detail-skeleton"));
    auto* column = new QVBoxLayout(skeleton);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // What the mailbox list already knows is shown at once: subject and sender come from the
    // summary, and only the unknown text is drawn as bars.
    QString title = QStringLiteral("邮件");
    if (_options.summary && !_options.summary->subject.trimmed().isEmpty()) {
        title = _options.summary->subject.trimmed();
    }
    column->addWidget(new OrvuText(title, OrvuTextRole::headlineSmall, skeleton));
    auto* senderRow = new QHBoxLayout;
    senderRow->addWidget(new SkeletonBar(1.0, 44, skeleton));
    // A fixed width equal to the height, with corners rounded by half of it, turns this bar into a
    // circle where the 44 pixel avatar will be.
    senderRow->itemAt(0)->widget()->setFixedWidth(44);
    auto* sender
        = new OrvuText(_options.summary ? _options.summary->sender : QString(), OrvuTextRole::titleSmall, skeleton);
    sender->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    senderRow->addWidget(sender, 1);
    column->addLayout(senderRow);
    for (const double share : { 0.94, 0.82, 0.94, 0.82, 0.58 }) {
        column->addWidget(new SkeletonBar(share, 12, skeleton));
    }
    return skeleton;
}

QWidget* MailDetailPage::_buildError()
{
    auto* retry = new QPushButton(QStringLiteral("重试"));
    retry->setObjectName(QStringLiteral("mail-detail-retry"));
    connect(retry, &QPushButton::clicked, this, [this] { detach(load()); });
    auto* state = new OrvuEmptyState(QStringLiteral("邮件暂时无法读取"), _error.value_or(QString()), retry, _content);
    state->setObjectName(QStringLiteral("mail-detail-error"));
    return state;
}

void MailDetailPage::_refreshBars()
{
    // A running delete or restore disables all four actions, not just its own button, so no reply
    // or forward starts from a message that is about to move.
    const bool ready = _detail.has_value() && !_busy;
    const bool trash = _detail && _detail->folder == MailFolder::trash;
    // Busy is tested first, so the dots win over either verb. In the trash the same button
    // restores.
    _deleteAction->setText(_busy ? QStringLiteral("…") : trash ? QStringLiteral("恢复") : QStringLiteral("删除"));
    _deleteAction->setToolTip(trash ? QStringLiteral("恢复") : QStringLiteral("删除"));
    // Taken from the tooltip, which keeps naming the action while the visible text is only "…".
    _deleteAction->setAccessibleName(_deleteAction->toolTip());
    for (QPushButton* action : { _deleteAction, _forwardAction, _replyAction, _assistantAction }) {
        action->setEnabled(ready);
    }
}

// ---- loading ----

QCoro::Task<> MailDetailPage::load()
{
    // Both are needed: the loader fetches the message, and the summary is what the result is
    // checked against.
    if (!_options.loader || !_options.summary) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    // Numbers the loads so that only the newest one counts. If load 2 starts while load 1 is
    // waiting, load 1 resumes with 1 against a member of 2 and drops its result.
    const int generation = ++_generation;
    // A copy in the coroutine's own frame, since _options may be gone when the loader returns.
    const MailMessageSummary summary = *_options.summary;
    _loading = true;
    _error.reset();
    _render();
    std::optional<QString> failure;
    std::optional<MailMessageDetail> loaded;
    try {
        auto loading = _options.loader();
        MailMessageDetail detail = co_await std::move(loading);
        // A uid identifies a message only within one folder and one UIDVALIDITY, so all three are
        // compared. For uid 7 in the same folder, a changed validity can mean a different message.
        // A summary without a validity leaves that part out.
        const bool same = detail.uid == summary.uid && detail.folder == summary.folder
            && (!summary.mailboxUidValidity || detail.mailboxUidValidity == summary.mailboxUidValidity);
        if (same) {
            loaded = std::move(detail);
        } else {
            failure = kStaleReference;
        }
    } catch (const OrvuError& error) {
        // The text of an OrvuError goes to the user as it is; other exceptions are logged and
        // replaced by a general sentence.
        failure = error.message();
    } catch (const std::exception& error) {
        qCWarning(lcMail) << "the message could not be read:" << error.what();
        failure = QStringLiteral("邮箱加载失败，请稍后重试。");
    }
    // The token is tested first, because reading _generation on a destroyed page would be
    // undefined.
    if (!alive || generation != _generation) {
        co_return;
    }
    _loading = false;
    if (loaded) {
        _detail = std::move(loaded);
        QPointer<MailDetailPage> self(this);
        // Queued so that it runs after the _render call below has built the attachment row, and
        // after this coroutine has returned.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) {
                    self->_handleInitialAttachment();
                }
            },
            Qt::QueuedConnection);
    } else {
        _error = failure;
    }
    _render();
}

// ---- attachments ----

void MailDetailPage::_handleInitialAttachment()
{
    // Called after each show and after a load, in either order. The flag is set further down, once
    // there is a message and a part id, so a call that comes too early does not use up the one
    // attempt.
    if (_initialAttachmentHandled || !_detail) {
        return;
    }
    const QString partId = _options.initialAttachmentPartId.trimmed();
    if (partId.isEmpty()) {
        return;
    }
    // Set before the search, so a failed match warns once instead of on every show.
    _initialAttachmentHandled = true;
    const QString name = _options.initialAttachmentName.trimmed();
    QList<MailAttachment> matches;
    for (const MailAttachment& attachment : _detail->attachments) {
        // The part id must match; the name is compared only if one was given.
        if (attachment.partId.trimmed() == partId && (name.isEmpty() || attachment.name.trimmed() == name)) {
            matches.append(attachment);
        }
    }
    // No match and several matches are treated alike: rather than open a file that may be the
    // wrong one, the page asks the user to open the message again.
    if (matches.size() != 1) {
        OrvuToast::show(this, kAttachmentChanged, OrvuToastKind::warning);
        return;
    }
    detach(downloadAndOpen(matches.front()));
}

QCoro::Task<> MailDetailPage::downloadAndOpen(MailAttachment attachment)
{
    // The part id is the key of a running download, so two different attachments can be fetched
    // side by side while the same one is not fetched twice.
    if (!_detail || _downloading.contains(attachment.partId)) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    QPointer<MailDetailPage> self(this);
    // This and the next copies keep the message, services and credentials usable through every
    // suspension, even if the page is destroyed on the way. After that, members are read only
    // behind a check of the token.
    const MailMessageDetail detail = *_detail;
    std::shared_ptr<MailService> service = _options.mailService;
    std::shared_ptr<NativeActions> actions = _options.nativeActions;
    const MailAccessCredentials credentials = _options.credentials;
    // Entered before the strip is filled, as the spinner is drawn from this set.
    _downloading.insert(attachment.partId);
    _fillAttachments();
    std::optional<QString> failure;
    try {
        const QString folder = actions->getMailAttachmentCacheDirectory();
        // The cache name is built from the account, folder, message and part together, so equally
        // named attachments of different messages are told apart and a later click can find the
        // file again.
        const QString path = folder + u'/'
            + NativeActions::mailAttachmentCacheFileName(credentials.email, mailFolderPath(detail.folder),
                detail.mailboxUidValidity, detail.messageId, detail.uid, attachment.name, attachment.partId);
        auto checking = IoMailAttachmentStore::exists(path);
        const bool cached = co_await std::move(checking);
        // Decides whether to go on at all: if the user has left while the cache was being checked,
        // nothing is downloaded. The token comes first because _isCurrentRoute reads the page.
        bool open = alive && _isCurrentRoute();
        if (!cached && open) {
            auto downloading = service->downloadAttachment(
                credentials, detail.mailboxUidValidity, detail.folder, attachment.partId, detail.uid);
            const QByteArray bytes = co_await std::move(downloading);
            // The bytes are stored even if the page was left during the download, so the next
            // attempt finds them in the cache.
            auto publishing = IoMailAttachmentStore::publish(bytes, path);
            co_await std::move(publishing);
            // Asked again after the two suspensions, because a file should not open over another
            // page.
            open = alive && _isCurrentRoute();
        }
        if (open) {
            QString type = attachment.mimeType.section(u';', 0, 0).trimmed();
            actions->openFile(type.isEmpty() ? QStringLiteral("*/*") : type, path);
        }
    } catch (const OrvuError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        qCWarning(lcMail) << "attachment download failed:" << error.what();
        failure = QStringLiteral("邮箱加载失败，请稍后重试。");
    }
    if (!alive) {
        co_return;
    }
    // Reached after success, failure and a skipped opening alike, so the chip does not stay
    // disabled. The toast below depends on the route, but this reset must not.
    _downloading.remove(attachment.partId);
    _fillAttachments();
    if (failure && _isCurrentRoute()) {
        OrvuToast::show(self, QStringLiteral("下载失败：") + *failure, OrvuToastKind::danger);
    }
}

// ---- actions ----

QCoro::Task<> MailDetailPage::deleteOrRestore()
{
    // Busy is set only after the confirmation, so this test stops a second run during the server
    // call; the one after the dialog covers a run that began while the question was open.
    if (_busy || !_detail) {
        co_return;
    }
    OrvuNavigator* navigator = OrvuNavigator::of(this);
    if (!navigator) {
        co_return;
    }
    const LivenessToken alive = _alive.token();
    QPointer<MailDetailPage> self(this);
    // The question and the server call both use this copy, so the message that was confirmed is
    // the one acted on.
    const MailMessageDetail detail = *_detail;
    // The folder decides the direction: a message in the trash is restored, one elsewhere is
    // deleted.
    const bool restore = detail.folder == MailFolder::trash;
    const QString verb = restore ? QStringLiteral("恢复") : QStringLiteral("删除");
    const QString subject
        = detail.subject.trimmed().isEmpty() ? QStringLiteral("无主题邮件") : detail.subject.trimmed();
    OrvuAdaptiveModalRequest request;
    request.title = verb + QStringLiteral("邮件");
    request.maxWidth = 420;
    request.maxHeight = 240;
    request.contentKey = QStringLiteral("mail-detail-confirm-dialog");
    // The builder captures the two strings by value because it runs later than the statements here
    // and must not refer to the page, which may be gone.
    request.builder = [verb, subject](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(12);
        column->addWidget(new OrvuText(verb + QStringLiteral("邮件"), OrvuTextRole::titleLarge, content));
        auto* question = new OrvuText(
            verb + QStringLiteral("“") + subject + QStringLiteral("”？"), OrvuTextRole::bodyMedium, content);
        question->setObjectName(QStringLiteral("mail-detail-confirm-text"));
        column->addWidget(question);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* cancel = barButton(QStringLiteral("取消"), QStringLiteral("mail-detail-confirm-cancel"), content);
        auto* confirm = new QPushButton(verb, content);
        confirm->setObjectName(QStringLiteral("mail-detail-confirm"));
        actions->addWidget(cancel);
        actions->addWidget(confirm);
        column->addLayout(actions);
        QObject::connect(cancel, &QPushButton::clicked, content, [content] {
            // The popped value is what the awaited modal returns below. The navigator is looked up
            // at the click, starting from the dialog's own content.
            if (OrvuNavigator* nav = OrvuNavigator::of(content)) {
                nav->pop(false);
            }
        });
        QObject::connect(confirm, &QPushButton::clicked, content, [content] {
            if (OrvuNavigator* nav = OrvuNavigator::of(content)) {
                nav->pop(true);
            }
        });
        return content;
    };
    auto* route = new OrvuModalRoute(OrvuAdaptiveModalPresentation::dialog, request, navigator);
    auto asked = navigator->pushModal(route);
    const QVariant answer = co_await std::move(asked);
    // A dialog closed without an answer gives an empty QVariant, which reads as false and counts
    // as a cancel. The other tests are repeated because the page may have been destroyed, covered
    // or made busy while the dialog was open.
    if (!alive || !answer.toBool() || !_isCurrentRoute() || _busy) {
        co_return;
    }
    // Shows the dots and disables the actions before the first server call suspends.
    _busy = true;
    _refreshBars();
    std::shared_ptr<MailService> service = _options.mailService;
    const MailAccessCredentials credentials = _options.credentials;
    std::optional<QString> failure;
    try {
        // Restoring takes the account's address and no source folder; deleting needs the folder
        // the message is in. Both take a list of uids, here with one entry.
        if (restore) {
            auto restoring
                = service->restoreMessages(credentials, detail.mailboxUidValidity, { detail.uid }, credentials.email);
            co_await std::move(restoring);
        } else {
            auto deleting
                = service->deleteMessages(credentials, detail.mailboxUidValidity, detail.folder, { detail.uid });
            co_await std::move(deleting);
        }
    } catch (const OrvuError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        // Not one of the service's own errors: said as a failure, never left busy.
        qCWarning(lcMail) << "a delete or restore failed:" << error.what();
        failure = QStringLiteral("邮箱加载失败，请稍后重试。");
    }
    if (!alive) {
        co_return;
    }
    // Cleared before the outcome is looked at, so the actions can be used again after a failure
    // too.
    _busy = false;
    _refreshBars();
    if (failure) {
        if (_isCurrentRoute()) {
            OrvuToast::show(self, verb + QStringLiteral("失败：") + *failure, OrvuToastKind::danger);
        }
        co_return;
    }
    // The mailbox is refreshed before this page closes, and both happen only while it is on top;
    // otherwise the user is somewhere else and is left there.
    if (_isCurrentRoute()) {
        if (_options.refresh) {
            _options.refresh();
        }
        _close();
    }
}

void MailDetailPage::reply()
{
    if (_busy || !_detail) {
        return;
    }
    // A caller that supplies its own way to reply takes over completely, and no compose page is
    // made here.
    if (_options.openReply) {
        _options.openReply(*_detail);
        return;
    }
    ComposeMailPageOptions options;
    options.mailService = _options.mailService;
    options.credentials = _options.credentials;
    // The whole message is handed over, so the compose page has what it needs to quote it.
    // ownsMailService keeps its default of false because this page still uses the service.
    options.replyTo = _detail;
    options.avatarService = _options.avatarService;
    detach(pushPage(this, new ComposeMailPage(std::move(options))));
}

void MailDetailPage::forward()
{
    if (_busy || !_detail) {
        return;
    }
    const MailMessageDetail& detail = *_detail;
    ComposeMailPageOptions options;
    options.mailService = _options.mailService;
    options.credentials = _options.credentials;
    options.avatarService = _options.avatarService;
    options.initialSubject = forwardSubject(detail.subject);
    // A forward carries the message as typed text instead of setting replyTo. The two leading line
    // breaks leave room to write above the quoted part, and the time is formatted the same way as
    // in the header.
    options.initialBody = QStringLiteral("\n\n---------- 转发的邮件 ----------\n发件人：") + detail.sender
        + QStringLiteral("\n收件人：") + detail.recipients + QStringLiteral("\n时间：") + _formatTime(detail.receivedAt)
        + QStringLiteral("\n主题：") + detail.subject + QStringLiteral("\n\n") + detail.plainText;
    detach(pushPage(this, new ComposeMailPage(std::move(options))));
}

void MailDetailPage::askAssistant()
{
    // The assistant reads the open message through the selected-mail provider.
    const AssistantOpener opener = AssistantContextScope::maybeOpenAssistantOf(this);
    // There may be no assistant around this page, and without a loaded message it would have
    // nothing to read; both cases end in the same warning.
    if (!_detail || !opener) {
        OrvuToast::show(this, QStringLiteral("Mirel当前不可用。"), OrvuToastKind::warning);
        return;
    }
    detach(opener());
}

void MailDetailPage::_close()
{
    if (OrvuNavigator* navigator = OrvuNavigator::of(this)) {
        // Names this page instead of popping whatever is on top. Outside a navigator the call is
        // skipped and the page stays.
        navigator->popRoute(this);
    }
}

} // namespace orvu
