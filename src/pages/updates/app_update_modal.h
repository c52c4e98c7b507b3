#pragma once

#include "models/updates/app_update_state.h"
#include "widgets/orvu_adaptive_modal.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace orvu {

class AppUpdateController;
class OrvuModalFrame;

// Opens the update modal ("软件更新", content key "app-update-modal") over the context's navigator
// and completes when it closes. The user page may name the installed version to show the step
// from it to the new one.
QCoro::Task<> showAppUpdateModal(
    QWidget* context, AppUpdateController* controller, std::optional<QString> installedVersionLabel = std::nullopt);

// The inside of the update modal: the version step, the release notes, the status line and the
// buttons. It follows the controller's state while open; closing it never changes that state.
class AppUpdateModalContent : public QWidget {
    Q_OBJECT
public:
    AppUpdateModalContent(AppUpdateController* controller, OrvuAdaptiveModalPresentation presentation,
        std::optional<QString> installedVersionLabel, QWidget* parent = nullptr);

    [[nodiscard]] OrvuModalFrame* frame() const { return _frame; }
    // The release shown: the current state's, else the one held when the modal opened.
    [[nodiscard]] const std::optional<AppUpdateRelease>& shownRelease() const { return _release; }
    // The status line's message (empty when the state has none).
    [[nodiscard]] static QString statusMessage(const AppUpdateState& state);

private:
    void _rebuild();
    [[nodiscard]] QWidget* _buildBody();
    [[nodiscard]] QWidget* _buildActions();
    void _close();
    QCoro::Task<> _openWebsite();

    QPointer<AppUpdateController> _controller;
    OrvuAdaptiveModalPresentation _presentation;
    std::optional<QString> _installedVersionLabel;
    std::optional<AppUpdateRelease> _release;
    OrvuModalFrame* _frame = nullptr;
    QString _focusName; // the control the keyboard was on, while a rebuild took it away
};

} // namespace orvu
