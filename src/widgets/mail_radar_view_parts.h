#pragma once

#include "models/mail_radar/mail_radar_item.h"
#include "widgets/orvu_adaptive_modal.h"
#include "widgets/orvu_icon_button.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

class QPlainTextEdit;
class QScrollArea;
class QPushButton;

namespace orvu {

class OrvuIconView;
class OrvuProgressRing;
class OrvuText;
struct MailRadarSection;
struct OrvuThemeExtension;

// The small pieces the mail radar view is built from.
namespace mail_radar_view {

namespace icons {
inline constexpr char32_t radar = 0xE8E1; // track_changes
inline constexpr char32_t urgent = 0xE645; // priority_high
inline constexpr char32_t direct = 0xE7FD; // person
inline constexpr char32_t watch = 0xE8F4; // visibility
inline constexpr char32_t pending = 0xE88B; // hourglass_empty
inline constexpr char32_t later = 0xE867; // bookmark_border
inline constexpr char32_t completed = 0xE877; // done_all
inline constexpr char32_t recall = 0xE166; // undo
inline constexpr char32_t completedRow = 0xE86C; // check_circle
inline constexpr char32_t openRow = 0xE0E1; // mail_outline
inline constexpr char32_t scan = 0xE5D5; // refresh
inline constexpr char32_t more = 0xE5D4; // more_vert
inline constexpr char32_t range = 0xE916; // date_range
inline constexpr char32_t dropDown = 0xE5C5; // arrow_drop_down
inline constexpr char32_t save = 0xE161; // save
inline constexpr char32_t edit = 0xE3C9; // edit
inline constexpr char32_t dismiss = 0xE5CD; // close
inline constexpr char32_t expandMore = 0xE5CF;
inline constexpr char32_t expandLess = 0xE5CE;
inline constexpr char32_t memory = 0xE8E8; // verified_user
} // namespace icons

[[nodiscard]] const QStringList& consentParagraphs();
// "立即处理  3".
[[nodiscard]] QString sectionHeading(const MailRadarSection& section);
// The badges of a card, in order, with their colours.
[[nodiscard]] QList<std::pair<QString, QColor>> badgesOf(const OrvuThemeExtension& theme, const MailRadarItem& item);
// A question with "取消" (no) and the action (yes), closing its modal with the answer.
[[nodiscard]] QWidget* buildConfirmContent(
    QWidget* context, const QString& title, const QString& text, const QString& action);

// What a card's and a list row's height is estimated from, read once per build.
struct ItemMetrics {
    explicit ItemMetrics(const QWidget* context);
    [[nodiscard]] int cardHeight(
        const MailRadarItem& item, const QList<std::pair<QString, QColor>>& badges, int width) const;
    [[nodiscard]] int tileHeight() const;

    double titleLine;
    double timeLine;
    double summaryLine;
    double tileTitleLine;
    double tileSummaryLine;
    double summarySize;
    double badgeSize;
    double badgeHeight;

    [[nodiscard]] static double approximateAdvance(const QString& text, double size);
};

// The second line of a card whose analysis is pending.
[[nodiscard]] const QString& pendingSummary();

// A pill: the text in the small label style on the same colour at 12 %.
class Badge : public QWidget {
    Q_OBJECT
public:
    Badge(const QString& text, const QColor& color, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return _text; }
    [[nodiscard]] QColor color() const { return _color; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QFont _font() const;
    QString _text;
    QColor _color;
};

// The 4 × 58 bar at a card's left edge.
class AccentBar : public QWidget {
    Q_OBJECT
public:
    AccentBar(const QColor& color, QWidget* parent = nullptr);
    [[nodiscard]] QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
};

// The unread dot ("未读"), keyed by the item.
class UnreadDot : public QWidget {
    Q_OBJECT
public:
    UnreadDot(const QString& itemKey, int size, const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
};

// The status block's scan button: a spinner in place of its icon while a scan runs.
class ScanButton : public OrvuIconButton {
    Q_OBJECT
public:
    ScanButton(bool scanning, QWidget* parent = nullptr);
    [[nodiscard]] bool isSpinning() const { return _ring != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvuProgressRing* _ring = nullptr;
};

// The look-back selector: an icon and "N 天", compact or full.
class RangeButton : public QAbstractButton {
    Q_OBJECT
public:
    RangeButton(int days, bool compact, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] bool isCompact() const { return _compact; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QFont _font() const;
    bool _compact;
    bool _hovered = false;
};

// The tappable head of a collapsed section.
class SectionHead : public QAbstractButton {
    Q_OBJECT
public:
    SectionHead(char32_t icon, const QString& title, bool expanded, QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    [[nodiscard]] bool isExpanded() const { return _expanded; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvuIconView* _arrow;
    bool _expanded;
};

// A list row of a collapsed section: tapping it runs the callback.
class ItemTile : public QWidget {
    Q_OBJECT
public:
    ItemTile(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> _onTap;
    bool _pressed = false;
    bool _hovered = false;
};

// A column of rows of which only those near the visible part of a scroll area exist as widgets:
// a long radar list costs a few cards, not a thousand. A row's height is its estimate until it is
// built, then what it measures.
class LazyColumn : public QWidget {
    Q_OBJECT
public:
    struct Row {
        std::function<int(int width)> estimate;
        std::function<QWidget*(QWidget* parent)> build;
        // Told the measured height of the built row at a width.
        std::function<void(int width, int height)> measured {};
    };

    LazyColumn(QScrollArea* scroll, int spacing, QWidget* parent = nullptr);
    void addRow(Row row);
    [[nodiscard]] int rowCount() const { return int(_rows.size()); }
    [[nodiscard]] int builtCount() const;

    // Not a height-for-width widget: its height follows its own width through sizeHint, so a layout
    // never places it at a height computed for another width.
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        Row row;
        QPointer<QWidget> widget;
        int builtWidth = -1;
        int height = 0; // measured at builtWidth
        int estimatedWidth = -1;
        int estimated = 0;
    };
    [[nodiscard]] int _height(Entry& entry, int width) const;
    void _schedulePlace();
    void _place();

    QPointer<QScrollArea> _scroll;
    QPointer<QWidget> _viewport;
    int _spacing;
    mutable QList<Entry> _rows;
    mutable int _totalWidth = -1;
    mutable int _total = 0;
    bool _placing = false;
    bool _placePending = false;
};

// The memory candidate editor: closes its modal with the trimmed text, never with blank text.
class MemoryEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 1000;
    MemoryEditor(OrvuAdaptiveModalPresentation presentation, const QString& content, QWidget* parent = nullptr);
    [[nodiscard]] QPlainTextEdit* field() const { return _field; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _limit();
    void _save();
    QPlainTextEdit* _field;
    OrvuText* _counter;
    QPushButton* _saveButton;
};

} // namespace mail_radar_view
} // namespace orvu
