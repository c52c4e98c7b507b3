/*
 * Surrounds a turn with test doubles and records what its hooks report. The constructor passes the
 * shared clock, delay, location and builder to the scripted service and the services bundle, so a
 * test that changes one of them affects the turn as well. Tests steer through the service and the
 * active flag, then read the recorded lists.
 */
#pragma once

#include "assistant_context_test_support.h"
#include "scripted_turn_service.h"

#include "state/assistant/assistant_turn_steps.h"
#include "support/advancing_delay.h"

#include <QStringList>

#include <memory>

namespace orvu::test {

// A position source that answers with one fixed place.
class FixedLocation final : public AssistantLocationService {
public:
    int fixes = 0;
    QCoro::Task<AssistantCurrentLocationContext> currentLocation() override
    {
        ++fixes;
        co_return AssistantCurrentLocationContext { 22.3, 114.2, 15, contextNow() };
    }
};

// A turn's surroundings: the builder over doubles, a scripted service, and hooks that record
// the progress lines and quota as the controller would keep them.
class TurnFixture : public ContextBuilderFixture {
public:
    TurnFixture()
    {
        service.delay = delay;
        // Read afresh at each call, so a test can end the turn midway by clearing the flag.
        hooks.isActive = [this] { return active; };
        hooks.updateProgress = [this](const QString& line) {
            // Drops a line equal to the one before it: A, A, B, A is kept as A, B, A.
            if (lines.isEmpty() || lines.constLast() != line) {
                lines.append(line);
            }
        };
        hooks.remoteProgress = [this](const AiAssistantRemoteProgress& report) { reports.append(report); };
        hooks.updateQuota = [this](const AssistantQuota& quota) { quotas.append(quota); };
        hooks.createRequestId = [this] { return QStringLiteral("id-%1").arg(++requestIds); };
        // A plain pointer to a member, so the bundle must not outlive the fixture.
        services.service = &service;
        services.builder = builder;
        services.location = location;
        services.clock = clock;
    }

    static AssistantChatResult answer(const QString& text, qint64 remaining = 900)
    {
        AssistantChatResult result;
        result.answer = text;
        result.quota.remainingTokens = remaining;
        return result;
    }

    ScriptedTurnService service;
    std::shared_ptr<AdvancingDelay> delay = std::make_shared<AdvancingDelay>(clock);
    std::shared_ptr<FixedLocation> location = std::make_shared<FixedLocation>();
    AssistantTurnHooks hooks;
    AssistantTurnServices services;
    bool active = true;
    QStringList lines;
    QList<AiAssistantRemoteProgress> reports;
    QList<AssistantQuota> quotas;
    int requestIds = 0;
};

} // namespace orvu::test
