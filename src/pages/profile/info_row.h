#pragma once

#include <QWidget>

namespace orvu {

class OrvuText;

// A label in a 92-wide column and its value (bold, at most two lines), aligned at their tops.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    InfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    [[nodiscard]] OrvuText* valueText() const { return _value; }

private:
    OrvuText* _value;
};

} // namespace orvu
