#pragma once

#include "pages/home/home_study_history.h"

#include <QPointer>

#include <memory>

namespace orvu {

class AiAssistantController;
class WindowHub;

// The home tab's study history read from the window's assistant; documents open in study windows
// of the process's window hub.
class AssistantHomeStudyHistory final : public HomeStudyHistorySource {
    Q_OBJECT
public:
    AssistantHomeStudyHistory(
        AiAssistantController* assistant, std::shared_ptr<WindowHub> windows, QObject* parent = nullptr);

    [[nodiscard]] QList<HomeStudyConversation> studyConversationHistory() const override;
    void initialize() override;
    void openStudyDocument(const AssistantStudyDocument& document) override;

private:
    QPointer<AiAssistantController> _assistant;
    std::shared_ptr<WindowHub> _windows;
};

} // namespace orvu
