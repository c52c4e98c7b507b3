/*
 * Holds the assistant's state for one signed-in account at a time: conversations, memories,
 * thinking mode, pending turns, quota and the error banner. A session change to another account
 * clears it all and raises the generation; initialize() then loads local data, shows it, and goes
 * on to enrolment, synchronisation and the service's capabilities. Coroutines here remember the
 * owner and generation they started with and test them after waiting, so late results for an
 * earlier account are dropped. Changes reach listeners through the single changed() signal, which
 * stops for good after dispose().
 */
#include "state/assistant/ai_assistant_controller.h"

#include "core/exceptions.h"
#include "models/assistant/assistant_logging.h"
#include "services/assistant/ai_assistant_exceptions.h"
#include "services/assistant/ai_assistant_service.h"
#include "services/assistant/assistant_action_runtime.h"
#include "services/assistant/assistant_history_store.h"
#include "services/assistant/assistant_location_service.h"
#include "services/assistant/assistant_memory_store.h"
#include "services/assistant/assistant_thinking_mode_store.h"
#include "state/assistant/assistant_context_builder.h"
#include "state/assistant/assistant_context_coordinator.h"
#include "state/assistant/assistant_context_page_source.h"
#include "state/assistant/assistant_context_session_source.h"
#include "state/session/app_session_controller.h"
#include "state/ta_courses/ta_course_controller.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvu {

namespace {

const QString kNoAccount = QStringLiteral("当前登录账号不可用。");
const QString kUnavailable = QStringLiteral("Mirel暂时不可用。");
// This and the next sentence are for a first synchronisation that failed while local data stays
// usable; initialisation carries on past both.
const QString kHistorySyncUnavailable = QStringLiteral("本机对话已保留，跨设备同步暂时不可用。");
const QString kMemorySyncUnavailable = QStringLiteral("本机记忆已保留，跨设备同步暂时不可用。");

// Random data comes in 32-bit words, so the count is rounded up and the surplus dropped: 16 bytes
// take 4 words, 5 bytes take 2 words of which 3 bytes go unused.
QByteArray systemRandomBytes(int count)
{
    std::vector<quint32> words(std::size_t((count + 3) / 4));
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(count, '\0');
    std::memcpy(bytes.data(), words.data(), std::size_t(count));
    return bytes;
}

} // namespace

// The activities are always replaced, so an empty list clears them, while an absent retry count
// keeps the old one. The original turn is unchanged.
AiAssistantPendingTurn AiAssistantPendingTurn::copyWith(
    QList<AssistantActivity> newActivities, std::optional<int> newRetryCount) const
{
    AiAssistantPendingTurn copy = *this;
    copy.activities = std::move(newActivities);
    if (newRetryCount) {
        copy.retryCount = *newRetryCount;
    }
    return copy;
}

AiAssistantController::AiAssistantController(AssistantContextCoordinator* contextCoordinator,
    AiAssistantService* service, AppSessionController* session, TaCourseController* taCourses, QObject* parent)
    : AiAssistantController(contextCoordinator, service, session, taCourses, Options {}, parent)
{
}

// Each option left empty gets its production default, so tests replace only what they need. The
// coordinator, service, session and TA controller are kept as plain pointers; a null session means
// no account, and a null service is reported when initialisation needs it.
AiAssistantController::AiAssistantController(AssistantContextCoordinator* contextCoordinator,
    AiAssistantService* service, AppSessionController* session, TaCourseController* taCourses, Options options,
    QObject* parent)
    : QObject(parent)
    , _contextCoordinator(contextCoordinator)
    , _service(service)
    , _session(session)
    , _taCourses(taCourses)
    , _historyStore(options.historyStore ? std::move(options.historyStore)
                                         : std::make_shared<SharedPreferencesAssistantHistoryStore>())
    , _memoryStore(options.memoryStore ? std::move(options.memoryStore)
                                       : std::make_shared<SharedPreferencesAssistantMemoryStore>())
    , _thinkingModeStore(options.thinkingModeStore ? std::move(options.thinkingModeStore)
                                                   : std::make_shared<SharedPreferencesAssistantThinkingModeStore>())
    , _locationService(options.locationService ? std::move(options.locationService)
                                               : std::make_shared<DeviceAssistantLocationService>())
    , _clock(options.clock ? std::move(options.clock) : Clock::system())
    , _delay(options.delay ? std::move(options.delay) : Delay::real())
    , _randomBytes(
          options.randomBytes ? std::move(options.randomBytes) : std::function<QByteArray(int)>(&systemRandomBytes))
{
    // Built in the body because it shares _clock, which must already have its final value.
    AssistantContextBuilder::Options builder;
    builder.session = std::make_shared<AppSessionContextSource>(session);
    builder.pages = std::make_shared<CoordinatorContextPageSource>(contextCoordinator);
    builder.taCourses = taCourses;
    builder.clock = _clock;
    _contextBuilder = std::make_shared<AssistantContextBuilder>(std::move(builder));

    // Records the account without loading anything; that waits for initialize(). Doing it before
    // connecting means a later signal for the same account causes no reset.
    _owner = _normalizedOwner();
    if (session) {
        _sessionListener
            = connect(session, &SessionOwnerSource::changed, this, &AiAssistantController::_handleSessionChanged);
    }
}

// The guard in dispose() makes this harmless after an explicit call.
AiAssistantController::~AiAssistantController() { dispose(); }

// ---- State ----

std::optional<AssistantConversation> AiAssistantController::currentConversation() const
{
    if (!_currentConversationId) {
        return std::nullopt;
    }
    // Gives nothing when the remembered id is no longer in the list.
    return conversationById(*_currentConversationId);
}

std::optional<AssistantConversation> AiAssistantController::conversationById(const QString& id) const
{
    // A negative index means the id is unknown. Otherwise the caller receives a copy, so changing
    // it does not alter the controller's state.
    const qsizetype index = _indexOfConversation(id);
    return index < 0 ? std::nullopt : std::optional<AssistantConversation>(_conversations.at(index));
}

std::optional<AiAssistantPendingTurn> AiAssistantController::pendingTurn() const
{
    return _currentConversationId ? pendingTurnForConversation(*_currentConversationId) : std::nullopt;
}

bool AiAssistantController::isSendingCurrentConversation() const
{
    return _currentConversationId && isConversationSending(*_currentConversationId);
}

bool AiAssistantController::isConversationSending(const QString& conversationId) const
{
    // Sending has no flag of its own: a conversation is sending exactly while it has an entry in
    // _pendingTurns.
    return pendingTurnForConversation(conversationId).has_value();
}

std::optional<AiAssistantPendingTurn> AiAssistantController::pendingTurnForConversation(
    const QString& conversationId) const
{
    for (const AiAssistantPendingTurn& turn : _pendingTurns) {
        if (turn.conversationId == conversationId) {
            return turn;
        }
    }
    return std::nullopt;
}

// ---- Guard, notification, account ----

bool AiAssistantController::_isCurrent(const QString& owner, qint64 generation) const
{
    // The owner alone is not enough: after switching from account A to B and back to A the name
    // matches again, but the generation has risen by 2, so work from the first A period is still
    // recognised as old.
    return !_disposed && _owner == owner && _generation == generation;
}

void AiAssistantController::_notify()
{
    if (!_disposed) {
        Q_EMIT changed();
    }
}

// Returns the session's username in normalised form, so spellings that normalise alike count as
// one account. An empty name counts as no account.
std::optional<QString> AiAssistantController::_normalizedOwner() const
{
    if (!_session) {
        return std::nullopt;
    }
    const QString owner = AssistantActionRuntime::normalizeOwner(_session->username());
    return owner.isEmpty() ? std::nullopt : std::optional<QString>(owner);
}

void AiAssistantController::_handleSessionChanged()
{
    if (_disposed) {
        return;
    }
    // The session's signal does not by itself mean a new account; only a different normalised
    // owner triggers the reset, otherwise the loaded state stays.
    const std::optional<QString> owner = _normalizedOwner();
    if (owner != _owner) {
        _resetForOwner(owner);
    }
}

// Raises the generation first, which turns work still waiting for the previous account stale, then
// returns the account's fields to their starting values. It loads nothing for the new owner, so
// initialize() has to follow.
void AiAssistantController::_resetForOwner(std::optional<QString> owner)
{
    ++_generation;
    _owner = std::move(owner);
    _initializedOwner.reset();
    _initialization.reset();

    _conversations.clear();
    _currentConversationId.reset();
    _capabilities.reset();
    _quota.reset();
    _pendingTurns.clear();

    _loading = false;
    _enabled = true;
    _thinkingMode = AssistantThinkingMode::medium;

    _historyVersion = 0;
    _memoryVersion = 0;
    _memoryEntries.clear();

    // Either synchroniser may not exist, hence the tests.
    if (_historySync) {
        _historySync->reset();
    }
    _historySyncFailures = 0;
    if (_memorySync) {
        _memorySync->reset();
    }
    _memorySyncFailures = 0;
    _firstMemorySyncRunning = false;

    _errorMessage.reset();
    // Notifies once, after every field is cleared, so listeners do not see one account's name
    // beside another's data.
    _notify();
}

// Formats 16 random bytes as a version 4 UUID, so the random source must return at least 16.
QString AiAssistantController::_createRequestId() const
{
    QByteArray bytes = _randomBytes(16);
    // Byte 6 gets the version in its high half (0xAB becomes 0x4B) and byte 8 the variant in its
    // top two bits (0xFF becomes 0xBF, 0x00 becomes 0x80).
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
        + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

// ---- Initialisation ----

QCoro::Task<> AiAssistantController::initialize()
{
    if (_disposed) {
        co_return;
    }
    // Asks the session again instead of relying on _owner, so an account change that has not been
    // handled yet causes its reset here.
    const std::optional<QString> owner = _normalizedOwner();
    if (!owner) {
        _errorMessage = kNoAccount;
        _loading = false;
        _notify();
        co_return;
    }
    if (owner != _owner) {
        _resetForOwner(owner);
    }
    // Set only by a successful run, so calling again after a failure makes a new attempt.
    if (_initializedOwner == owner) {
        co_return;
    }
    if (_startingInitialization) {
        // Called back while the run starts (a listener of its first notification): it is under way.
        co_return;
    }
    // A caller that arrives during a run joins it instead of starting a second one.
    if (!_initialization.isRunning()) {
        _startingInitialization = true;
        SharedTask<void> run(_initializeOwner(*owner, _generation));
        _startingInitialization = false;
        // A run can finish without ever waiting. It has then already cleared _initialization, and
        // storing it would leave a finished task behind.
        if (run.isRunning()) {
            _initialization = std::move(run);
        }
    }
    if (!_initialization.isRunning()) {
        co_return;
    }
    // Only the shared task is touched after the wait: the controller may be gone by then.
    const SharedTask<void> running = _initialization;
    co_await running;
}

// Works in two stages. The first loads local data and makes sure the assistant is enabled for the
// account; the second synchronises, then fetches capabilities and quota. A failure in the first
// skips the second. Errors caught here go to _errorMessage and are not thrown to whoever awaits
// initialize().
QCoro::Task<> AiAssistantController::_initializeOwner(QString owner, qint64 generation)
{
    const LivenessToken alive = _liveness.token();
    // Liveness is tested first, so members are read only while the controller exists. Owner and
    // generation are copies for the same reason.
    const auto current = [this, alive, owner, generation] { return alive.alive() && _isCurrent(owner, generation); };

    _loading = true;
    _errorMessage.reset();
    _notify();

    bool firstStageDone = false;
    QList<AssistantConversation> localConversations;
    QList<AssistantMemoryEntry> localMemories;
    try {
        // All three loads run at once.
        const SharedTask<QList<AssistantConversation>> history(_historyStore->load(owner));
        const SharedTask<AssistantThinkingMode> mode(_thinkingModeStore->load(owner));
        const SharedTask<QList<AssistantMemoryEntry>> memories(_memoryStore->load(owner));
        const QList<AssistantConversation> loaded = co_await history;
        const AssistantThinkingMode loadedMode = co_await mode;
        localMemories = co_await memories;
        // Fields are assigned only after all three loads succeeded, so a failed load leaves no
        // half-filled state.
        if (current()) {
            for (const AssistantConversation& conversation : loaded) {
                // Conversations without messages are dropped.
                if (!conversation.messages.isEmpty()) {
                    localConversations.append(conversation);
                }
            }
            // The visible list gets a fresh conversation when nothing was stored, but
            // localConversations stays empty, so this placeholder is not handed to the first
            // synchronisation.
            _conversations = localConversations.isEmpty() ? QList<AssistantConversation> { _createConversation() }
                                                          : localConversations;
            _thinkingMode = loadedMode;
            _memoryEntries = localMemories;
            _ensureCurrentGeneralConversation();
            // Shows local data before the service is contacted.
            _notify();

            AiAssistantService* service = _service;
            // Every task is bound to a name before it is awaited: g++ 12 destroys some temporaries
            // of an awaited expression twice.
            QCoro::Task<> consent = _mutateAssistantPreference([service, current, owner]() -> QCoro::Task<> {
                // Tested when this step runs and again after the service answers, so a run that
                // has become stale does not go on to enrol its account.
                if (!current()) {
                    co_return;
                }
                if (!service) {
                    throw AiAssistantException(kUnavailable);
                }
                QCoro::Task<bool> asking = service->isEnabled(owner);
                const bool enabled = co_await std::move(asking);
                if (!current() || enabled) {
                    co_return;
                }
                QCoro::Task<> enrolling = service->setEnabled(owner, true);
                co_await std::move(enrolling);
            });
            co_await std::move(consent);
            // Stays false if the account changed during enrolment, which skips the whole second
            // stage.
            firstStageDone = current();
        }
    } catch (...) {
        if (current()) {
            _errorMessage = displayError(std::current_exception());
        }
    }

    bool succeeded = false;
    bool historySyncFailed = false;
    if (firstStageDone) {
        try {
            // The failure is caught separately and kept, so that a failed synchronisation does not
            // end in the outer handler and the memories, capabilities and quota are still
            // attempted.
            std::exception_ptr historyFailure;
            try {
                QCoro::Task<> synchronizing = _synchronizeHistory(owner, generation, localConversations);
                co_await std::move(synchronizing);
            } catch (...) {
                historyFailure = std::current_exception();
            }
            if (historyFailure && current()) {
                qCInfo(lcAssistant) << "the first history synchronisation failed:" << displayError(historyFailure);
                historySyncFailed = true;
                // Counts at least one failure without lowering a higher count already there.
                _historySyncFailures = std::max(_historySyncFailures, 1);
                _errorMessage = kHistorySyncUnavailable;
                _notify();
                // Queues the conversations as they are now rather than localConversations, since
                // they may have changed during the wait.
                _enqueueHistorySync(owner, _persistableConversations(_conversations));
            }
            if (current()) {
                _firstMemorySyncRunning = true;
                _notify();
                std::exception_ptr memoryFailure;
                try {
                    QCoro::Task<> synchronizing = _synchronizeMemories(owner, generation, localMemories);
                    co_await std::move(synchronizing);
                } catch (...) {
                    memoryFailure = std::current_exception();
                }
                if (memoryFailure && current()) {
                    qCInfo(lcAssistant) << "the first memory synchronisation failed:" << displayError(memoryFailure);
                    _memorySyncFailures = std::max(_memorySyncFailures, 1);
                    _errorMessage = kMemorySyncUnavailable;
                    _notify();
                    _enqueueMemorySync(owner, _memoryEntries);
                }
                // Clears the flag after success and failure alike. If the account changed,
                // _resetForOwner has already cleared it and this run must not touch it.
                if (current()) {
                    _firstMemorySyncRunning = false;
                    _notify();
                }
            }
            if (current()) {
                if (!_service) {
                    throw AiAssistantException(kUnavailable);
                }
                // Both requests start before either is awaited.
                const SharedTask<AssistantCapabilities> capabilities(_service->loadCapabilities(owner));
                const SharedTask<AssistantQuota> quota(_service->loadQuota(owner));
                const AssistantCapabilities loadedCapabilities = co_await capabilities;
                const AssistantQuota loadedQuota = co_await quota;
                if (current()) {
                    _capabilities = loadedCapabilities;
                    _quota = loadedQuota;
                    bool stored = true;
                    // A stored mode the service does not offer is replaced by medium and saved.
                    // Saving waits, so the account is tested again afterwards, and a failed save
                    // leaves the initialisation unsuccessful.
                    if (!loadedCapabilities.thinkingModes.contains(_thinkingMode)) {
                        _thinkingMode = AssistantThinkingMode::medium;
                        QCoro::Task<> saving = _thinkingModeStore->save(owner, AssistantThinkingMode::medium);
                        co_await std::move(saving);
                        stored = current();
                    }
                    succeeded = stored;
                }
            }
        } catch (...) {
            if (current()) {
                _errorMessage = displayError(std::current_exception());
            }
        }
    }

    // No further test of the account is needed: succeeded is set right after one, with no wait in
    // between.
    if (succeeded) {
        _enabled = true;
        // The banner survives success only if the first history synchronisation failed and its
        // failure count is still not zero, meaning nothing has reset it since.
        if (historySyncFailed && _historySyncFailures != 0) {
            if (!_errorMessage) {
                _errorMessage = kHistorySyncUnavailable;
            }
        } else {
            _errorMessage.reset();
        }
        _initializedOwner = owner;
    }
    // Runs after failure too, so loading always ends for the current account. A stale run leaves
    // these fields to the account that replaced it.
    if (current()) {
        _loading = false;
        // This run is the one remembered: nothing reset the account since it started.
        _initialization.reset();
        _notify();
    }
}

// ---- Banner and disposal ----

QString AiAssistantController::displayError(const std::exception& error)
{
    // Every error of ours carries its user-facing sentence; others give their text.
    const auto* ours = dynamic_cast<const OrvuError*>(&error);
    const QString text = ours ? ours->message() : QString::fromUtf8(error.what());
    // An error with empty text would show a blank banner, so the general sentence stands in.
    return text.isEmpty() ? kUnavailable : text;
}

// Rethrows to learn the type, because an exception_ptr cannot be inspected directly. A null
// pointer, or something thrown that is not a std::exception, gives the general sentence.
QString AiAssistantController::displayError(const std::exception_ptr& error)
{
    if (!error) {
        return kUnavailable;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return displayError(failure);
    } catch (...) {
        qCWarning(lcAssistant) << "an assistant operation failed with an unknown error";
        return kUnavailable;
    }
}

void AiAssistantController::reportError(const std::exception& error) { reportError(displayError(error)); }

void AiAssistantController::reportError(const QString& text)
{
    if (_disposed) {
        return;
    }
    // Replaces whatever the banner showed, so only the latest error is visible.
    _errorMessage = text.isEmpty() ? kUnavailable : text;
    _notify();
}

void AiAssistantController::clearError()
{
    // Leaves listeners undisturbed when there is nothing to clear.
    if (!_errorMessage) {
        return;
    }
    _errorMessage.reset();
    _notify();
}

// Ends the controller's activity while the object may live on. The flag silences _notify(), and
// together with the raised generation it makes _isCurrent() false for every coroutine still
// waiting.
void AiAssistantController::dispose()
{
    if (_disposed) {
        return;
    }
    _disposed = true;
    ++_generation;
    disconnect(_sessionListener);
    // Removes all receivers of changed(), whoever connected them.
    disconnect(this, &AiAssistantController::changed, nullptr, nullptr);
}

} // namespace orvu
