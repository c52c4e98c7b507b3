/*
 * Builds the avatar editor: a live preview and a column of choices, placed in a dialog box or a
 * draggable bottom sheet. A click on a choice copies the current profile, replaces one field and
 * passes the copy to the controller; the button does not mark itself. When the controller signals
 * a change, _follow hands its profile to the preview and the choices, and that moves the marks.
 * Preview and choices exist once per editor and are moved between a wide and a narrow arrangement
 * as the width crosses a limit. In the sheet, wheel movement goes to the sheet first and only the
 * remainder scrolls the list.
 */
#include "pages/profile/student_avatar_editor.h"

#include "core/detach.h"
#include "state/profile/student_avatar_controller.h"
#include "theme/orvu_icons.h"
#include "theme/orvu_theme.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"
#include "widgets/orvu_icon_view.h"
#include "widgets/orvu_scroll_focus.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_wrap_layout.h"
#include "widgets/student_avatar_painter.h"
#include "widgets/student_avatar_stage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvu {

namespace {

// Glyphs of the application's icon font.
constexpr char32_t kResetGlyph = 0xF053; // restart_alt
constexpr char32_t kCloseGlyph = 0xE5CD; // close
constexpr char32_t kCheckGlyph = 0xE5CA; // check
constexpr char32_t kBodyGlyph = 0xE84E; // accessibility
constexpr char32_t kSkinGlyph = 0xE40A; // palette
constexpr char32_t kHairStyleGlyph = 0xE87C; // face
constexpr char32_t kHairColorGlyph = 0xE3AE; // brush
constexpr char32_t kTopGlyph = 0xF19E; // checkroom
constexpr char32_t kBottomGlyph = 0xE41D; // style
constexpr char32_t kShoesGlyph = 0xE566; // directions_run
constexpr char32_t kAccessoryGlyph = 0xF19C; // backpack
constexpr char32_t kMoodGlyph = 0xE7F2; // mood

// Serves twice: as the dialog box's preferred height and as the largest height asked of the modal.
constexpr int kDialogHeight = 760;
constexpr int kWideStageWidth = 320;
constexpr int kNarrowStageHeight = 310;

// This and the label functions below have no default case, so a compiler with switch warnings on
// can point out an enumerator that lacks a label. A value outside the enumerators falls through to
// the end and gives an empty string.
QString bodyLabel(StudentAvatarBody v)
{
    switch (v) {
    case StudentAvatarBody::classic:
        return QStringLiteral("自然");
    case StudentAvatarBody::relaxed:
        return QStringLiteral("松弛");
    case StudentAvatarBody::athletic:
        return QStringLiteral("活力");
    }
    return {};
}

QString skinToneLabel(StudentAvatarSkinTone v)
{
    switch (v) {
    case StudentAvatarSkinTone::porcelain:
        return QStringLiteral("瓷白");
    case StudentAvatarSkinTone::light:
        return QStringLiteral("浅色");
    case StudentAvatarSkinTone::warm:
        return QStringLiteral("暖色");
    case StudentAvatarSkinTone::tan:
        return QStringLiteral("小麦");
    case StudentAvatarSkinTone::deep:
        return QStringLiteral("深色");
    }
    return {};
}

QString hairStyleLabel(StudentAvatarHairStyle v)
{
    switch (v) {
    case StudentAvatarHairStyle::crop:
        return QStringLiteral("短发");
    case StudentAvatarHairStyle::wave:
        return QStringLiteral("微卷");
    case StudentAvatarHairStyle::shag:
        return QStringLiteral("层次");
    case StudentAvatarHairStyle::bob:
        return QStringLiteral("齐肩");
    case StudentAvatarHairStyle::bun:
        return QStringLiteral("束发");
    }
    return {};
}

QString hairColorLabel(StudentAvatarHairColor v)
{
    switch (v) {
    case StudentAvatarHairColor::ink:
        return QStringLiteral("墨黑");
    case StudentAvatarHairColor::espresso:
        return QStringLiteral("深棕");
    case StudentAvatarHairColor::chestnut:
        return QStringLiteral("栗色");
    case StudentAvatarHairColor::ash:
        return QStringLiteral("灰棕");
    case StudentAvatarHairColor::blueBlack:
        return QStringLiteral("蓝黑");
    }
    return {};
}

QString topLabel(StudentAvatarTop v)
{
    switch (v) {
    case StudentAvatarTop::campusHoodie:
        return QStringLiteral("校园卫衣");
    case StudentAvatarTop::varsityJacket:
        return QStringLiteral("棒球夹克");
    case StudentAvatarTop::smartShirt:
        return QStringLiteral("通勤衬衫");
    case StudentAvatarTop::winterCoat:
        return QStringLiteral("冬季外套");
    }
    return {};
}

QString bottomLabel(StudentAvatarBottom v)
{
    switch (v) {
    case StudentAvatarBottom::greyJoggers:
        return QStringLiteral("灰色束脚裤");
    case StudentAvatarBottom::blackCargo:
        return QStringLiteral("黑色工装裤");
    case StudentAvatarBottom::blueDenim:
        return QStringLiteral("蓝色牛仔裤");
    }
    return {};
}

QString shoesLabel(StudentAvatarShoes v)
{
    switch (v) {
    case StudentAvatarShoes::runners:
        return QStringLiteral("运动鞋");
    case StudentAvatarShoes::highTops:
        return QStringLiteral("高帮鞋");
    case StudentAvatarShoes::sneakers:
        return QStringLiteral("休闲鞋");
    }
    return {};
}

// Having no accessory carries a label of its own, so it can stand as a choice like the others.
QString accessoryLabel(StudentAvatarAccessory v)
{
    switch (v) {
    case StudentAvatarAccessory::none:
        return QStringLiteral("无");
    case StudentAvatarAccessory::crossbody:
        return QStringLiteral("斜挎包");
    case StudentAvatarAccessory::headphones:
        return QStringLiteral("耳机");
    case StudentAvatarAccessory::backpack:
        return QStringLiteral("双肩包");
    case StudentAvatarAccessory::scarf:
        return QStringLiteral("围巾");
    }
    return {};
}

QString moodLabel(StudentAvatarMood v)
{
    switch (v) {
    case StudentAvatarMood::calm:
        return QStringLiteral("待机");
    case StudentAvatarMood::happy:
        return QStringLiteral("开心");
    case StudentAvatarMood::focused:
        return QStringLiteral("专注");
    case StudentAvatarMood::thinking:
        return QStringLiteral("思考");
    }
    return {};
}

// A frameless scroll area that lets the page behind it show through. Its content is resized to the
// viewport's width and there is no horizontal bar, so whatever goes inside has to wrap or shrink
// to fit.
QScrollArea* plainScrollArea(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    leaveTabStopsToContent(area);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAttribute(Qt::WA_TranslucentBackground);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

// The parent may be left out for a holder that goes into a scroll area, because
// QScrollArea::setWidget takes ownership of it.
QWidget* transparentHolder(QWidget* parent = nullptr)
{
    auto* holder = new QWidget(parent);
    holder->setAttribute(Qt::WA_TranslucentBackground);
    return holder;
}

// A box 760 high; the dialog takes less when the window is lower.
class DialogBox : public QWidget {
public:
    DialogBox()
    {
        setObjectName(QStringLiteral("student-avatar-editor-dialog-box"));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    [[nodiscard]] QSize sizeHint() const override { return { 980, kDialogHeight }; }
    // QWidget would report the layout's minimum here, which would stop a parent layout from making
    // the box lower than its content; zero lets a low window squeeze it.
    [[nodiscard]] QSize minimumSizeHint() const override { return { 0, 0 }; }
    // The box's height is fixed, not derived from the width of its text.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }
};

// Takes the widget out of its parent's layout, then appends it to the target. Works for a widget
// without a parent too, which is how the choices get their first place.
void moveInto(QWidget* widget, QBoxLayout* target)
{
    if (QWidget* parent = widget->parentWidget()) {
        if (QLayout* current = parent->layout()) {
            current->removeWidget(widget);
        }
    }
    target->addWidget(widget);
    // Adding to a layout can give the widget a new parent, and Qt hides a widget whose parent
    // changes, so it has to be shown again.
    widget->show();
}

} // namespace

AvatarChoiceChip::AvatarChoiceChip(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    activateOnEnter(this);
    setText(label);
    setAccessibleName(label);
    // Checkable only to hold the mark: nextCheckState is empty, so a click emits clicked without
    // toggling anything, and the mark waits for setSelected.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void AvatarChoiceChip::setSelected(bool selected)
{
    if (isChecked() == selected) {
        return;
    }
    setChecked(selected);
    // The check mark makes a selected chip wider, so the surrounding layout must ask for the size
    // again and may wrap the row differently.
    updateGeometry();
    update();
}

// Must use the same distances as paintEvent. With a text 40 wide the chip takes 12 + 40 + 12 = 64
// unselected and 88 selected, as the check mark adds 18 and a gap of 6.
QSize AvatarChoiceChip::sizeHint() const
{
    const QFontMetrics metrics(OrvuTheme::of(this).textTheme.labelLarge.font());
    const int check = isChecked() ? 18 + 6 : 0;
    return { 12 + check + metrics.horizontalAdvance(text()) + 12, 36 };
}

void AvatarChoiceChip::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    const OrvuTextStyle style = OrvuTheme::of(this).textTheme.labelLarge;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the outline, 1 wide and centred on the path, stays whole
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool selected = isChecked();
    QColor fill = selected ? OrvuThemeExtension::withOpacity(t.brand, 0.14) : QColor(Qt::transparent);
    // Pressed, hovered and keyboard focus share one look, which replaces the resting fill; a
    // selected chip stays the stronger one with 0.2 against 0.06.
    if (isDown() || underMouse() || hasFocus()) {
        fill = OrvuThemeExtension::withOpacity(t.brand, selected ? 0.2 : 0.06);
    }
    // On a dark page the brand blue alone reads too dim for a label.
    const QColor brand
        = OrvuTheme::of(this).isDark() ? QColor::fromRgba(t.brand).lighter(190) : QColor::fromRgba(t.brand);
    painter.setPen(QPen(selected ? brand : QColor::fromRgba(t.border), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);
    const QColor ink = selected ? brand : QColor::fromRgba(t.textPrimary);
    // The text starts at 12, or at 12 + 18 + 6 = 36 behind the check mark, and ends 12 before the
    // right edge.
    double x = 12;
    if (selected) {
        OrvuIcons::paint(painter, QRectF(x, (height() - 18) / 2.0, 18, 18), kCheckGlyph, ink, 18);
        x += 18 + 6;
    }
    painter.setFont(style.font());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

AvatarColorSwatch::AvatarColorSwatch(const QString& label, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , _color(color)
    , _animation(new QVariantAnimation(this))
{
    activateOnEnter(this);
    // No text is painted on a swatch, so the label is offered as accessible name and tooltip.
    setAccessibleName(label);
    setToolTip(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kTouchSize, kTouchSize);
    _animation->setDuration(160);
    // The animation's value is copied to _mark, and paintEvent derives glow, border width and edge
    // colour from that one number.
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _mark = value.toDouble();
        update();
    });
}

// Marks or unmarks the swatch. An unchanged state returns early, so a repeated call does not
// restart a running fade.
void AvatarColorSwatch::setSelected(bool selected)
{
    if (isChecked() == selected) {
        return;
    }
    setChecked(selected);
    _animation->stop();
    // A swatch that is not on screen takes its final look at once. This is the case for the first
    // marks, set while the section is still being built, so the editor does not open with a fade.
    if (!isVisible()) {
        _mark = selected ? 1 : 0;
        update();
        return;
    }
    // Starts from the mark's present value, not from 0 or 1, so a fade reversed halfway does not
    // jump: unmarked at 0.4, it runs from 0.4 down to 0.
    _animation->setStartValue(_mark);
    _animation->setEndValue(selected ? 1.0 : 0.0);
    _animation->start();
}

// Limits clicks to the circle of the touch highlight. The centre is (28, 28), so a press at (28,
// 0) is 28 away and counts, while the corner (0, 0) is about 39.6 away and does not.
bool AvatarColorSwatch::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= kTouchSize / 2.0;
}

void AvatarColorSwatch::paintEvent(QPaintEvent*)
{
    const OrvuThemeExtension& t = orvuTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double r = kDiameter / 2.0;
    // Painted first so that the highlight lies beneath the swatch and shows as a ring around it.
    if (isDown() || underMouse() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvuThemeExtension::withOpacity(t.textPrimary, isDown() ? 0.12 : 0.06));
        painter.drawEllipse(centre, kTouchSize / 2.0, kTouchSize / 2.0);
    }
    if (_mark > 0) {
        // A soft glow in the brand colour around the chosen swatch.
        QRadialGradient glow(centre, r + 12);
        const QColor strong = OrvuThemeExtension::withOpacity(t.brand, 0.22 * _mark);
        glow.setColorAt(0, strong);
        // Keeps full strength up to the swatch's own edge, at 22 / 34 or about 0.65 of the
        // gradient's radius, and fades to nothing from there outwards.
        glow.setColorAt(r / (r + 12), strong);
        glow.setColorAt(1, OrvuThemeExtension::withOpacity(t.brand, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, r + 12, r + 12);
    }
    // The border grows from 2 to 4 with the mark while the outer radius stays 22, so the colour
    // disc shrinks from 20 to 18; halfway the border is 3 and the disc 19.
    const double border = 2 + 2 * _mark;
    const QColor white = OrvuThemeExtension::withOpacity(0xFFFFFFFF, 0.72);
    const QColor brand = QColor::fromRgba(t.brand);
    // Mixes each channel, alpha included, linearly from the translucent white to the brand colour.
    // At 0 it is all white, at 1 all brand.
    const QColor edge = QColor::fromRgbF(float(white.redF() + (brand.redF() - white.redF()) * _mark),
        float(white.greenF() + (brand.greenF() - white.greenF()) * _mark),
        float(white.blueF() + (brand.blueF() - white.blueF()) * _mark),
        float(white.alphaF() + (brand.alphaF() - white.alphaF()) * _mark));
    // The border is a full disc in the edge colour with the smaller colour disc painted over it,
    // so the order of the two matters.
    painter.setBrush(edge);
    painter.drawEllipse(centre, r, r);
    painter.setBrush(_color);
    painter.drawEllipse(centre, r - border, r - border);
}

// Builds the sections from top to bottom in the order of the calls. The change action may be
// empty; clicks then have no effect.
AvatarControls::AvatarControls(
    const StudentAvatarProfile& profile, std::function<void(StudentAvatarProfile)> change, QWidget* parent)
    : QWidget(parent)
    , _profile(profile)
    , _change(std::move(change))
{
    setObjectName(QStringLiteral("student-avatar-controls"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    using P = StudentAvatarProfile;
    // The last argument decides the look of a section: a colour function gives round swatches,
    // nullptr gives text chips. The key becomes part of the object names of the section and its
    // buttons.
    _addSection<StudentAvatarBody>(layout, QStringLiteral("体态"), kBodyGlyph, "body", &P::body, &bodyLabel, nullptr);
    _addSection<StudentAvatarSkinTone>(
        layout, QStringLiteral("肤色"), kSkinGlyph, "skinTone", &P::skinTone, &skinToneLabel, &studentAvatarSkinColor);
    _addSection<StudentAvatarHairStyle>(
        layout, QStringLiteral("发型"), kHairStyleGlyph, "hairStyle", &P::hairStyle, &hairStyleLabel, nullptr);
    _addSection<StudentAvatarHairColor>(layout, QStringLiteral("发色"), kHairColorGlyph, "hairColor", &P::hairColor,
        &hairColorLabel, &studentAvatarHairColor);
    _addSection<StudentAvatarTop>(layout, QStringLiteral("上装"), kTopGlyph, "top", &P::top, &topLabel, nullptr);
    _addSection<StudentAvatarBottom>(
        layout, QStringLiteral("下装"), kBottomGlyph, "bottom", &P::bottom, &bottomLabel, nullptr);
    _addSection<StudentAvatarShoes>(
        layout, QStringLiteral("鞋"), kShoesGlyph, "shoes", &P::shoes, &shoesLabel, nullptr);
    _addSection<StudentAvatarAccessory>(
        layout, QStringLiteral("配饰"), kAccessoryGlyph, "accessory", &P::accessory, &accessoryLabel, nullptr);
    _addSection<StudentAvatarMood>(layout, QStringLiteral("状态"), kMoodGlyph, "mood", &P::mood, &moodLabel, nullptr);
    // Takes up spare height, so the sections stay together at the top.
    layout->addStretch(1);
}

// Adds one section for the enum E: a heading, then one button per member. The field pointer says
// which part of the profile the section reads and writes, so one template serves all the enums. It
// is defined in this source file, so new sections have to be added here too.
template <typename E>
void AvatarControls::_addSection(QBoxLayout* layout, const QString& title, char32_t icon, const char* key,
    E StudentAvatarProfile::*field, QString (*label)(E), QColor (*color)(E))
{
    auto* section = transparentHolder(this);
    section->setObjectName(QStringLiteral("student-avatar-section-") + QLatin1String(key));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(12);

    // The section title: the icon (18, brand colour), 8, the title.
    auto* heading = transparentHolder(section);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* glyph = new OrvuIconView(icon, 18, heading);
    glyph->setColor(tokenColor(&OrvuThemeExtension::brand));
    row->addWidget(glyph);
    row->addWidget(new OrvuText(title, OrvuTextRole::titleSmall, heading), 1);
    column->addWidget(heading);

    auto* choices = transparentHolder(section);
    // Swatches need no gap: each is 56 wide around a disc of 44, which already leaves 12 between
    // neighbouring discs. Chips fill their width and get 8.
    auto* wrap = color ? new OrvuWrapLayout(0, 0, choices) : new OrvuWrapLayout(8, 8, choices);
    QList<QAbstractButton*> buttons;
    for (const E member : studentAvatarMembers<E>()) {
        QAbstractButton* button = nullptr;
        const QString name = QStringLiteral("student-avatar-%1-%2").arg(QLatin1String(key), studentAvatarName(member));
        if (color) {
            button = new AvatarColorSwatch(label(member), color(member), choices);
        } else {
            button = new AvatarChoiceChip(label(member), choices);
        }
        button->setObjectName(name);
        wrap->addWidget(button);
        // Appended in member order, because the sync below finds the member of a button by its
        // index.
        buttons.append(button);
        // Field and member are copied into the handler, as both are gone by the time a click
        // comes. The handler leaves _profile and the marks alone; setProfile changes them.
        connect(button, &QAbstractButton::clicked, this, [this, field, member] {
            // The profile this was built from with only that field replaced, the chosen one included.
            StudentAvatarProfile next = _profile;
            next.*field = member;
            if (_change) {
                _change(next);
            }
        });
    }
    column->addWidget(choices);
    layout->addWidget(section);

    // Wraps the section's enum type in a plain function of the profile, so setProfile can run
    // through sections of different types in one loop. The captured buttons are children of this
    // widget and live as long as it does.
    _syncs.append([buttons, field](const StudentAvatarProfile& profile) {
        const auto members = studentAvatarMembers<E>();
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const bool selected = members.at(i) == profile.*field;
            if (auto* chip = qobject_cast<AvatarChoiceChip*>(buttons.at(i))) {
                chip->setSelected(selected);
            } else if (auto* swatch = qobject_cast<AvatarColorSwatch*>(buttons.at(i))) {
                swatch->setSelected(selected);
            }
        }
    });
    // Run once right away, so a new section shows the starting profile's choice.
    _syncs.last()(_profile);
}

// Has to replace the stored profile along with the marks, since the next click copies it; with an
// old one, that click would bring back old values in the other fields.
void AvatarControls::setProfile(const StudentAvatarProfile& profile)
{
    _profile = profile;
    for (const auto& sync : _syncs) {
        sync(profile);
    }
}

StudentAvatarEditorSheet::StudentAvatarEditorSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("student-avatar-editor-sheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed vertically, so a parent layout gives the sheet exactly the height in its size hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

double StudentAvatarEditorSheet::_availableHeight() const
{
    // The height a bottom sheet may take: nine sixteenths of the window's page area.
    const QWidget* route = parentWidget();
    // Searches upwards for the modal's page by its object name, which has to match the name set
    // there. When no ancestor has it, the window's height is used instead.
    while (route && route->objectName() != QStringLiteral("orvu-modal-route")) {
        route = route->parentWidget();
    }
    const int area = route ? route->height() : window()->height();
    return area * 9.0 / 16.0;
}

QSize StudentAvatarEditorSheet::sizeHint() const { return { 640, int(std::lround(_extent * _availableHeight())) }; }

// Turns scrolling into a change of the sheet's height and returns what is left, with its sign.
// With 540 available and an extent of 0.92, dy = 50 reaches the limit of 0.98: the sheet takes 32
// and returns 18. At a limit, or scrolling back while the content is not at its top, all of dy is
// returned.
int StudentAvatarEditorSheet::absorbScroll(int dy, bool contentAtTop)
{
    // At least 1, because the height is a divisor below and can be 0.
    const double available = std::max(1.0, _availableHeight());
    double next = _extent;
    if (dy > 0 && _extent < kMaxExtent) {
        next = std::min(kMaxExtent, _extent + dy / available);
    } else if (dy < 0 && contentAtTop && _extent > kMinExtent) {
        // dy is negative here, so adding it shrinks the sheet. From 0.92 with 540 available, dy =
        // -200 stops at 0.72, takes -108 and returns -92.
        next = std::max(kMinExtent, _extent + dy / available);
    } else {
        return dy;
    }
    // Measured from the limited extent, not from dy, so pixels beyond a limit are left to the
    // list.
    const int used = int(std::lround((next - _extent) * available));
    _extent = next;
    setFixedHeight(sizeHint().height());
    updateGeometry();
    return dy - used;
}

void StudentAvatarEditorSheet::paintEvent(QPaintEvent*)
{
    // The page background with the two top corners rounded by 28.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches 28 below the widget, which puts its lower rounded corners out of sight and
    // leaves the bottom edge straight.
    path.addRoundedRect(QRectF(0, 0, width(), height() + 28), 28, 28);
    painter.setClipRect(rect());
    painter.fillPath(path, QColor::fromRgba(orvuTheme(this).canvas));
}

// Builds both arrangements once, places preview and choices in the wide one, then connects to the
// controller. Without a controller it shows the default profile, and reset and choices do nothing.
// The sheet is null in a dialog.
StudentAvatarEditor::StudentAvatarEditor(
    StudentAvatarController* controller, StudentAvatarEditorSheet* sheet, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _sheet(sheet)
{
    setObjectName(QStringLiteral("student-avatar-editor"));
    setAttribute(Qt::WA_TranslucentBackground);
    const StudentAvatarProfile profile = controller ? controller->profile() : StudentAvatarProfile::defaultProfile();
    const OrvuThemeExtension& t = orvuTheme(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bodyLayout = layout;

    auto* header = transparentHolder(this);
    header->setObjectName(QStringLiteral("student-avatar-editor-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(int(t.spaceXl), int(t.spaceLg), int(t.spaceMd), int(t.spaceMd));
    headerRow->setSpacing(0);
    auto* title = new OrvuText(QStringLiteral("虚拟形象"), OrvuTextRole::titleLarge, header);
    title->setMaxLines(1);
    headerRow->addWidget(title, 1, Qt::AlignVCenter);
    _reset = new OrvuIconButton(kResetGlyph, 24, QStringLiteral("重置"), header);
    _reset->setObjectName(QStringLiteral("student-avatar-editor-reset"));
    // The click does not wait for the reset; new state is shown by _follow when the controller
    // signals it.
    connect(_reset, &QAbstractButton::clicked, this, [this] {
        if (_controller) {
            detach(_controller->reset());
        }
    });
    headerRow->addWidget(_reset);
    auto* close = new OrvuIconButton(kCloseGlyph, 24, QStringLiteral("关闭"), header);
    close->setObjectName(QStringLiteral("student-avatar-editor-close"));
    // The modal is looked up at the click, since the editor is built before its container is put
    // into one. Outside a modal the button does nothing.
    connect(close, &QAbstractButton::clicked, this, [this] {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* route = qobject_cast<OrvuModalRoute*>(w)) {
                route->close();
                return;
            }
        }
    });
    headerRow->addWidget(close);
    layout->addWidget(header);

    _stage = new StudentAvatarStage(profile, {}, this);
    // Created without a parent; the first _applyLayout call below moves it into a slot, which
    // gives it one.
    _controls = new AvatarControls(profile, [this](StudentAvatarProfile next) {
        if (_controller) {
            detach(_controller->update(next));
        }
    });

    // Wide: the stage, 320 wide, beside the sections in their own scrolling area.
    _wideRow = transparentHolder(this);
    _wideRow->setObjectName(QStringLiteral("student-avatar-editor-wide"));
    auto* wide = new QHBoxLayout(_wideRow);
    wide->setContentsMargins(24, 0, 24, 24);
    wide->setSpacing(24);
    _wideStageSlot = new QVBoxLayout;
    _wideStageSlot->setContentsMargins(0, 0, 0, 0);
    wide->addLayout(_wideStageSlot);
    _wideScroll = plainScrollArea(_wideRow);
    auto* wideControls = transparentHolder();
    _wideControlsSlot = new QVBoxLayout(wideControls);
    _wideControlsSlot->setContentsMargins(0, 0, 0, 0);
    // Set after the holder has its layout, as QScrollArea::setWidget requires; the same holds for
    // the narrow list.
    _wideScroll->setWidget(wideControls);
    wide->addWidget(_wideScroll, 1);
    layout->addWidget(_wideRow, 1);

    // Narrow: one list of the stage, 310 high, then the sections.
    _narrowList = plainScrollArea(this);
    _narrowList->setObjectName(QStringLiteral("student-avatar-editor-list"));
    // The list always scrolls, also when everything fits.
    _narrowList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* narrow = transparentHolder();
    auto* column = new QVBoxLayout(narrow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _narrowStageSlot = new QVBoxLayout;
    _narrowStageSlot->setContentsMargins(16, 0, 16, 0);
    column->addLayout(_narrowStageSlot);
    _narrowControlsSlot = new QVBoxLayout;
    _narrowControlsSlot->setContentsMargins(16, 16, 16, 32);
    column->addLayout(_narrowControlsSlot);
    _narrowList->setWidget(narrow);
    // Wheel events reach the viewport, and the filter installed last is asked first, so
    // eventFilter can take them before the list scrolls by itself.
    _narrowList->viewport()->installEventFilter(this);
    layout->addWidget(_narrowList, 1);

    // Gives preview and choices a parent and a slot before the real width is known.
    _applyLayout(true);
    // Makes the first resizeEvent apply its arrangement in full, even if that is the wide one
    // again.
    _laidOut = false;
    if (controller) {
        connect(controller, &StudentAvatarController::changed, this, [this] { _follow(); });
    }
    _follow();
}

QScrollArea* StudentAvatarEditor::scrollArea() const { return _wide ? _wideScroll : _narrowList; }

// Copies the controller's state into the widgets. If the controller has been destroyed, the last
// state stays on screen. Reset is disabled while a save runs; the choices stay enabled.
void StudentAvatarEditor::_follow()
{
    if (!_controller) {
        return;
    }
    const StudentAvatarProfile& profile = _controller->profile();
    _stage->setProfile(profile);
    _controls->setProfile(profile);
    _reset->setEnabled(!_controller->isSaving());
}

// Moves preview and choices into the slots of one arrangement and shows only that one. It returns
// early when nothing changes, so widgets are not reparented at each step of a resize.
void StudentAvatarEditor::_applyLayout(bool wide)
{
    if (_laidOut && _wide == wide) {
        return;
    }
    _laidOut = true;
    _wide = wide;
    if (wide) {
        // Lifts the fixed height left by the narrow arrangement, which set minimum and maximum
        // alike; otherwise the preview would stay 310 high. The other branch does the same for the
        // width.
        _stage->setMinimumHeight(0);
        _stage->setMaximumHeight(QWIDGETSIZE_MAX);
        _stage->setFixedWidth(kWideStageWidth);
        moveInto(_stage, _wideStageSlot);
        moveInto(_controls, _wideControlsSlot);
    } else {
        _stage->setMinimumWidth(0);
        _stage->setMaximumWidth(QWIDGETSIZE_MAX);
        _stage->setFixedHeight(kNarrowStageHeight);
        moveInto(_stage, _narrowStageSlot);
        moveInto(_controls, _narrowControlsSlot);
    }
    _wideRow->setVisible(wide);
    _narrowList->setVisible(!wide);
}

void StudentAvatarEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The limit belongs to the wide side: 720 is wide, 719 is narrow.
    _applyLayout(width() >= kWideLayoutWidth);
}

bool StudentAvatarEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Without a sheet, as in the dialog, the event goes on and the list scrolls in the usual way.
    if (watched == _narrowList->viewport() && event->type() == QEvent::Wheel && _sheet) {
        // In the sheet the list's scrolling first drags the sheet (up to its largest, and down at
        // the top of the list), then moves the list.
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt counts scrolling back to the start as positive, absorbScroll the opposite, hence the
        // minus. Pixel deltas are used when the device sends them; otherwise a usual wheel step of
        // 120 towards the user becomes 60 pixels towards the end.
        const int dy = wheel->pixelDelta().isNull() ? -wheel->angleDelta().y() / 2 : -wheel->pixelDelta().y();
        QScrollBar* bar = _narrowList->verticalScrollBar();
        // A list that fits entirely has its bar at the minimum, so it counts as being at the top
        // and the sheet can shrink.
        const int rest = _sheet->absorbScroll(dy, bar->value() <= bar->minimum());
        if (rest != 0) {
            // The scroll bar limits the value to its range, so a remainder too large simply stops
            // at the end.
            bar->setValue(bar->value() + rest);
        }
        // Consumed even when the sheet took everything; passed on, the same movement would scroll
        // the list a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> showStudentAvatarEditor(QWidget* context, StudentAvatarController* controller)
{
    // The builder keeps this guarded pointer, not the raw one. If the controller is gone when the
    // builder runs, the editor receives null and shows the default profile.
    QPointer<StudentAvatarController> owner(controller);
    OrvuAdaptiveModalRequest request;
    request.title = QStringLiteral("虚拟形象");
    request.maxWidth = 980;
    request.maxHeight = kDialogHeight;
    request.contentKey = QStringLiteral("student-avatar-editor-modal");
    request.showDragHandle = false;
    // The sheet paints its own background with rounded corners; an opaque one behind it would fill
    // those corners.
    request.bottomSheetBackgroundColor = QColor(Qt::transparent);
    request.builder = [owner](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
        if (presentation == OrvuAdaptiveModalPresentation::dialog) {
            auto* box = new DialogBox;
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            boxLayout->addWidget(new StudentAvatarEditor(owner, nullptr, box));
            return box;
        }
        auto* sheet = new StudentAvatarEditorSheet;
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        // The sheet is passed twice: as the target of the list's wheel movement and as the parent.
        sheetLayout->addWidget(new StudentAvatarEditor(owner, sheet, sheet));
        return sheet;
    };
    auto shown = showOrvuAdaptiveModal(context, std::move(request));
    co_await std::move(shown);
}

} // namespace orvu
