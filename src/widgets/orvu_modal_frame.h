#pragma once

#include "widgets/orvu_adaptive_modal.h"

#include <QList>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace orvu {

class OrvuIconButton;
class OrvuText;

struct OrvuModalFrameOptions {
    QWidget* trailing = nullptr;
    QList<QWidget*> actions {};
    QWidget* footer = nullptr;
    std::optional<QMargins> bodyPadding {};
};

// The usual inside of a modal: a header with icon, title, actions and a close button, the body, and
// an optional footer; in a bottom sheet on a surface with rounded top corners.
class OrvuModalFrame : public QWidget {
    Q_OBJECT
public:
    OrvuModalFrame(OrvuAdaptiveModalPresentation presentation, const QString& title, char32_t icon, QWidget* body,
        OrvuModalFrameOptions options = {}, QWidget* parent = nullptr);

    [[nodiscard]] OrvuAdaptiveModalPresentation presentation() const { return _presentation; }
    [[nodiscard]] QWidget* header() const { return _header; }
    [[nodiscard]] OrvuText* titleText() const { return _title; }
    [[nodiscard]] OrvuIconButton* closeButton() const { return _close; }
    [[nodiscard]] QWidget* body() const { return _body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvuAdaptiveModalPresentation _presentation;
    QWidget* _header;
    OrvuText* _title;
    OrvuIconButton* _close;
    QWidget* _body;
};

} // namespace orvu
