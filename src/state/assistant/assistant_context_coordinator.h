#pragma once

#include "models/assistant/assistant_context_payload.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orvu {

class StudyModeController;

// A page's part of the assistant's context, asked for when the assistant needs it.
struct AssistantContextContribution {
    std::function<AssistantCurrentPageContext()> currentPage;
};

class AssistantContextCoordinator;

// Holds one contribution in its coordinator until disposed (or destroyed).
class AssistantContextRegistration {
public:
    AssistantContextRegistration(AssistantContextCoordinator* coordinator, int number);
    ~AssistantContextRegistration();
    AssistantContextRegistration(const AssistantContextRegistration&) = delete;
    AssistantContextRegistration& operator=(const AssistantContextRegistration&) = delete;

    [[nodiscard]] int number() const { return _number; }
    // Removes the contribution and forgets the coordinator; a second call does nothing.
    void dispose();

private:
    QPointer<AssistantContextCoordinator> _coordinator;
    int _number;
};

// Collects the contributions of the pages for the assistant.
class AssistantContextCoordinator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Stores the contribution under the next number (from 0) and notifies.
    [[nodiscard]] std::unique_ptr<AssistantContextRegistration> registerContribution(
        AssistantContextContribution contribution);
    void unregister(int number);

    // In registration order.
    [[nodiscard]] QList<AssistantContextContribution> contributions() const { return _contributions.values(); }
    // The page context of the most recent contribution that gives one, if any.
    [[nodiscard]] std::optional<AssistantCurrentPageContext> currentPage() const;

Q_SIGNALS:
    void changed();

private:
    QMap<int, AssistantContextContribution> _contributions;
    int _next = 0;
};

// What a route's surroundings carry for the assistant, attached to an ancestor widget and found
// from any widget below it.
class AssistantContextScope : public QObject {
    Q_OBJECT
public:
    // Attaches a scope to host (replacing one attached before). The presentation controller lives
    // with the pages (it holds navigator routes), so the scope carries it untyped; pages read it
    // through maybePresentationControllerOf beside that controller.
    static AssistantContextScope* install(QWidget* host, AssistantContextCoordinator* coordinator,
        StudyModeController* studyMode, QObject* presentation = nullptr);

    [[nodiscard]] static AssistantContextCoordinator* maybeOf(const QWidget* context);
    [[nodiscard]] static StudyModeController* maybeStudyModeControllerOf(const QWidget* context);
    [[nodiscard]] static QObject* maybePresentationOf(const QWidget* context);

private:
    AssistantContextScope(
        QWidget* host, AssistantContextCoordinator* coordinator, StudyModeController* studyMode, QObject* presentation);
    [[nodiscard]] static const AssistantContextScope* nearest(const QWidget* context);

    QPointer<AssistantContextCoordinator> _coordinator;
    QPointer<StudyModeController> _studyMode;
    QPointer<QObject> _presentation;
};

} // namespace orvu
