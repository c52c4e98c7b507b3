#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvu {

// The sources the "添加到对话" sheet offers, in its order.
enum class AssistantAttachmentSource { resourceLibrary, camera, photos, files };

// One source of the sheet: a tappable column of a round 48 × 48 badge with the icon and the label.
class AssistantAttachmentSourceButton : public QWidget {
    Q_OBJECT
public:
    AssistantAttachmentSourceButton(
        char32_t glyph, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

    [[nodiscard]] QString label() const { return _label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    char32_t _glyph;
    QString _label;
    std::function<void()> _onTap;
    bool _hovered = false;
};

// Opens "添加到对话" above the context ("assistant-attachment-source-modal"): "资源库", "相机",
// "照片" and "文件" ("assistant-attachment-source-resource", "-camera", "-photos", "-files").
// Gives the chosen source; none when closed or dismissed.
[[nodiscard]] QCoro::Task<std::optional<AssistantAttachmentSource>> showAssistantAttachmentSources(QWidget* context);

} // namespace orvu
