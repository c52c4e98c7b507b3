#pragma once

#include <QWidget>

class QVariantAnimation;

namespace orvu {

// A thin (2 px) indeterminate bar in the brand colour for a load under way; it moves only while running.
class OrvuLoadingBar : public QWidget {
    Q_OBJECT
public:
    explicit OrvuLoadingBar(QWidget* parent = nullptr);
    void setRunning(bool running);
    [[nodiscard]] bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* _animation;
};

} // namespace orvu
