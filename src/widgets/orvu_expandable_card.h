#pragma once

#include <QWidget>

class QAbstractButton;

namespace orvu {

class OrvuIconView;
class OrvuSurfaceCard;
class OrvuText;

// A surface card with a tappable head (title up to two lines, subtitle one line and an arrow) that
// shows or hides its body below; no divider lines.
class OrvuExpandableCard : public QWidget {
    Q_OBJECT
public:
    OrvuExpandableCard(
        const QString& title, const QString& subtitle, QWidget* body, bool expanded, QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    [[nodiscard]] bool isExpanded() const { return _expanded; }
    [[nodiscard]] QAbstractButton* head() const { return _head; }
    [[nodiscard]] QWidget* body() const { return _body; }
    [[nodiscard]] OrvuText* titleText() const { return _title; }
    [[nodiscard]] OrvuText* subtitleText() const { return _subtitle; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    OrvuSurfaceCard* _card;
    QAbstractButton* _head;
    OrvuText* _title;
    OrvuText* _subtitle;
    OrvuIconView* _arrow;
    QWidget* _body;
    bool _expanded;
};

} // namespace orvu
