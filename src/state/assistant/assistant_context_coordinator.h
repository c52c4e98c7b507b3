#pragma once

#include "models/assistant/assistant_context_payload.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orvu {

class AiAssistantController;
class StudyModeController;

// A page's part of the assistant's context, asked for when the assistant needs it. Every provider
// is optional; one that throws counts as giving nothing.
struct AssistantContextContribution {
    using CurrentPage = std::function<std::optional<AssistantCurrentPageContext>()>;

    AssistantContextContribution() = default;
    // Most pages offer only their current page.
    AssistantContextContribution(CurrentPage page)
        : currentPage(std::move(page))
    {
    }

    CurrentPage currentPage;
    std::function<std::optional<QList<AssistantMailSummaryContext>>()> mailSummaries;
    std::function<QCoro::Task<QList<AssistantMailSummaryContext>>()> loadMailSummaries;
    std::function<std::optional<AssistantSelectedMailContext>()> selectedMail;
    // No page offers school activities; the slot stays empty.
    std::function<QList<AssistantSchoolActivityContext>()> schoolActivities;
};

// Everything the live contributions give at one moment.
struct AssistantContextSnapshot {
    static constexpr int kMaxMailSummaries = 24;
    static constexpr int kMaxSchoolActivities = 30;

    std::optional<AssistantCurrentPageContext> currentPage;
    QList<AssistantMailSummaryContext> mailSummaries; // at most 24
    std::optional<AssistantSelectedMailContext> selectedMail;
    QList<AssistantSchoolActivityContext> schoolActivities; // never produced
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
    [[nodiscard]] AssistantContextCoordinator* coordinator() const { return _coordinator.data(); }
    // Removes the contribution and forgets the coordinator; a second call does nothing.
    void dispose();

private:
    QPointer<AssistantContextCoordinator> _coordinator;
    int _number;
};

// Collects the contributions of the pages for the assistant, one per window.
class AssistantContextCoordinator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Stores the contribution under the next number (from 1, never reused) and notifies.
    [[nodiscard]] std::unique_ptr<AssistantContextRegistration> registerContribution(
        AssistantContextContribution contribution);
    // Notifies only when something was removed.
    void unregister(int number);

    // In registration order.
    [[nodiscard]] QList<AssistantContextContribution> contributions() const { return _contributions.values(); }
    // The last page context given, walking in registration order.
    [[nodiscard]] std::optional<AssistantCurrentPageContext> currentPage() const;
    // Never throws.
    [[nodiscard]] AssistantContextSnapshot snapshot() const;
    [[nodiscard]] bool canLoadMailSummaries() const;
    // Asks every page for its summaries (loader first, its synchronous list when that fails),
    // drops repeats and keeps the first 24. Never fails; pages that go while it waits are skipped.
    [[nodiscard]] QCoro::Task<QList<AssistantMailSummaryContext>> loadMailSummaries();

    // The key two pages' copies of one message share.
    [[nodiscard]] static QString mailSummaryKey(const AssistantMailSummaryContext& summary);

Q_SIGNALS:
    void changed();

private:
    QMap<int, AssistantContextContribution> _contributions;
    int _next = 1;
};

// Opens the assistant. Two openers are the same when they share one callback object, so a scope
// rebuilt with the root's opener does not look changed.
class AssistantOpener {
public:
    using Callback = std::function<QCoro::Task<>()>;

    AssistantOpener() = default;
    explicit AssistantOpener(Callback callback);

    [[nodiscard]] explicit operator bool() const { return _callback && *_callback; }
    [[nodiscard]] QCoro::Task<> operator()() const;
    bool operator==(const AssistantOpener& other) const { return _callback == other._callback; }

private:
    std::shared_ptr<const Callback> _callback;
};

// What a scope carries.
struct AssistantContextScopeValues {
    AssistantContextCoordinator* coordinator = nullptr;
    AiAssistantController* assistantController = nullptr;
    // Lives with the pages (it holds navigator routes), so it is carried untyped.
    QObject* presentationController = nullptr;
    StudyModeController* studyModeController = nullptr;
    AssistantOpener openAssistant;
};

// What a route's surroundings carry for the assistant, attached to an ancestor widget and found
// from any widget below it.
class AssistantContextScope : public QObject {
    Q_OBJECT
public:
    // Attaches a scope to host, or updates the one already there; dependants hear of it when a
    // controller is another object or the opener another callback.
    static AssistantContextScope* install(QWidget* host, AssistantContextScopeValues values);
    static AssistantContextScope* install(QWidget* host, AssistantContextCoordinator* coordinator,
        StudyModeController* studyMode, QObject* presentation = nullptr);

    [[nodiscard]] static AssistantContextCoordinator* maybeOf(const QWidget* context);
    [[nodiscard]] static AiAssistantController* maybeAssistantControllerOf(const QWidget* context);
    [[nodiscard]] static QObject* maybePresentationOf(const QWidget* context);
    [[nodiscard]] static StudyModeController* maybeStudyModeControllerOf(const QWidget* context);
    // An empty opener when there is no scope or it offers none.
    [[nodiscard]] static AssistantOpener maybeOpenAssistantOf(const QWidget* context);

    // Calls onChanged (with dependant as its context) whenever any scope changes or a new one is
    // installed, so the dependant looks its surroundings up again. A second call for the same
    // dependant replaces the first.
    static void dependOn(QObject* dependant, std::function<void()> onChanged);

    [[nodiscard]] AssistantContextScopeValues values() const;

Q_SIGNALS:
    void changed();

private:
    AssistantContextScope(QWidget* host, const AssistantContextScopeValues& values);
    [[nodiscard]] static const AssistantContextScope* nearest(const QWidget* context);
    // True when a dependant has to look again.
    bool _set(const AssistantContextScopeValues& values);

    // The controllers may go before the scope.
    QPointer<AssistantContextCoordinator> _coordinator;
    QPointer<AiAssistantController> _assistant;
    QPointer<QObject> _presentation;
    QPointer<StudyModeController> _studyMode;
    AssistantOpener _openAssistant;
};

// Keeps one page's contribution registered with the coordinator of its nearest scope: looks it up
// when asked (the page calls refresh() when it is shown) and whenever a scope changes, and
// registers again only when the coordinator is another one. The page holds it as its last member,
// so the contribution goes before the state its providers read.
class AssistantContextBinding : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<AssistantContextContribution()>;

    AssistantContextBinding(QWidget* page, Factory contribution);
    ~AssistantContextBinding() override;

    void refresh();
    [[nodiscard]] AssistantContextRegistration* registration() const { return _registration.get(); }

private:
    QPointer<QWidget> _page;
    Factory _contribution;
    QPointer<AssistantContextCoordinator> _coordinator;
    std::unique_ptr<AssistantContextRegistration> _registration;
};

} // namespace orvu
