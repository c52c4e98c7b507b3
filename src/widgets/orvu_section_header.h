#pragma once

#include <QWidget>

namespace orvu {

class OrvuText;

// A section's title (title small, one line, ellipsised) with an optional action on the right.
// Announced as a heading.
class OrvuSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit OrvuSectionHeader(const QString& title, QWidget* action = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] OrvuText* titleText() const { return _title; }

private:
    OrvuText* _title;
};

} // namespace orvu
