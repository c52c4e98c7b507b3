#pragma once

#include "pages/schedule/schedule_summary_card_list.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QWidget;

namespace orvu {

struct OrvuThemeExtension;

// How a summary card is measured and drawn, shared by the sheets' card widget and the list that
// draws many cards in one widget.
namespace schedule_card_face {

inline constexpr int kAccentWidth = 5;
inline constexpr int kTimeIconSize = 17;
inline constexpr int kChevronSize = 19;
inline constexpr int kLineIconSize = 16;
inline constexpr int kLinkGap = 12;
inline constexpr int kLinkHeight = 44;
inline constexpr int kLinkIconSize = 16;
inline constexpr int kLinkLeast = 16 + 24;

// Measurements of card texts, kept across builds: the list shows the same few hundred texts at the
// same widths build after build, and shaping them was most of what a build cost.
class MeasureCache {
public:
    // Lines of text wrapped at a width, at most maxLines, the last one ellipsised when cut.
    [[nodiscard]] static QStringList wrapped(
        const QString& value, const QFont& font, const QString& fontKey, double width, int maxLines);
    [[nodiscard]] static QString elided(const QString& value, const QFont& font, const QString& fontKey, double width);
    [[nodiscard]] static double advance(const QString& value, const QFont& font, const QString& fontKey);
};

// The fonts of a card's three rows, read from the context's theme on the context's own font.
struct CardFonts {
    QFont time;
    QFont title;
    QFont line;
    QFont link;
    double timeHeight = 0;
    double titleHeight = 0;
    double lineHeight = 0;
    QString timeKey;
    QString titleKey;
    QString lineKey;
    QString linkKey;

    [[nodiscard]] bool sameAs(const CardFonts& other) const
    {
        return timeKey == other.timeKey && titleKey == other.titleKey && lineKey == other.lineKey
            && linkKey == other.linkKey && timeHeight == other.timeHeight && titleHeight == other.titleHeight
            && lineHeight == other.lineHeight;
    }
};

[[nodiscard]] CardFonts cardFonts(const QWidget* context);

// The teacher link's own size: the names whole, the profile icon, at least 44 high.
[[nodiscard]] QSize teacherLinkHint(const QString& text, const QFont& font, const QString& fontKey);
// The width the names get in a link of this width.
[[nodiscard]] double teacherLinkTextWidth(int linkWidth);

// Where everything of one card goes at one width, in the card's own coordinates.
struct CardGeometry {
    QRectF timeIcon, time, chevron, title, lineIcon, line;
    QString timeText, lineText;
    QStringList titleLines;
    // The teacher link's box; empty without a link.
    QRect link;
    bool linkElided = false;
    int height = 0;
};

// The height before any text is laid out (the hints).
[[nodiscard]] int estimatedCardHeight(const ScheduleSummaryCardModel& c, const CardFonts& f, int trailingHeight);
// linkHint: the link's own size when the card has one; the link gets what it asks for while the
// last line keeps room for one character and an ellipsis.
[[nodiscard]] CardGeometry layoutCard(
    const ScheduleSummaryCardModel& c, const CardFonts& f, int width, std::optional<QSize> linkHint);

// The inside of a card: the accent bar (unless a widget of its own draws it), the time row (icon,
// time in the accent, chevron), the title of up to two lines and the last line (place or course).
void paintCardFace(QPainter& painter, const ScheduleSummaryCardModel& c, const CardGeometry& g, const CardFonts& f,
    const OrvuThemeExtension& t, int height, bool accentBar);
// The underlined teacher names and a profile icon in box; hot while pressed or under the pointer.
void paintTeacherLink(QPainter& painter, const QRect& box, const QString& text, bool elided, const QFont& font,
    const OrvuThemeExtension& t, bool hot);
// The card's surface: square, hairline border, a light veil while hovered, pressed or focused.
void paintCardSurface(QPainter& painter, const QRect& card, const OrvuThemeExtension& t, bool hot, bool pressed);

} // namespace schedule_card_face
} // namespace orvu
