/*
 * Draws the widget kit under four themes and saves the windows as pictures for a person to look
 * at. One test fills a two-column page through buildGallery and grabs it; the other grabs a toast
 * and then a modal at two window widths. Both loop over themes() and open a new KitWindow for each
 * picture, so nothing carries over between pictures. The checks are few: one background pixel in
 * the gallery, and that the picture files could be saved.
 */
#include "kit_window.h"

#include "support/async_test.h"
#include "support/screenshots.h"
#include "theme/orvu_icons.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_constrained_content.h"
#include "widgets/orvu_empty_state.h"
#include "widgets/orvu_error_state.h"
#include "widgets/orvu_liquid_glass.h"
#include "widgets/orvu_loading_state.h"
#include "widgets/orvu_modal_action_button.h"
#include "widgets/orvu_modal_frame.h"
#include "widgets/orvu_notice.h"
#include "widgets/orvu_section_header.h"
#include "widgets/orvu_status_badge.h"
#include "widgets/orvu_surface_card.h"
#include "widgets/orvu_text.h"
#include "widgets/orvu_toast.h"

#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orvu;
using orvu::test::KitWindow;
using namespace std::chrono_literals;

namespace {

// The name becomes part of the picture's file name, so two entries sharing one would ask for the
// same path.
struct Named {
    const char* name;
    OrvuThemeData theme;
};

std::vector<Named> themes()
{
    return { { "light", AppTheme::light() }, { "dark", AppTheme::dark() },
        { "mono-light", AppTheme::monochrome(Brightness::light) },
        { "mono-dark", AppTheme::monochrome(Brightness::dark) } };
}

// Gives back two things: the box, which the caller places, and through out the layout inside it,
// which the caller fills. The pointer out must not be null, as it is written without a check.
QWidget* column(QWidget* parent, QVBoxLayout** out)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(12);
    // Without its own margins the column lines up with the margins and spacing of the grid that
    // holds it.
    layout->setContentsMargins(0, 0, 0, 0);
    *out = layout;
    return box;
}

// Expects a page that has no layout yet, because the grid installs itself on it. Most widgets here
// are made without a parent and come to belong to the page once their layout is attached to it.
void buildGallery(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(24, 16, 24, 16);
    grid->setHorizontalSpacing(24);
    QVBoxLayout* left;
    QVBoxLayout* right;
    // The layout pointer has no value until column() writes it, so nothing may be added to a side
    // before its grid line has run.
    grid->addWidget(column(page, &left), 0, 0);
    grid->addWidget(column(page, &right), 0, 1);

    left->addWidget(
        new OrvuSectionHeader(QStringLiteral("今日课程与截止事项"), new QPushButton(QStringLiteral("全部"))));
    auto* cardBody = new QWidget;
    auto* cardLayout = new QVBoxLayout(cardBody);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(new OrvuText(QStringLiteral("高等数学（二）"), OrvuTextRole::titleMedium));
    auto* detail = new OrvuText(QStringLiteral("第三教学楼 302 · 08:00–09:40 · 张老师"), OrvuTextRole::bodyMedium);
    cardLayout->addWidget(detail);
    // This row has no parent while it is filled. Its badges get one when addLayout hooks the row
    // into the card's layout further down.
    auto* badges = new QHBoxLayout;
    badges->addWidget(new OrvuStatusBadge(QStringLiteral("进行中"), OrvuStatusKind::success, OrvuGlyph::success));
    badges->addWidget(new OrvuStatusBadge(QStringLiteral("即将截止"), OrvuStatusKind::warning));
    badges->addWidget(new OrvuStatusBadge(QStringLiteral("已逾期"), OrvuStatusKind::danger, OrvuGlyph::danger));
    badges->addWidget(new OrvuStatusBadge(QStringLiteral("通知"), OrvuStatusKind::info));
    // One overlong label beside four short ones shows how the row copes when a badge asks for a
    // lot of width.
    badges->addWidget(
        new OrvuStatusBadge(QStringLiteral("这是一个很长很长很长很长很长的状态标签文字"), OrvuStatusKind::neutral));
    badges->addStretch(1);
    cardLayout->addLayout(badges);
    // The tap handler does nothing but is present, so the card is drawn as one that was given a
    // handler.
    left->addWidget(new OrvuSurfaceCard(cardBody, { .onTap = [] {} }));
    left->addWidget(
        new OrvuNotice(QStringLiteral("作业《线性代数习题三》将在今晚 23:59 截止。"), OrvuStatusKind::warning));
    left->addWidget(new OrvuNotice(QStringLiteral("课程表已同步。"), OrvuStatusKind::success));
    left->addWidget(new OrvuNotice(
        QStringLiteral("无法连接学习平台，请检查网络后重试。这一条消息故意写得很长很长，用来检查换行和省略号的效果是否"
                       "正确，最多四行，超过的部分应当被省略掉，不会溢出到卡片外面去，也不会被裁掉一半。"),
        OrvuStatusKind::danger, std::nullopt, new QPushButton(QStringLiteral("重试"))));
    left->addWidget(new OrvuNotice(QStringLiteral("新学期校历已发布。"), OrvuStatusKind::info));
    left->addWidget(new OrvuNotice(QStringLiteral("暂无新的提醒。"), OrvuStatusKind::neutral));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("登录")));
    auto* outlined = new QPushButton(QStringLiteral("取消"));
    // Style sheet selectors on a dynamic property are matched when the widget is polished, so the
    // property is set before the button is first shown. A later change would need the style
    // applied again.
    outlined->setProperty("orvuVariant", QStringLiteral("outlined"));
    buttons->addWidget(outlined);
    auto* text = new QPushButton(QStringLiteral("忘记密码"));
    text->setProperty("orvuVariant", QStringLiteral("text"));
    buttons->addWidget(text);
    auto* disabled = new QPushButton(QStringLiteral("不可用"));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addWidget(new OrvuModalActionButton(
        QStringLiteral("刷新"), [] {}, OrvuGlyph::info));
    // Gets a null callback where the button before it gets an empty function, so both forms stand
    // side by side in the picture.
    buttons->addWidget(new OrvuModalActionButton(QStringLiteral("同步中"), nullptr, OrvuGlyph::close));
    buttons->addStretch(1);
    left->addLayout(buttons);
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("学号"));
    left->addWidget(field);
    auto* focused = new QLineEdit(QStringLiteral("20240001"));
    // The gallery test finds the field by this name and uses the pointer unchecked, so the name
    // has to be the same in both places.
    focused->setObjectName(QStringLiteral("focused-field"));
    left->addWidget(focused);
    // The navigation bar and rail as the root shell styles them: checkable tool buttons in a named strip.
    const QStringList tabs
        = { QStringLiteral("首页"), QStringLiteral("学习"), QStringLiteral("课表"), QStringLiteral("我的") };
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("orvu-navigation-bar"));
    // Asks Qt to paint this plain widget's background from the style sheet.
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* barRow = new QHBoxLayout(bar);
    auto* rail = new QWidget;
    rail->setObjectName(QStringLiteral("orvu-navigation-rail"));
    rail->setAttribute(Qt::WA_StyledBackground);
    auto* railColumn = new QVBoxLayout(rail);
    for (const QString& tab : tabs) {
        // Each tab makes one button for the bar and one for the rail, so four tabs give eight
        // buttons in the same order. The casts give the two layout classes the common pointer type
        // that the braced list needs.
        for (QBoxLayout* strip : { static_cast<QBoxLayout*>(barRow), static_cast<QBoxLayout*>(railColumn) }) {
            auto* item = new QToolButton;
            item->setText(tab);
            item->setCheckable(true);
            // Marks the first tab as the current one in both strips. The buttons share no group
            // here, so the single checked state comes from this comparison alone.
            item->setChecked(tab == tabs.first());
            strip->addWidget(item);
        }
    }
    left->addWidget(bar);
    auto* railRow = new QHBoxLayout;
    railRow->addWidget(rail);
    // The stretch takes the spare width; without it the rail would be pulled out to the width of
    // the column.
    railRow->addStretch(1);
    left->addLayout(railRow);

    right->addWidget(new OrvuLoadingState(QStringLiteral("正在加载课程…")));
    right->addWidget(
        new OrvuEmptyState(QStringLiteral("暂无作业"), QStringLiteral("这门课程目前没有需要提交的作业。")));
    right->addWidget(new OrvuErrorState(
        QStringLiteral("加载失败"), QStringLiteral("学习平台暂时无法访问。"), new QPushButton(QStringLiteral("重试"))));
    // Content held to 320 wide in the middle, on a glass surface that this desktop draws unchanged.
    auto* glassy
        = new OrvuNotice(QStringLiteral("居中内容最宽 320，液态玻璃在桌面版不启用。"), OrvuStatusKind::neutral);
    right->addWidget(
        new OrvuConstrainedContent(OrvuLiquidGlassSurface::wrap(glassy, 12, QColor::fromRgba(tokens::light.brand),
                                       QStringLiteral("gallery-liquid-glass"), page),
            320));
    auto* scroll = new QTextEdit;
    // Forty lines cannot fit into a height of 90, so the vertical scroll bar has something to
    // scroll and shows up in the picture.
    scroll->setPlainText(QStringLiteral("滚动条\n").repeated(40));
    scroll->setFixedHeight(90);
    right->addWidget(scroll);
    // Kinds and messages are paired by index: entry 3 joins danger with the long failure text. A
    // new pair needs an entry in both arrays and a higher loop bound.
    const OrvuToastKind kinds[]
        = { OrvuToastKind::info, OrvuToastKind::success, OrvuToastKind::warning, OrvuToastKind::danger };
    const char* messages[]
        = { "正在同步课程表", "邮件已发送", "请先登录后再写邮件", "草稿保存失败：网络连接已断开，请稍后再试一次" };
    for (int i = 0; i < 4; ++i) {
        auto* card = new OrvuToastCard(QString::fromUtf8(messages[i]), kinds[i]);
        // One width for all four cards, so a longer message cannot make its card wider than the
        // others.
        card->setFixedWidth(360);
        right->addWidget(card);
    }
    // The columns differ in height; the closing stretch takes up what is left, so the widgets stay
    // packed at the top.
    left->addStretch(1);
    right->addStretch(1);
}

} // namespace

TEST(InterfaceKitGallery, EveryComponentInEveryTheme)
{
    // The vector returned by themes() lives until the loop ends, so the reference stays valid.
    // KitWindow takes its theme by value, which leaves named.theme intact for the canvas check.
    for (auto& named : themes()) {
        KitWindow w(QSize(1100, 1120), named.theme);
        buildGallery(w.page);
        QApplication::processEvents();
        // Focus is set before the picture so that one field appears in its focused look next to
        // the unfocused one.
        w.page->findChild<QLineEdit*>(QStringLiteral("focused-field"))->setFocus();
        QApplication::processEvents();
        // Polish everything and let the layouts settle before the picture is taken.
        for (QWidget* child : w.window.findChildren<QWidget*>()) {
            child->ensurePolished();
        }
        // Polishing can change size hints and so post layout requests. Handling one may raise
        // another for a parent layout, which the second pass picks up.
        QApplication::processEvents();
        QApplication::processEvents();
        const QImage image = w.window.grab().toImage();
        // The point (2, 2) lies inside the page margins of 24 and 16, so no gallery widget covers
        // it and the window's own background shows.
        EXPECT_EQ(image.pixelColor(2, 2).rgba(), named.theme.extension->canvas) << named.name;
        EXPECT_TRUE(
            image.save(orvu::test::screenshotPath(QStringLiteral("kit"), QStringLiteral("gallery-") + named.name)));
    }
}

TEST(InterfaceKitGallery, ShownToastDialogAndSheet)
{
    for (auto& named : themes()) {
        const QString suffix = QString::fromLatin1(named.name);
        {
            // The enclosing block destroys the toast's window before the modal windows are opened.
            KitWindow w(QSize(900, 600), named.theme);
            auto* layout = new QVBoxLayout(w.page);
            layout->addWidget(new OrvuEmptyState(QStringLiteral("页面内容")));
            OrvuToast::show(w.page, QStringLiteral("评价已保存"), OrvuToastKind::success);
            // The toast has to be up, and still be up, 300 ms after it was asked for, or the
            // picture misses it.
            orvu::test::spin(300ms);
            EXPECT_TRUE(w.window.grab().save(
                orvu::test::screenshotPath(QStringLiteral("kit"), QStringLiteral("toast-") + suffix)));
        }
        // The widths fall on either side of the 699 used for the file name: 900 gives "dialog-"
        // and 560 gives "sheet-".
        for (int width : { 900, 560 }) {
            KitWindow w(QSize(width, 640), named.theme);
            auto* layout = new QVBoxLayout(w.page);
            layout->addWidget(new OrvuEmptyState(QStringLiteral("页面内容")));
            OrvuAdaptiveModalRequest request;
            request.title = QStringLiteral("更新提醒");
            request.maxWidth = 480;
            request.maxHeight = 420;
            // The builder is told the presentation and hands it on to the frame, so the same
            // content serves both widths. It captures nothing and does not depend on when it is
            // called.
            request.builder = [](QWidget*, OrvuAdaptiveModalPresentation presentation) -> QWidget* {
                auto* body
                    = new OrvuText(QStringLiteral("新版本 2.3.0 已发布，包含课程表同步和邮件提醒的改进。现在更新吗？"),
                        OrvuTextRole::bodyMedium);
                auto* footer = new QWidget;
                auto* row = new QHBoxLayout(footer);
                row->addStretch(1);
                auto* later = new QPushButton(QStringLiteral("稍后"));
                later->setProperty("orvuVariant", QStringLiteral("text"));
                row->addWidget(later);
                row->addWidget(new QPushButton(QStringLiteral("立即更新")));
                return new OrvuModalFrame(presentation, QStringLiteral("发现新版本"), OrvuGlyph::info, body,
                    { .trailing = new OrvuStatusBadge(QStringLiteral("推荐"), OrvuStatusKind::info),
                        .actions = { new OrvuModalActionButton(
                            QStringLiteral("查看说明"), [] {}, OrvuGlyph::chevronRight) },
                        .footer = footer });
            };
            // Returns while the modal is still open. The result is awaited after the pop below,
            // since nothing else here would close the modal and waiting earlier would have no end
            // in sight.
            auto result = showOrvuAdaptiveModal(w.page, request);
            QApplication::processEvents();
            const QString kind = width > 699 ? QStringLiteral("dialog-") : QStringLiteral("sheet-");
            EXPECT_TRUE(w.window.grab().save(orvu::test::screenshotPath(QStringLiteral("kit"), kind + suffix)));
            w.navigator->pop();
            (void)orvu::test::await(std::move(result));
        }
    }
}
