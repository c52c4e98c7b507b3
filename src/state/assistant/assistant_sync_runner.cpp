/*
 * Gives the upload runner a wait looked up from its failures in a row, and a banner text chosen by
 * the type of the stored exception.
 */
#include "state/assistant/assistant_sync_runner.h"

#include "core/failure_text.h"
#include "models/assistant/assistant_logging.h"
#include "services/assistant/ai_assistant_exceptions.h"

#include <algorithm>
#include <array>

namespace orvu {

std::chrono::milliseconds assistantSyncBackoff(int failures)
{
    using std::chrono::seconds;
    static constexpr std::array<seconds, 5> kWaits { seconds(2), seconds(5), seconds(15), seconds(60), seconds(300) };
    // The clamp keeps every count inside the table: 0 gives index 0 and 2 s, 3 gives 15 s, 9 gives
    // index 4 and 300 s.
    const auto index = static_cast<std::size_t>(std::clamp(failures, 1, static_cast<int>(kWaits.size())) - 1);
    return kWaits[index];
}

QString assistantSyncFailureText(const QString& kindText, const std::exception_ptr& error)
{
    try {
        // error must hold an exception, as rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const AiAssistantException& assistantError) {
        return kindText + QStringLiteral("：") + assistantError.message();
    } catch (const std::exception& other) {
        // Shown without its text: only the backend client's errors are worded for the user.
        qCWarning(lcAssistant) << "synchronisation failed:" << kindText << failureText(other);
    } catch (...) {
        qCWarning(lcAssistant) << "synchronisation failed with an unknown error";
    }
    return kindText;
}

} // namespace orvu
