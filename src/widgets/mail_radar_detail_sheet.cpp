/*
 * Builds the detail sheet of one mail radar item and runs the work its buttons start. Opening
 * first marks the item as opened, then builds body and footer around a shared context that holds
 * the item, the callbacks and guarded pointers to the controller, the page below and the sheet.
 * Inline images and attachments are filled in later by coroutines. Any of these objects can vanish
 * during a wait, so the work checks them again afterwards, and it reports problems on the page
 * below because the sheet may be closed. A set of keys kept on that page disables save buttons
 * while their file is being saved.
 */
#include "widgets/mail_radar_detail_sheet.h"

#include "core/detach.h"
#include "core/exceptions.h"
#include "models/timetable/campus_time.h"
#include "platform/file_dialogs.h"
#include "services/mail_radar/mail_radar_attachment_processor.h"
#include "services/mail_radar/mail_radar_logging.h"
#include "services/session/native_actions.h"
#include "state/mail_radar/mail_radar_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_capped_scroll_area.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_notice_messenger.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"
#include "widgets/orvu_tooltip.h"
#include "widgets/orvu_wrap_layout.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoroFuture>

#include <chrono>
#include <optional>

namespace orvu {

namespace {

using namespace std::chrono_literals;

constexpr char32_t kMailGlyph = 0xE0BE; // email
constexpr int kSheetWidth = 760;
constexpr int kSheetHeight = 760;
constexpr int kImageMaxHeight = 440;
// Decoded frames are held to this many pixels and the decoder to this many MiB; larger pictures
// are drawn at most this wide or high, scaled while decoding.
constexpr qint64 kMaxImagePixels = 32'000'000;
constexpr int kDecoderAllocationLimitMb = 128;
constexpr int kMaxDisplayedSide = 1760;
constexpr auto kSnackDuration = 4000ms;

// A subject of nothing but spaces counts as missing; any other is returned untrimmed.
QString subjectOrPlaceholder(const QString& subject)
{
    return subject.trimmed().isEmpty() ? QStringLiteral("无主题邮件") : subject;
}

QString toolNameLabel(const QString& name)
{
    if (name == QLatin1String("official_directory")) {
        return QStringLiteral("政教信息");
    }
    if (name == QLatin1String("approved_memory")) {
        return QStringLiteral("已批准记忆");
    }
    // A name not listed here is shown as it came, so an added tool still appears in the record.
    // toolStatusLabel treats statuses the same way.
    return name;
}

QString toolStatusLabel(const QString& status)
{
    if (status == QLatin1String("used")) {
        return QStringLiteral("已使用");
    }
    if (status == QLatin1String("empty")) {
        return QStringLiteral("无匹配");
    }
    if (status == QLatin1String("unavailable")) {
        return QStringLiteral("暂不可用");
    }
    return status;
}

// Month, day, hour and minute in campus time, each padded to two digits: 7 March, 9:05 becomes
// "03-07 09:05".
QString receivedLabel(const MailRadarItem& item)
{
    const CampusDateTime campus = toOrvuCampusClock(item.receivedAt.instant);
    return QStringLiteral("%1-%2 %3:%4")
        .arg(campus.month(), 2, 10, QLatin1Char('0'))
        .arg(campus.day(), 2, 10, QLatin1Char('0'))
        .arg(campus.hour(), 2, 10, QLatin1Char('0'))
        .arg(campus.minute(), 2, 10, QLatin1Char('0'));
}

// Web addresses the sheet hands to the browser: http(s), a host, no user name or password.
bool isAcceptableWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        && !url.host().isEmpty() && url.userInfo().isEmpty();
}

// The modal kit sizes its surface when it opens; content that grows later asks it to measure again.
void remeasureModal(QWidget* content)
{
    for (QWidget* w = content; w; w = w->parentWidget()) {
        if (auto* route = qobject_cast<OrvuModalRoute*>(w)) {
            // The size is unchanged; the event is there only to run the route's resize handling.
            // sendEvent delivers before it returns, so an event on the stack is enough. Content
            // outside a modal route is left alone.
            QResizeEvent event(route->size(), route->size());
            QCoreApplication::sendEvent(route, &event);
            return;
        }
    }
}

// One inline image on white with rounded corners, scaled to fit the width, at most 440 high.
class InlineImageView : public QWidget {
public:
    InlineImageView(QImage image, QWidget* parent)
        : QWidget(parent)
        , _image(std::move(image))
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Layouts ask heightForWidth only when the size policy carries this flag; without it the
        // picture would not get a height that follows its width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return _fitted(width).height(); }
    // 760 less the body's margins of 24 on each side, that is 712, the widest the picture gets in
    // a full-size sheet.
    [[nodiscard]] QSize sizeHint() const override { return _fitted(kSheetWidth - 48); }
    [[nodiscard]] const QImage& image() const { return _image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QSize fitted = _fitted(width());
        // A picture narrower than the widget is centred across it and starts at the top.
        const QRect target((width() - fitted.width()) / 2, 0, fitted.width(), fitted.height());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(target), 8, 8);
        painter.setClipPath(clip);
        // Gives pictures with transparent parts a white ground instead of the theme's colour.
        painter.fillRect(target, Qt::white);
        painter.drawImage(target, _image);
    }

private:
    // Never enlarges: the box is capped by the picture's own size. A 1600 by 1200 picture at width
    // 712 gets a box of 712 by 440 and becomes 586 by 440, while one of 100 by 50 stays as it is.
    [[nodiscard]] QSize _fitted(int width) const
    {
        if (_image.isNull() || width <= 0) {
            return {};
        }
        return _image.size().scaled(
            std::min(width, _image.width()), std::min(kImageMaxHeight, _image.height()), Qt::KeepAspectRatio);
    }

    QImage _image;
};

// Runs on a worker thread: reads the picture only when its header promises a sane size.
QImage decodeInlineImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    // Only the bytes are at hand, with no file name to judge the format by.
    reader.setDecideFormatFromContent(true);
    // Applies the orientation stored in the picture. The size limits below are the same for both
    // sides, so a quarter turn does not break them.
    reader.setAutoTransform(true);
    // A second guard behind the pixel count, for headers that lie.
    QImageReader::setAllocationLimit(kDecoderAllocationLimitMb);
    // Read from the header without decoding the pixels. A format that cannot tell its size up
    // front is refused.
    const QSize size = reader.size();
    // The product is taken in 64 bits, since 60000 by 60000 would overflow an int. 8000 by 4000 is
    // exactly the limit and still passes.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * qint64(size.height()) > kMaxImagePixels) {
        qCInfo(lcMailRadar) << "an inline image was not decoded, size" << size;
        return {};
    }
    if (size.width() > kMaxDisplayedSide || size.height() > kMaxDisplayedSide) {
        // Scaling as part of the read avoids keeping a full-size picture: 4000 by 3000 comes out
        // as 1760 by 1320.
        reader.setScaledSize(size.scaled(kMaxDisplayedSide, kMaxDisplayedSide, Qt::KeepAspectRatio));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        qCInfo(lcMailRadar) << "an inline image could not be decoded:" << reader.errorString();
        return {};
    }
    return image;
}

// What the sheet and the work it starts share; outlives the sheet while saves or replies run.
struct DetailContext {
    // May be destroyed while a task waits, so tasks test it before they use it.
    QPointer<MailRadarController> controller;
    // A copy taken when the sheet opens; later changes in the controller do not show here.
    MailRadarItem item;
    QList<MailRadarItem> related;
    MailRadarOpenMessage onOpenMessage;
    MailRadarReply onReply;
    // The page the sheet lies over. Messages, file dialogs and the saving set hang on it, so they
    // still work after the sheet is closed.
    QPointer<QWidget> view;
    // Set by buildSheet and null again once the frame is deleted.
    QPointer<QWidget> sheet;
    std::shared_ptr<const NativeActions> nativeActions;
    std::shared_ptr<FileDialogs> fileDialogs;

    [[nodiscard]] bool viewShown() const { return !view.isNull(); }
    // Looked up on each call, because the set belongs to the view and goes with it; null means
    // there is no view any more.
    [[nodiscard]] MailRadarSavingSet* savingSet() const { return view ? MailRadarSavingSet::of(view) : nullptr; }
    void snack(const QString& text) const
    {
        // Without the view the message is dropped silently.
        if (view) {
            OrvuMessenger::of(view).showSnackBar({ OrvuSnackContent::plain(text), kSnackDuration });
        }
    }
    void closeSheet() const
    {
        if (sheet) {
            closeEnclosingModalRoute(sheet);
        }
    }
};
using Context = std::shared_ptr<DetailContext>;

// Button labels from mail keep their "&": Qt would read it as a shortcut mark.
QString literalLabel(const QString& text)
{
    // "Q&A" becomes "Q&&A", which the button draws as "Q&A".
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

QPushButton* button(const QString& text, const QString& key, const char* variant, QWidget* parent)
{
    auto* pushButton = new QPushButton(text, parent);
    pushButton->setObjectName(key);
    // A null variant leaves the property unset, which gives the button its default look.
    if (variant) {
        pushButton->setProperty("orvuVariant", QString::fromLatin1(variant));
    }
    pushButton->setMinimumHeight(36);
    return pushButton;
}

// Keeps a save button disabled while its key is in the view's saving set.
void followSavingSet(const Context& context, QPushButton* pushButton, const QString& key)
{
    MailRadarSavingSet* saving = context->savingSet();
    if (!saving) {
        return;
    }
    // Covers a sheet opened again while an earlier save of the same file is still running.
    pushButton->setEnabled(!saving->contains(key));
    // The button is the connection's context, so the connection ends with it. The set is the
    // sender and therefore exists whenever the lambda runs.
    QObject::connect(saving, &MailRadarSavingSet::changed, pushButton,
        [saving, pushButton, key] { pushButton->setEnabled(!saving->contains(key)); });
}

QLabel* selectableText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The text comes from mail and its analysis: as plain text any markup in it is shown literally
    // and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(OrvuTheme::of(parent).textTheme.bodyMedium.font());
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

OrvuText* heading(const QString& text, QWidget* parent)
{
    auto* title = new OrvuText(text, OrvuTextRole::titleSmall, parent);
    title->setWeight(600);
    return title;
}

// A heading, 8 pixels, the text selectable; 16 pixels below.
QWidget* detailBlock(const QString& title, const QString& text, QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("mail-radar-detail-block"));
    block->setAccessibleName(title);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(heading(title, block));
    column->addSpacing(8);
    column->addWidget(selectableText(text, block));
    return block;
}

// ---- work started from the sheet ----

QCoro::Task<> saveAttachment(Context context, QByteArray bytes, QString fileName, std::optional<QString> savingKey)
{
    // For item "m1" and file "a.png" the key is "m1:a.png". A caller that passes a key of its own
    // has already put it in the set and removes it itself.
    const QString key = savingKey.value_or(context->item.key + u':' + fileName);
    const bool ownsKey = !savingKey;
    if (ownsKey) {
        MailRadarSavingSet* saving = context->savingSet();
        // A second request for the same file ends here while the first is still under way.
        if (!saving || !saving->insert(key)) {
            co_return;
        }
    }
    try {
        FileSaveRequest request;
        request.dialogTitle = QStringLiteral("保存邮件附件");
        // The name comes from the mail, so it is cleaned before it is proposed as a file name.
        request.fileName = NativeActions::safeAttachmentFileName(fileName);
        request.bytes = std::move(bytes);
        QWidget* parent = context->view;
        auto saving = context->fileDialogs->saveFile(parent, std::move(request));
        const std::optional<QString> written = co_await std::move(saving);
        Q_UNUSED(written); // a cancelled dialog says nothing
    } catch (const std::exception& error) {
        // Failures end here with a log line and a message, so the key is still released below.
        qCWarning(lcMailRadar) << "a mail attachment could not be saved:" << error.what();
        context->snack(QStringLiteral("附件保存失败，请稍后重试。"));
    }
    if (ownsKey) {
        // Fetched anew, because the view and its set may have gone while the dialog was open.
        if (MailRadarSavingSet* saving = context->savingSet()) {
            saving->remove(key);
        }
    }
}

QCoro::Task<> downloadAndSaveAttachment(Context context, MailAttachment attachment)
{
    // Uses the part id and not the name, so two attachments with the same name are saved
    // independently. The button's key is composed the same way.
    const QString key = context->item.key + u':' + attachment.partId;
    MailRadarSavingSet* saving = context->savingSet();
    if (!saving || !saving->insert(key) || !context->controller) {
        co_return;
    }
    // Stays empty when the download fails, which keeps a failure apart from a file of zero bytes.
    std::optional<QByteArray> bytes;
    try {
        auto downloading = context->controller->downloadAttachment(context->item, attachment);
        bytes = co_await std::move(downloading);
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "a mail attachment could not be downloaded:" << error.what();
        context->snack(QStringLiteral("附件保存失败，请稍后重试。"));
    }
    if (bytes) {
        // Passing the key tells saveAttachment to leave the set alone, so the button stays
        // disabled from the start of the download until the file dialog is done.
        auto savingFile = saveAttachment(context, std::move(*bytes), attachment.name, key);
        co_await std::move(savingFile);
    }
    // Reached after a success and after a failure alike; otherwise the button would stay disabled.
    if (MailRadarSavingSet* still = context->savingSet()) {
        still->remove(key);
    }
}

// A small dialog above the sheet with two answers; none when dismissed.
QCoro::Task<bool> askToOpenLink(QWidget* context, QString host)
{
    OrvuNavigator* navigator = OrvuNavigator::of(context);
    if (!navigator) {
        // Without a navigator nobody can be asked, and that counts as a refusal.
        co_return false;
    }
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("即将打开外部链接");
    request.maxWidth = 440;
    request.maxHeight = 320;
    request.contentKey = QStringLiteral("mail-radar-link-confirm");
    request.builder = [host](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(12);
        column->addWidget(new OrvuText(QStringLiteral("即将打开外部链接"), OrvuTextRole::titleLarge, content));
        auto* text = new OrvuText(QStringLiteral("将离开掌上 ORVU 并打开 ") + host
                + QStringLiteral(
                    "。外部网站可能收集访问和填写的信息，请注意隐私安全，不要提交邮箱密码、验证码或其他登录凭据。"),
            OrvuTextRole::bodyMedium, content);
        text->setObjectName(QStringLiteral("mail-radar-link-confirm-text"));
        column->addWidget(text);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* cancel = button(QStringLiteral("取消"), QStringLiteral("mail-radar-link-cancel"), "text", content);
        auto* confirm = button(QStringLiteral("确认打开"), QStringLiteral("mail-radar-link-open"), nullptr, content);
        actions->addWidget(cancel);
        actions->addWidget(confirm);
        column->addLayout(actions);
        // Both buttons answer through the modal route: false for cancel, true for open.
        QObject::connect(
            cancel, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, false); });
        QObject::connect(
            confirm, &QPushButton::clicked, content, [content] { closeEnclosingModalRoute(content, true); });
        return content;
    };
    auto* route = new OrvuModalRoute(OrvuAdaptiveModalPresentation::dialog, request, navigator);
    auto asking = navigator->pushModal(route);
    const QVariant answer = co_await std::move(asking);
    // A dismissed dialog gives an invalid variant, which reads as false, so only the confirm
    // button lets the link open.
    co_return answer.toBool();
}

// Runs in a fixed order: the controller resolves the link, the address is checked, the user is
// asked with its host in view, and then that same address is opened.
QCoro::Task<> confirmExternalLink(Context context, MailRadarActionLink link)
{
    if (!context->controller) {
        co_return;
    }
    QUrl url;
    try {
        auto resolving = context->controller->resolveActionLink(context->item, link);
        // The address is fetched at the click, not taken from the sheet, so a link that can no
        // longer be resolved ends with a message instead of opening.
        url = co_await std::move(resolving);
    } catch (const std::exception& error) {
        qCInfo(lcMailRadar) << "a next-step link could not be resolved:" << error.what();
        context->snack(QStringLiteral("邮件中的外部链接已变化，请刷新后重试。"));
        co_return;
    }
    if (!context->viewShown()) {
        co_return;
    }
    if (!isAcceptableWebUrl(url)) {
        context->snack(QStringLiteral("该外部链接无效，无法打开。"));
        co_return;
    }
    // The ASCII form, so a look-alike of a known name shows what it really is.
    const QString host = url.host(QUrl::EncodeUnicode);
    auto asking = askToOpenLink(context->view, host);
    const bool confirmed = co_await std::move(asking);
    // The view may have closed while the question was open; then nothing is opened, even after a
    // yes.
    if (!confirmed || !context->viewShown()) {
        co_return;
    }
    try {
        context->nativeActions->openExternalUrl(url.toString(QUrl::FullyEncoded));
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "a next-step link could not be opened:" << error.what();
        context->snack(QStringLiteral("系统无法打开这个外部链接。"));
    }
}

// The footer closes the sheet before this runs, so loading and any failure happen with only the
// page below in view.
QCoro::Task<> replyToItem(Context context)
{
    if (!context->controller) {
        co_return;
    }
    try {
        auto loading = context->controller->loadMessageDetail(context->item);
        MailMessageDetail detail = co_await std::move(loading);
        // If the page closed during loading, the reply is dropped.
        if (!context->viewShown()) {
            co_return;
        }
        if (context->onReply) {
            auto replying = context->onReply(std::move(detail));
            co_await std::move(replying);
        }
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "a reply could not be prepared:" << error.what();
        if (context->view) {
            OrvuToast::show(context->view, QStringLiteral("无法准备回复邮件"), OrvuToastKind::danger);
        }
    }
}

QCoro::Task<> openOriginal(Context context)
{
    if (!context->onOpenMessage) {
        co_return;
    }
    try {
        auto opening = context->onOpenMessage(context->item);
        co_await std::move(opening);
    } catch (const std::exception& error) {
        // A failure is logged only; the user gets no message from here.
        qCWarning(lcMailRadar) << "the radar item's message could not be opened:" << error.what();
    }
}

QCoro::Task<> toggleCompleted(Context context)
{
    if (!context->controller) {
        co_return;
    }
    try {
        // The new state is the opposite of the item's state when the sheet was opened.
        auto storing = context->controller->setCompleted(context->item, !context->item.completed);
        co_await std::move(storing);
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "the completed state was not stored:" << error.what();
        // On failure the sheet stays open, so the user can try again; it closes only after the
        // state is stored.
        co_return;
    }
    context->closeSheet();
}

QCoro::Task<std::optional<MailRadarCategory>> pickCategory(QWidget* context)
{
    OrvuNavigator* navigator = OrvuNavigator::of(context);
    if (!navigator) {
        co_return std::nullopt;
    }
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("纠正分类");
    request.maxWidth = 360;
    request.maxHeight = 520;
    request.contentKey = QStringLiteral("mail-radar-category-dialog");
    request.builder = [](QWidget*, OrvuAdaptiveModalPresentation) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(4);
        column->addWidget(new OrvuText(QStringLiteral("纠正分类"), OrvuTextRole::titleLarge, content));
        column->addSpacing(8);
        for (const MailRadarCategory category : allMailRadarCategories()) {
            auto* option = button(
                label(category), QStringLiteral("mail-radar-category-") + memberName(category), "text", content);
            option->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;"));
            column->addWidget(option);
            // The category travels through the modal's answer as an int and is cast back below.
            QObject::connect(option, &QPushButton::clicked, content,
                [content, category] { closeEnclosingModalRoute(content, int(category)); });
        }
        return content;
    };
    auto* route = new OrvuModalRoute(OrvuAdaptiveModalPresentation::dialog, request, navigator);
    auto asking = navigator->pushModal(route);
    const QVariant answer = co_await std::move(asking);
    // Must come before toInt, which returns 0 for an invalid variant; a dismissed dialog could
    // then pass for a chosen category.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return static_cast<MailRadarCategory>(answer.toInt());
}

QCoro::Task<> correctCategory(Context context)
{
    if (!context->view) {
        co_return;
    }
    auto picking = pickCategory(context->view);
    const std::optional<MailRadarCategory> category = co_await std::move(picking);
    // Covers a dismissed dialog as well as a controller that went away while it was open.
    if (!category || !context->controller) {
        co_return;
    }
    try {
        auto storing = context->controller->correctCategory(context->item, *category);
        co_await std::move(storing);
    } catch (const std::exception& error) {
        qCWarning(lcMailRadar) << "the corrected category was not stored:" << error.what();
        co_return;
    }
    // As with the completed state, the sheet closes only once the correction is stored.
    context->closeSheet();
}

// ---- the sheet's asynchronous parts ----

QCoro::Task<> fillInlineImages(Context context, QPointer<QWidget> holder)
{
    // The holder has to carry a QVBoxLayout, as asyncHolder makes it; with anything else nothing
    // is loaded.
    auto* layout = holder ? qobject_cast<QVBoxLayout*>(holder->layout()) : nullptr;
    if (!context->controller || !layout) {
        co_return;
    }
    auto* spinnerRow = new QWidget(holder);
    auto* spinnerLayout = new QHBoxLayout(spinnerRow);
    spinnerLayout->setContentsMargins(0, 0, 0, 16);
    auto* spinner = new OrvuProgressRing(20, 2.5, spinnerRow);
    spinner->setObjectName(QStringLiteral("mail-radar-inline-images-loading"));
    spinnerLayout->addWidget(spinner);
    spinnerLayout->addStretch(1);
    layout->addWidget(spinnerRow);

    QList<MailRadarInlineImage> images;
    QList<QImage> decoded;
    try {
        auto loading = context->controller->loadInlineImages(context->item);
        images = co_await std::move(loading);
        // The worker gets its own list. QByteArray shares its data, so the pictures themselves are
        // not copied.
        QList<QByteArray> sources;
        for (const MailRadarInlineImage& image : images) {
            sources.append(image.bytes);
        }
        // Decoding can take long, so it runs off the interface thread. It yields QImage, which may
        // be used there, unlike QPixmap.
        QFuture<QList<QImage>> decoding = QtConcurrent::run([sources]() {
            QList<QImage> out;
            for (const QByteArray& bytes : sources) {
                // A picture that fails adds an empty image rather than being skipped, so both
                // lists keep the same indexes.
                out.append(decodeInlineImage(bytes));
            }
            return out;
        });
        decoded = co_await decoding;
    } catch (const std::exception& error) {
        qCInfo(lcMailRadar) << "the inline images could not be loaded:" << error.what();
        // Not an early return: the spinner still has to be removed, and the empty list makes the
        // loop below do nothing.
        images.clear();
    }
    // If the sheet closed meanwhile, the spinner went with the holder and must not be touched.
    if (!holder) {
        co_return;
    }
    delete spinnerRow;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const MailRadarInlineImage& image = images[i];
        if (!image.name.trimmed().isEmpty()) {
            auto* name = new OrvuText(image.name, OrvuTextRole::labelLarge, holder);
            name->setObjectName(QStringLiteral("mail-radar-inline-image-name"));
            layout->addWidget(name);
            layout->addSpacing(6);
        }
        const QImage picture = decoded.value(i);
        // A picture that could not be decoded is not shown but still gets its save button, since
        // the original bytes are there.
        if (!picture.isNull()) {
            auto* view = new InlineImageView(picture, holder);
            view->setObjectName(QStringLiteral("mail-radar-inline-image"));
            layout->addWidget(view);
        }
        auto* saveRow = new QWidget(holder);
        auto* saveLayout = new QHBoxLayout(saveRow);
        saveLayout->setContentsMargins(0, 0, 0, 0);
        saveLayout->addStretch(1);
        // Must equal the key saveAttachment composes for itself, or the button would not be
        // disabled during the save. Images with the same name share a key and are disabled
        // together.
        const QString key = context->item.key + u':' + image.name;
        auto* save = button(QStringLiteral("保存图片"), QStringLiteral("mail-radar-save-image"), "text", saveRow);
        save->setAccessibleName(QStringLiteral("保存图片 ") + image.name);
        followSavingSet(context, save, key);
        // The handler keeps its own copies, because the list of images ends with this coroutine.
        const QByteArray bytes = image.bytes;
        const QString fileName = image.name;
        QObject::connect(save, &QPushButton::clicked, save,
            [context, bytes, fileName] { detach(saveAttachment(context, bytes, fileName, std::nullopt)); });
        saveLayout->addWidget(save);
        layout->addWidget(saveRow);
        layout->addSpacing(12);
    }
    // The sheet was measured before the images arrived, so its height has to be worked out again.
    remeasureModal(holder);
}

QCoro::Task<> fillDownloadableAttachments(Context context, QPointer<QWidget> holder)
{
    auto* layout = holder ? qobject_cast<QVBoxLayout*>(holder->layout()) : nullptr;
    if (!context->controller || !layout) {
        co_return;
    }
    QList<MailAttachment> attachments;
    try {
        auto loading = context->controller->loadDownloadableAttachments(context->item);
        attachments = co_await std::move(loading);
    } catch (const std::exception& error) {
        qCInfo(lcMailRadar) << "the attachment list could not be loaded:" << error.what();
        // The holder stays empty, so the section simply does not appear.
        co_return;
    }
    if (!holder) {
        co_return;
    }
    QList<MailAttachment> listed;
    for (const MailAttachment& attachment : attachments) {
        // Images small enough for the inline list are saved from there.
        if (looksLikeInlineImageAttachment(attachment.name, attachment.mimeType)
            && attachment.size <= MailRadarAttachmentProcessor::maxAttachmentBytes) {
            continue;
        }
        listed.append(attachment);
    }
    // Returns before the heading is added, so there is never a heading with nothing below it.
    if (listed.isEmpty()) {
        co_return;
    }
    layout->addWidget(heading(QStringLiteral("保存附件"), holder));
    layout->addSpacing(8);
    auto* row = new QWidget(holder);
    row->setObjectName(QStringLiteral("mail-radar-attachments"));
    auto* wrap = new OrvuWrapLayout(8, 8, row);
    for (const MailAttachment& attachment : listed) {
        auto* save = button(QString(), QStringLiteral("mail-radar-attachment-") + attachment.partId, "outlined", row);
        // A long name is cut in its middle, keeping its extension, so the button fits the narrowest sheet.
        save->ensurePolished();
        // Shortened first and escaped afterwards: the other way round, the doubled "&" would count
        // towards the 260 pixels and could be cut in half.
        save->setText(literalLabel(save->fontMetrics().elidedText(attachment.name, Qt::ElideMiddle, 260)));
        // The label may be shortened, so screen readers and the tooltip get the full name.
        save->setAccessibleName(attachment.name);
        setPlainToolTip(save, attachment.name);
        // The same key as in downloadAndSaveAttachment; the two must change together.
        followSavingSet(context, save, context->item.key + u':' + attachment.partId);
        QObject::connect(save, &QPushButton::clicked, save,
            [context, attachment] { detach(downloadAndSaveAttachment(context, attachment)); });
        wrap->addWidget(save);
    }
    layout->addWidget(row);
    layout->addSpacing(16);
    remeasureModal(holder);
}

// A box that the asynchronous parts fill in later.
QWidget* asyncHolder(const QString& key, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName(key);
    auto* layout = new QVBoxLayout(holder);
    // With no margins an empty holder takes no visible room until something is put in it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

// Either the text or the links may be missing. buildBody calls this only when at least one of them
// is there.
QWidget* actionBlock(const Context& context, QWidget* parent)
{
    const MailRadarItem& item = context->item;
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("mail-radar-detail-block"));
    block->setAccessibleName(QStringLiteral("下一步"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(heading(QStringLiteral("下一步"), block));
    if (!item.actionZh.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(selectableText(item.actionZh, block));
    }
    if (!item.actionLinks.isEmpty()) {
        column->addSpacing(12);
        auto* row = new QWidget(block);
        row->setObjectName(QStringLiteral("mail-radar-action-links"));
        auto* wrap = new OrvuWrapLayout(8, 8, row);
        for (const MailRadarActionLink& link : item.actionLinks) {
            auto* open = button(literalLabel(link.label),
                QStringLiteral("mail-radar-action-link-") + QString::number(link.sourceIndex), "outlined", row);
            open->setAccessibleName(link.label);
            QObject::connect(
                open, &QPushButton::clicked, open, [context, link] { detach(confirmExternalLink(context, link)); });
            wrap->addWidget(open);
        }
        column->addWidget(row);
    }
    return block;
}

// Shows one of three forms: a waiting note while the analysis is pending, a single line for a
// recalled mail, or the full set of sections. Pending is tested first, so it wins over recalled.
// In the full form empty sections are mostly left out.
QWidget* buildBody(const Context& context)
{
    const MailRadarItem& item = context->item;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mail-radar-detail-body"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(0);
    auto* sender = new OrvuText(item.sender, OrvuTextRole::bodyMedium, content);
    sender->setObjectName(QStringLiteral("mail-radar-detail-sender"));
    sender->setColor(tokenColor(&OrvuThemeExtension::textSecondary));
    column->addWidget(sender);
    column->addSpacing(24);
    if (item.analysisPending) {
        column->addWidget(
            detailBlock(QStringLiteral("Mirel状态"), QStringLiteral("分析尚未完成，将在后台自动重试。"), content));
    } else if (item.isRecallNotice) {
        auto* recalled = new OrvuText(QStringLiteral("发件人已撤回"), OrvuTextRole::titleLarge, content);
        recalled->setObjectName(QStringLiteral("mail-radar-detail-recalled"));
        column->addWidget(recalled);
    } else {
        column->addWidget(detailBlock(QStringLiteral("Mirel摘要"), item.summaryZh, content));
        if (!item.toolUses.isEmpty()) {
            QStringList lines;
            for (const MailRadarToolUse& use : item.toolUses) {
                lines.append(toolNameLabel(use.name) + QStringLiteral(" · ") + toolStatusLabel(use.status));
            }
            column->addWidget(detailBlock(QStringLiteral("调用记录"), lines.join(u'\n'), content));
        }
        if (!item.actionZh.isEmpty() || !item.actionLinks.isEmpty()) {
            column->addWidget(actionBlock(context, content));
        }
        if (!item.deadlineText.isEmpty()) {
            column->addWidget(detailBlock(QStringLiteral("截止时间"), item.deadlineText, content));
        }
        if (!item.translationZh.isEmpty()) {
            column->addWidget(detailBlock(QStringLiteral("中文翻译"), item.translationZh, content));
        }
        if (item.hasInlineImages) {
            QWidget* images = asyncHolder(QStringLiteral("mail-radar-inline-images"), content);
            // The holder takes its place in the column before loading starts, so the images appear
            // here however late they arrive.
            column->addWidget(images);
            detach(fillInlineImages(context, images));
        }
        if (!item.attachmentNotes.isEmpty()) {
            column->addWidget(
                detailBlock(QStringLiteral("附件"), item.attachmentNotes.join(QStringLiteral("\n\n")), content));
        }
        QWidget* attachments = asyncHolder(QStringLiteral("mail-radar-save-attachments"), content);
        column->addWidget(attachments);
        // Started for every analysed mail that is not a recall notice; whether there is anything
        // to list is known only after loading.
        detach(fillDownloadableAttachments(context, attachments));
        if (!context->related.isEmpty()) {
            QStringList paragraphs;
            for (const MailRadarItem& other : context->related) {
                paragraphs.append(
                    receivedLabel(other) + QStringLiteral("  ") + other.subject + u'\n' + other.summaryZh);
            }
            column->addWidget(
                detailBlock(QStringLiteral("关联邮件"), paragraphs.join(QStringLiteral("\n\n")), content));
        }
    }
    // Takes up spare height, so the sections stay together at the top of a short sheet.
    column->addStretch(1);
    return content;
}

// The buttons depend on the item: correcting the category and marking as completed need a finished
// analysis, a reply needs a mail that was not recalled, and opening the original is always
// offered.
QWidget* buildFooter(const Context& context)
{
    const MailRadarItem& item = context->item;
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("mail-radar-detail-footer"));
    auto* wrap = new OrvuWrapLayout(8, 8, footer);
    wrap->setContentsMargins(16, 8, 16, 16);
    wrap->setAlignment(Qt::AlignRight);
    if (!item.analysisPending) {
        auto* correct
            = button(QStringLiteral("纠正分类"), QStringLiteral("mail-radar-correct-category"), "text", footer);
        QObject::connect(correct, &QPushButton::clicked, correct, [context] { detach(correctCategory(context)); });
        wrap->addWidget(correct);
    }
    auto* original
        = button(QStringLiteral("查看原始邮件"), QStringLiteral("mail-radar-open-message"), "outlined", footer);
    QObject::connect(original, &QPushButton::clicked, original, [context] {
        // The sheet is asked to close first, so the opened message is not covered by it. The task
        // holds the context and does not need the sheet.
        context->closeSheet();
        detach(openOriginal(context));
    });
    wrap->addWidget(original);
    if (!item.isRecallNotice) {
        auto* reply
            = button(QStringLiteral("回复邮件"), QStringLiteral("mail-radar-reply-") + item.key, "outlined", footer);
        QObject::connect(reply, &QPushButton::clicked, reply, [context] {
            context->closeSheet();
            detach(replyToItem(context));
        });
        wrap->addWidget(reply);
    }
    if (!item.analysisPending) {
        auto* complete = button(item.completed ? QStringLiteral("移回待处理") : QStringLiteral("标记完成"),
            QStringLiteral("mail-radar-toggle-completed"), nullptr, footer);
        QObject::connect(complete, &QPushButton::clicked, complete, [context, complete] {
            // Blocks a second click while the state is being stored.
            complete->setEnabled(false);
            // The coroutine lambda captures nothing and takes its values as parameters: the lambda
            // object is gone once this statement ends, while parameters are kept in the coroutine
            // until it finishes.
            detach([](Context context, QPointer<QPushButton> complete) -> QCoro::Task<> {
                auto storing = toggleCompleted(context);
                co_await std::move(storing);
                // After a success the sheet closes and the button may already be deleted; after a
                // failure it becomes usable again.
                if (complete) {
                    complete->setEnabled(true);
                }
            }(context, complete));
        });
        wrap->addWidget(complete);
    }
    return footer;
}

QWidget* buildSheet(const Context& context, OrvuAdaptiveModalPresentation presentation)
{
    auto* scroll = new OrvuCappedScrollArea(kSheetHeight);
    leaveTabStopsToContent(scroll);
    scroll->setObjectName(QStringLiteral("mail-radar-detail-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildBody(context));
    // Both backgrounds are switched off after setWidget, because QScrollArea turns the content's
    // background fill on when it takes the widget. The frame's own surface shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->widget()->setAutoFillBackground(false);
    // The frame adds no body padding, since buildBody sets its own margins.
    auto* frame = new OrvuModalFrame(presentation, subjectOrPlaceholder(context->item.subject), kMailGlyph, scroll,
        { .footer = buildFooter(context), .bodyPadding = QMargins() });
    frame->setObjectName(QStringLiteral("mail-radar-detail-frame"));
    // From here on closeSheet can find the modal to close.
    context->sheet = frame;
    return frame;
}

} // namespace

MailRadarSavingSet* MailRadarSavingSet::of(QWidget* view)
{
    if (!view) {
        return nullptr;
    }
    // The set is a direct child of the view, so a sheet opened later on the same page finds the
    // same one and sees saves still running.
    if (auto* existing = view->findChild<MailRadarSavingSet*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new MailRadarSavingSet(view);
}

// Returns false when the key is already held. Callers take that as "already being saved" and stop,
// so the set works as a lock per file.
bool MailRadarSavingSet::insert(const QString& key)
{
    if (_keys.contains(key)) {
        return false;
    }
    _keys.insert(key);
    Q_EMIT changed();
    return true;
}

void MailRadarSavingSet::remove(const QString& key)
{
    // Removing an unknown key emits nothing.
    if (_keys.remove(key)) {
        Q_EMIT changed();
    }
}

QCoro::Task<> showMailRadarItemDetail(MailRadarController* controller, MailRadarItem item,
    AiAssistantController* assistantController, MailRadarOpenMessage onOpenMessage, MailRadarReply onReply,
    QWidget* view, MailRadarDetailServices services)
{
    Q_UNUSED(assistantController); // the sheet saves no memories
    auto context = std::make_shared<DetailContext>();
    context->controller = controller;
    context->item = std::move(item);
    context->onOpenMessage = std::move(onOpenMessage);
    context->onReply = std::move(onReply);
    // The raw pointer goes into a guarded one before the first wait; after that only the guarded
    // one is used.
    context->view = view;
    // Services that the caller leaves empty are replaced by the system's own.
    context->nativeActions = services.nativeActions ? services.nativeActions : std::make_shared<const NativeActions>();
    context->fileDialogs = services.fileDialogs ? services.fileDialogs : FileDialogs::system();
    if (!context->controller || !context->view) {
        co_return;
    }
    try {
        auto marking = context->controller->markOpened(context->item);
        co_await std::move(marking);
    } catch (const std::exception& error) {
        // Failing to mark the item does not stop the sheet from opening.
        qCInfo(lcMailRadar) << "a radar item was not marked opened:" << error.what();
    }
    // Marking may have taken time, and the page or the controller can be gone by now.
    if (!context->viewShown() || !context->controller) {
        co_return;
    }
    // Read once; mails that become related while the sheet is open are not added.
    context->related = context->controller->relatedTo(context->item);
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("邮件雷达详情");
    request.maxWidth = kSheetWidth;
    request.maxHeight = kSheetHeight;
    request.contentKey = QStringLiteral("mail-radar-detail-modal");
    // The builder holds the shared context, so it stays valid whenever the modal builds its
    // content.
    request.builder = [context](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        return buildSheet(context, presentation);
    };
    auto showing = showOrvuAdaptiveModal(context->view, std::move(request));
    co_await std::move(showing);
}

} // namespace orvu
