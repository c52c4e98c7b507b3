#pragma once

#include "widgets/orvu_status_kind.h"
#include "widgets/orvu_surface_card.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

namespace orvu {

class OrvuIconView;
class OrvuText;

// What one overview card of the home tab shows.
struct HomeOverviewCardContent {
    QString label;
    QString subtitle;
    QString status;
    QString time;
    QString title;
    OrvuStatusKind tone = OrvuStatusKind::neutral;
    std::optional<QColor> accent {};
    char32_t icon = 0;
    // None: the card does not react to the pointer.
    std::function<void()> onTap {};
};

// The shared frame of the next-class and next-deadline cards: an accent bar on the left, a header
// row (icon, label, subtitle, status), the title and a row with the time.
class HomeOverviewCard : public OrvuSurfaceCard {
    Q_OBJECT
public:
    // `accentKey` names the accent bar (empty: unnamed); `hint` is the accessible description.
    HomeOverviewCard(const QString& key, const QString& accentKey, const QString& hint, QWidget* parent = nullptr);

    void setContent(HomeOverviewCardContent content);
    [[nodiscard]] const HomeOverviewCardContent& content() const { return _content; }
    // The given accent, else the tone's colour (brand for neutral).
    [[nodiscard]] QColor accentColor() const;

    [[nodiscard]] OrvuText* titleText() const { return _title; }
    [[nodiscard]] OrvuText* statusText() const { return _status; }
    [[nodiscard]] OrvuText* subtitleText() const { return _subtitle; }
    [[nodiscard]] OrvuText* timeText() const { return _time; }
    [[nodiscard]] QWidget* accentBar() const { return _accentBar; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _apply();

    HomeOverviewCardContent _content;
    QWidget* _accentBar;
    OrvuIconView* _icon;
    OrvuText* _label;
    OrvuText* _dot;
    OrvuText* _subtitle;
    OrvuText* _status;
    OrvuText* _title;
    OrvuIconView* _clock;
    OrvuText* _time;
    OrvuIconView* _chevron;
};

} // namespace orvu
