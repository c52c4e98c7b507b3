#pragma once

#include <QWidget>

namespace orvu {

class OrvuSurfaceCard;
class OrvuText;

// The kit's shared layout of loading, empty and error states: a card with a leading view, a title,
// an optional message and an optional action, all centred.
class OrvuStatePanel : public QWidget {
    Q_OBJECT
public:
    OrvuStatePanel(
        QWidget* leading, const QString& title, const QString& message, QWidget* action, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* leading() const { return _leading; }
    [[nodiscard]] OrvuText* titleText() const { return _title; }
    // Null when no message was given.
    [[nodiscard]] OrvuText* messageText() const { return _message; }
    [[nodiscard]] QWidget* action() const { return _action; }
    [[nodiscard]] OrvuSurfaceCard* card() const { return _card; }

private:
    QWidget* _leading;
    OrvuText* _title;
    OrvuText* _message = nullptr;
    QWidget* _action;
    OrvuSurfaceCard* _card;
};

// A state panel centred in a holder of its own that fills the space it is given. The panel gets
// a readable width (its texts take the width they are given); the holder is named `objectName`.
QWidget* centredStatePanel(QWidget* panel, QWidget* parent, const QString& objectName);

} // namespace orvu
