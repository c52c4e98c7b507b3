/*
 * Shows the student's card: photo, name, student number as a QR code, details and a residence that
 * starts out masked. StudentEcardPage listens to the session and, on each change, _rebuild()
 * either hands new values to the StudentEcardView or swaps between the card and a sign-in button.
 * The view builds its whole body anew for new values, for a change of padding or for the residence
 * switch, and only the StudentPortrait moves over from the old body to the new. Around each later
 * rebuild _holdKeys() and _restoreKeys() must be called as a pair, or the keyboard focus is lost
 * with the old controls. While the page is visible it also holds back the floating launcher.
 */
#include "pages/ecard/student_ecard_page.h"

#include "core/detach.h"
#include "pages/assistant/assistant_presentation_controller.h"
#include "pages/ecard/ecard_logging.h"
#include "state/session/app_session_controller.h"
#include "theme/app_theme.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_accessibility.h"
#include "widgets/orvu_color_fill.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_key_activation.h"
#include "widgets/orvu_navigator.h"
#include "widgets/orvu_progress_ring.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"

#include <QApplication>
#include <QBuffer>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace orvu {

namespace {

namespace Glyph {
inline constexpr char32_t close = 0xE5CD; // close
inline constexpr char32_t person = 0xE7FD; // person
inline constexpr char32_t reload = 0xE5D5; // refresh
inline constexpr char32_t identity = 0xE80C; // school
inline constexpr char32_t faculty = 0xE84F; // account_balance
inline constexpr char32_t gender = 0xE7FB; // people
inline constexpr char32_t number = 0xE870; // credit_card
inline constexpr char32_t residence = 0xE55F; // place
inline constexpr char32_t reveal = 0xE8F4; // visibility
inline constexpr char32_t hide = 0xE8F5; // visibility_off
inline constexpr char32_t signIn = 0xE898; // lock_open
} // namespace Glyph

constexpr int kPortraitWidth = 140;
constexpr int kPortraitHeight = 154;
constexpr int kMaxColumnWidth = 460;
// A fixed eight bullets, so the mask does not give away how long the residence is.
const QString kMasked = QString(8, QChar(0x2022));

// Decodes at 512 pixels wide (never wider than the picture), off the event loop.
QImage decodePortrait(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Scales while reading, which spares decoding a large photo in full. 1024 by 1280 becomes 512
    // by 640; the lower bound of 1 keeps a very flat picture from being scaled to height 0.
    if (size.isValid() && size.width() > 512) {
        reader.setScaledSize(QSize(512, std::max(1, size.height() * 512 / size.width())));
    }
    // A null image when the bytes are no readable picture; the portrait's finish handler deals
    // with that.
    return reader.read();
}

// The student number as a QR code, black modules on white with a quiet zone of two modules.
class EcardQrCode : public QWidget {
public:
    // Encodes once here and keeps only the modules, so painting needs no library call. The widget
    // keeps its fixed size even when encoding fails.
    EcardQrCode(const QString& text, int side, QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(side, side);
        const QByteArray utf8 = text.toUtf8();
        // Version 0 lets the library choose the smallest code that holds the text at error
        // correction level M. The result belongs to the caller, and the deleter frees it on both
        // ways out of the constructor.
        std::unique_ptr<QRcode, void (*)(QRcode*)> code(
            QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
        if (!code) {
            // _width is still 0 here, which paintEvent() takes as a sign to leave a plain white
            // square.
            qCWarning(lcEcard) << "the student number could not be drawn as a QR code";
            return;
        }
        _width = code->width;
        _modules.resize(_width * _width);
        for (int i = 0; i < _width * _width; ++i) {
            // Only the lowest bit of each byte says whether the module is dark; the others
            // describe the module's role in the symbol.
            _modules[i] = (code->data[i] & 1) != 0;
        }
    }

    [[nodiscard]] int modules() const { return _width; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (_width <= 0) {
            return;
        }
        // The 4 stands for the two quiet modules on either side. A code of 21 modules on a side of
        // 196 pixels gives 196 / 25 = 7.84 pixels per module, and the first module starts at
        // 15.68.
        const double cell = double(width()) / (_width + 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (int y = 0; y < _width; ++y) {
            for (int x = 0; x < _width; ++x) {
                if (_modules[y * _width + x]) {
                    // Each square is a trace larger than its cell, so that neighbours overlap and
                    // rounding leaves no light seam between them.
                    painter.drawRect(QRectF((x + 2) * cell, (y + 2) * cell, cell + 0.02, cell + 0.02));
                }
            }
        }
    }

private:
    int _width = 0;
    std::vector<bool> _modules;
};

// The photo's reload: a round button filled with the primary colour, so it stands out on the photo's
// grey ground and on the white card around it.
class FilledIconButton : public OrvuIconButton {
public:
    using OrvuIconButton::OrvuIconButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const OrvuThemeData& theme = OrvuTheme::of(this);
        QColor fill = theme.colorScheme.primary;
        // Pressed wins over hovered and focused, so a press stays visible while the pointer is on
        // the button.
        if (isDown()) {
            fill = fill.darker(112);
        } else if (hovered() || hasFocus()) {
            fill = fill.lighter(112);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        if (hasFocus()) {
            painter.setPen(QPen(QColor::fromRgba(orvuTheme(this).textPrimary), 2));
            painter.setBrush(Qt::NoBrush);
            // A pen 2 pixels wide runs half outside its outline. The inset of 1 keeps the focus
            // ring within the filled circle.
            painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
        OrvuIcons::paint(painter, rect(), glyph(), theme.colorScheme.onPrimary, iconSize());
    }
};

// One line of the card, icon and text. The key becomes the row's object name; the label's name is
// the same in all rows, so a label has to be looked up through its row.
QWidget* infoRow(const QString& key, char32_t glyph, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(key);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    auto* icon = new OrvuIconView(glyph, 20, row);
    icon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new OrvuText(text, OrvuTextRole::bodyLarge, row);
    label->setObjectName(QStringLiteral("student-ecard-row-text"));
    line->addWidget(label, 1);
    return row;
}

} // namespace

// Portrait ----------------------------------------------------------------------------------------

StudentPortrait::StudentPortrait(
    std::optional<QByteArray> bytes, bool loading, std::function<void()> onReload, QWidget* parent)
    : QWidget(parent)
    , _ring(new OrvuProgressRing(28, 2, this))
    , _reload(new FilledIconButton(Glyph::reload, 18, QStringLiteral("重新加载照片"), this))
{
    setObjectName(QStringLiteral("student-ecard-portrait"));
    setFixedSize(kPortraitWidth, kPortraitHeight);
    // Set by hand, as the portrait has a fixed size and no layout. The ring is centred at 56, 63,
    // and the reload button below lands at 100, 114, which is 4 pixels from the right and bottom
    // edges.
    _ring->setGeometry((kPortraitWidth - 28) / 2, (kPortraitHeight - 28) / 2, 28, 28);
    _reload->setObjectName(QStringLiteral("student-ecard-refresh-photo"));
    _reload->setFixedSize(36, 36);
    _reload->move(kPortraitWidth - 36 - 4, kPortraitHeight - 36 - 4);
    connect(_reload, &QAbstractButton::clicked, this, [onReload = std::move(onReload)] {
        if (onReload) {
            onReload();
        }
    });
    setBytes(std::move(bytes), loading);
}

StudentPortrait::~StudentPortrait() = default;

// Takes the new state and starts a decode only when the bytes differ, so session changes that have
// nothing to do with the photo cost no decoding. While a new photo decodes, the old picture stays.
void StudentPortrait::setBytes(std::optional<QByteArray> bytes, bool loading)
{
    _loading = loading;
    _ring->setVisible(loading);
    // Offered only when there is no photo and none is on its way. It has to be worked out before
    // the bytes are moved into the member below.
    _reload->setVisible(!loading && !bytes);
    if (bytes != _bytes) {
        _bytes = std::move(bytes);
        if (!_bytes) {
            _picture = QImage();
            Q_EMIT pictureChanged();
        } else {
            _decode();
        }
    }
    update();
}

// Decodes on a worker thread and takes the result back on the widget's own thread. The worker gets
// its own copy of the bytes and touches no widget. The watcher is a child of the portrait, so the
// handler no longer runs once the portrait is gone.
void StudentPortrait::_decode()
{
    // Numbers the decodes. If photo 2 arrives while photo 1 is still decoding, the counter stands
    // at 2, and the late result of 1 is dropped however the two finish.
    const int generation = ++_generation;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != _generation) {
            return;
        }
        _picture = watcher->result();
        if (_picture.isNull()) {
            qCInfo(lcEcard) << "the portrait could not be decoded; the person icon stands in";
        }
        Q_EMIT pictureChanged();
        update();
    });
    // Comes after the connection, so that even a very quick decode is not missed.
    watcher->setFuture(QtConcurrent::run(decodePortrait, *_bytes));
}

void StudentPortrait::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath oval;
    oval.addEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // What follows, ground, photo or icon, is cut to the oval.
    painter.setClipPath(oval);
    painter.fillRect(rect(), QColor(0xEE, 0xEF, 0xF2));
    if (!_picture.isNull()) {
        // Cover the oval, centred.
        const QSizeF scaled = QSizeF(_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        // A photo of 300 by 400 in the 140 by 154 frame scales to 140 by 186.7. The vertical
        // offset is then -16.3, so the same amount is cut off at the top and the bottom.
        const QRectF target(
            (width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        painter.drawImage(target, _picture);
    } else {
        OrvuIcons::paint(painter, QRectF((width() - 54) / 2.0, (height() - 54) / 2.0, 54, 54), Glyph::person,
            QColor(0x9A, 0xA0, 0xA6), 54);
    }
}

// View --------------------------------------------------------------------------------------------

StudentEcardView::StudentEcardView(StudentEcardData data, std::optional<QByteArray> portraitBytes, bool loading,
    std::function<void()> onReload, QWidget* parent)
    : QWidget(parent)
    , _data(std::move(data))
    , _onReload(std::move(onReload))
    , _scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("student-ecard-view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll->setObjectName(QStringLiteral("student-ecard-scroll-view"));
    leaveTabStopsToContent(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_scroll);
    // Created without a parent: _build() puts it into the column, and moves it again at each later
    // build.
    _portrait = new StudentPortrait(std::move(portraitBytes), loading, _onReload);
    _build();
}

void StudentEcardView::setValues(StudentEcardData data, std::optional<QByteArray> portraitBytes, bool loading)
{
    // Before the photo's reload may hide under a new load.
    const bool keysHere = _holdKeys();
    // The values and the photo are in place before the build, which reads _data for its texts and
    // takes the portrait along as it is.
    _data = std::move(data);
    _portrait->setBytes(std::move(portraitBytes), loading);
    _build();
    _restoreKeys(keysHere);
}

// First half of the focus handling around a rebuild: notes the name of the focused control and
// moves the focus to the view itself. Returns false, and forgets any earlier name, when the focus
// is outside the view, so that a rebuild never pulls it in from elsewhere.
bool StudentEcardView::_holdKeys()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus))) {
        _focusName.clear();
        return false;
    }
    // When the view itself has the focus, the name noted earlier is kept. That is the case of a
    // control which was hidden at the last rebuild and may be back at this one.
    if (focus != this) {
        _focusName = focus->objectName();
    }
    // The view holds the keys while the controls go, rather than let them move on to the top bar,
    // where the next Space would close the card.
    setFocus(Qt::OtherFocusReason);
    return true;
}

// Second half, to be called after _build(), when the new controls exist. It relies on the object
// names being the same from one build to the next; a focused control without a name cannot be
// found again.
void StudentEcardView::_restoreKeys(bool keysHere)
{
    if (!keysHere || _focusName.isEmpty() || !_scroll->widget()) {
        return;
    }
    // The new build has the control's twin under the same name; a hidden one (the photo's reload
    // during a load) takes the keys back when a later build shows it.
    QWidget* again = _scroll->widget()->findChild<QWidget*>(_focusName);
    // Asks whether the control would be visible within the page, not whether it is on screen now,
    // because the view itself may not be showing yet.
    if (again && again->isVisibleTo(_scroll->widget()) && again->focusPolicy() != Qt::NoFocus) {
        again->setFocus(Qt::OtherFocusReason);
    }
}

// Rebuilds only when the width crosses 380 and the side padding changes between 20 and 32. Other
// changes of width are left to the layouts.
void StudentEcardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int padding = width() >= 380 ? 32 : 20;
    if (padding != _padding) {
        const bool keysHere = _holdKeys();
        _build();
        _restoreKeys(keysHere);
    }
}

// Makes a complete new body from _data, _padding and _residenceRevealed, then exchanges it for the
// old one in the scroll area. The focus is not looked after here, so callers with a body already
// on screen wrap the call in _holdKeys() and _restoreKeys().
void StudentEcardView::_build()
{
    const int available = std::min(width(), kMaxColumnWidth);
    _padding = width() >= 380 ? 32 : 20;
    // The portrait lives on across builds, so its picture stays while a new one decodes.
    _portrait->setParent(nullptr);

    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("student-ecard-body"));
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("student-ecard-column"));
    column->setMaximumWidth(kMaxColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The weights 1, 100 and 1 give the column nearly the whole width: of 408 pixels it gets 400.
    // Once it has reached its maximum, the sides share the rest and keep it centred.
    centre->addWidget(column, 100);
    centre->addStretch(1);

    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(_padding, 10, _padding, 14);
    rows->setSpacing(12);
    // From its removal above to this line the portrait has no owner, so nothing in between may
    // return early.
    _portrait->setParent(column);
    rows->addWidget(_portrait, 0, Qt::AlignHCenter);
    // Changing the parent hides a widget, so it has to be shown again explicitly.
    _portrait->show();

    auto* name = new OrvuText(_data.name, OrvuTextRole::headlineSmall, column);
    name->setObjectName(QStringLiteral("student-ecard-name"));
    name->setWeight(700);
    name->setAlignment(Qt::AlignHCenter);
    rows->addWidget(name);

    // Width less padding, held between 176 and 196. A build at width 400 has 400 - 64 = 336 and
    // takes 196; one at 230 has 230 - 40 = 190 and keeps it; a very narrow one gets 176 even if
    // that is more than fits.
    const int side = std::clamp(available - 2 * _padding, 176, 196);
    if (!_data.studentId.isEmpty()) {
        auto* qr = new EcardQrCode(_data.studentId, side, column);
        qr->setObjectName(QStringLiteral("student-ecard-qr"));
        qr->setAccessibleName(QStringLiteral("学号二维码 ") + _data.studentId);
        setAccessibleRole(qr, QAccessible::Graphic);
        rows->addWidget(qr, 0, Qt::AlignHCenter);
    } else {
        auto* none = new OrvuText(QStringLiteral("学号暂不可用"), OrvuTextRole::bodyMedium, column);
        none->setObjectName(QStringLiteral("student-ecard-qr-unavailable"));
        none->setColor(tokenColor(&OrvuThemeExtension::textMuted));
        none->setAlignment(Qt::AlignCenter);
        // As high as the smallest code, so the rows below do not jump up when the number is
        // missing.
        none->setFixedHeight(176);
        rows->addWidget(none);
    }

    rows->addWidget(infoRow(QStringLiteral("student-ecard-identity"), Glyph::identity, _data.identity, column));
    rows->addWidget(infoRow(QStringLiteral("student-ecard-department"), Glyph::faculty, _data.college, column));
    rows->addWidget(infoRow(QStringLiteral("student-ecard-gender"), Glyph::gender, _data.gender, column));
    rows->addWidget(infoRow(QStringLiteral("student-ecard-student-id"), Glyph::number,
        _data.studentId.isEmpty() ? QStringLiteral("--") : _data.studentId, column));

    // The residence: masked until revealed, and only while this view lives.
    auto* residence = new QWidget(column);
    residence->setObjectName(QStringLiteral("student-ecard-residence"));
    auto* line = new QHBoxLayout(residence);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* icon = new OrvuIconView(Glyph::residence, 20, residence);
    icon->setColor(tokenColor(&OrvuThemeExtension::textMuted));
    line->addWidget(icon);
    // The mask comes first, so a missing residence is not told apart from a known one until the
    // user asks to see it.
    const QString shown = !_residenceRevealed ? kMasked
        : _data.residence.isEmpty()           ? QStringLiteral("宿舍信息暂不可用")
                                              : _data.residence;
    auto* value = new OrvuText(shown, OrvuTextRole::bodyLarge, residence);
    value->setObjectName(QStringLiteral("student-ecard-residence-value"));
    value->setMaxLines(1);
    line->addWidget(value, 1, Qt::AlignVCenter);
    auto* toggle = new OrvuIconButton(_residenceRevealed ? Glyph::hide : Glyph::reveal, 20,
        _residenceRevealed ? QStringLiteral("隐藏宿舍位置") : QStringLiteral("显示宿舍位置"), residence);
    toggle->setObjectName(QStringLiteral("student-ecard-toggle-residence"));
    toggle->setFixedSize(36, 36);
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        _residenceRevealed = !_residenceRevealed;
        // The rebuild replaces the very button that was clicked, so it waits until the click has
        // been fully handled.
        QTimer::singleShot(0, this, [this] {
            const bool keysHere = _holdKeys();
            _build();
            _restoreKeys(keysHere);
        });
    });
    line->addWidget(toggle);
    rows->addWidget(residence);

    OrvuColorFill* divider = orvuDivider(column);
    divider->setObjectName(QStringLiteral("student-ecard-divider"));
    rows->addWidget(divider);
    rows->addStretch(1);

    // Replacing the widget sets the scroll bars back to 0. The position is read before that and
    // put back at the end.
    const int scrollValue = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    // Taken out first, because setWidget() would delete the old body at once. As it is, the old
    // body lives until the event loop comes round and can finish events of its own controls.
    QWidget* old = _scroll->takeWidget();
    _scroll->setWidget(page);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    _scroll->verticalScrollBar()->setValue(scrollValue);
}

// Page --------------------------------------------------------------------------------------------

StudentEcardPage::StudentEcardPage(AppSessionController* controller, std::function<void()> onOpenLogin, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _onOpenLogin(std::move(onOpenLogin))
    , _layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("student-ecard-page"));
    // The card is white in either brightness, as the printed card is: its texts and icons take the
    // light colours, or they would vanish into the white under the dark theme.
    OrvuThemeData card = AppTheme::light();
    card.canvasColor = Qt::white;
    OrvuTheme::install(this, std::make_shared<const OrvuThemeData>(std::move(card)));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("student-ecard-top-bar"));
    bar->setFixedHeight(56);
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(4, 0, 4, 0);
    auto* close = new OrvuIconButton(Glyph::close, 24, QStringLiteral("关闭"), bar);
    close->setObjectName(QStringLiteral("student-ecard-close"));
    // Goes through the navigator, so the route is closed along with the page.
    connect(close, &QAbstractButton::clicked, this, [this] { _close(); });
    barLine->addWidget(close);
    auto* title = new OrvuText(QStringLiteral("ORVU eCard"), OrvuTextRole::titleLarge, bar);
    title->setObjectName(QStringLiteral("student-ecard-title"));
    title->setWeight(700);
    title->setAlignment(Qt::AlignCenter);
    barLine->addWidget(title, 1);
    // Balances the close button so the title sits in the middle.
    barLine->addSpacing(close->sizeHint().width());
    _layout->addWidget(bar);

    // Without a controller nothing ever changes, and the page stays at the sign-in button.
    if (_controller) {
        connect(_controller, &AppSessionController::changed, this, [this] { _rebuild(); });
    }
    _rebuild();
}

// Needed besides hideEvent(): if the page is destroyed while showing, the base class hides it only
// after this class's part is gone, and the override here no longer runs.
StudentEcardPage::~StudentEcardPage() { _releaseLauncher(); }

// Lets the floating launcher come back. The member is emptied before the call, so a hide followed
// by the destructor releases only once, and calling it with nothing held does nothing.
void StudentEcardPage::_releaseLauncher()
{
    if (const std::function<void()> release = std::exchange(_launcherRelease, {})) {
        release();
    }
}

void StudentEcardPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _releaseLauncher();
}

bool StudentEcardPage::supportsPlatform(OrvuTargetPlatform platform)
{
    return platform == OrvuTargetPlatform::android || platform == OrvuTargetPlatform::iOS;
}

// Gathers what the session knows about the user and leaves the choice between the sources to
// StudentEcardData::fromSources(). Without a timetable the course codes are empty and the profile
// unset; without a session the display name is empty.
StudentEcardData StudentEcardPage::dataFromController(const AppSessionController& controller)
{
    const std::optional<TimetableData>& timetable = controller.timetable();
    QStringList codes;
    std::optional<TimetableProfile> profile;
    if (timetable) {
        profile = timetable->profile;
        for (const TimetableCourse& course : timetable->courses) {
            codes.append(course.code);
        }
    }
    const QString display = controller.session() ? controller.session()->displayName.trimmed() : QString();
    return StudentEcardData::fromSources(
        controller.portalProfile(), display, codes, profile, controller.username().trimmed());
}

void StudentEcardPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The floating launcher would cover the card's code: it is hidden while the card shows.
    if (!_launcherRelease) {
        // Asked for only when no release is held, so a second show event does not take a second
        // hold and lose the first release. After a hide the hold is taken anew.
        if (AssistantPresentationController* presentation = maybePresentationControllerOf(this)) {
            _launcherRelease = presentation->suppressFloatingOverlay();
        }
    }
    if (_firstFrameDone) {
        return;
    }
    // Set before the timer starts, so the page asks for the profile at most once in its life,
    // however often it is shown again.
    _firstFrameDone = true;
    QPointer<StudentEcardPage> self(this);
    QTimer::singleShot(0, this, [self] {
        // Things may have moved on by the time the timer fires: the page can be hidden again or
        // the controller gone.
        if (!self || !self->isVisible() || !self->_controller) {
            return;
        }
        AppSessionController* c = self->_controller;
        // Asks only when signed in, when no profile is there yet and when none is being loaded, so
        // opening the card does not start a second request.
        if (c->isLoggedIn() && !c->portalProfile() && !c->isLoadingPortalProfile()) {
            detach(c->refreshPortalProfile());
        }
    });
}

void StudentEcardPage::_close()
{
    if (OrvuNavigator* navigator = OrvuNavigator::of(this)) {
        navigator->popRoute(this);
    }
}

// Brings the body in line with the session; it runs at the start and after each change. The pair
// _body and _view tells the states apart: both set is the card, _body alone the sign-in button,
// and neither means nothing has been built.
void StudentEcardPage::_rebuild()
{
    const bool signedIn = _controller && _controller->isLoggedIn();
    if (signedIn) {
        const StudentEcardData data = dataFromController(*_controller);
        const bool loading = _controller->isLoadingPortalProfile() || _controller->isLoadingPortalPhoto();
        if (_view) {
            // An existing card is updated in place. A new view would lose the scroll position, the
            // focus and the choice to reveal the residence.
            _view->setValues(data, _controller->portalPhoto(), loading);
            return;
        }
        // The view keeps the reload function for its whole life, so it holds a guarded pointer and
        // does nothing once the controller is gone.
        QPointer<AppSessionController> controller = _controller;
        auto* view = new StudentEcardView(data, _controller->portalPhoto(), loading, [controller] {
            if (controller) {
                detach(controller->refreshPortalProfile());
            }
        });
        _view = view;
        if (_body) {
            _body->deleteLater();
        }
        _body = view;
        _layout->addWidget(view, 1);
        return;
    }
    if (_body && !_view) {
        return; // already the signed-out body
    }
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("student-ecard-logged-out"));
    auto* centre = new QVBoxLayout(body);
    centre->addStretch(1);
    auto* login = new QPushButton(QStringLiteral("登录后查看 eCard"), body);
    login->setObjectName(QStringLiteral("student-ecard-login"));
    login->setIcon(OrvuIcons::icon(Glyph::signIn, Qt::white, 18));
    login->setCursor(Qt::PointingHandCursor);
    login->setMinimumHeight(44);
    login->setProperty("orvuFilled", true);
    activateOnEnter(login);
    connect(login, &QPushButton::clicked, this, [this] {
        // Copied first, because closing may do away with the page and its members. The card closes
        // before the sign-in opens, so the sign-in does not end up beneath or on top of it.
        std::function<void()> open = _onOpenLogin;
        _close();
        if (open) {
            open();
        }
    });
    centre->addWidget(login, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    if (_body) {
        // Hidden at once, as the deletion waits for the event loop and the old card would
        // otherwise still show beside the sign-in button.
        _body->hide();
        _body->deleteLater();
    }
    // Dropping the view makes the next sign-in build a new one, so neither the data nor a revealed
    // residence passes to another user.
    _view = nullptr;
    _body = body;
    _layout->addWidget(body, 1);
}

} // namespace orvu
