/*
 * Loads, saves and clears one username and password pair, kept as a JSON record in secure storage
 * or behind a method channel, as configured. A logout marker outranks the record: while it is set,
 * loading deletes the stored copies and returns nothing. Without a primary record, loading
 * searches the older locations, writes what it finds as the primary record and then cleans up. The
 * larger clean-ups run their steps through runEach(), so a failing step does not keep later ones
 * from being tried. Each public operation passes a shared Impl to a static coroutine, which keeps
 * it alive until the work ends.
 */
#include "services/session/credential_store.h"

#include "config/app_config.h"
#include "core/json.h"

#include <exception>
#include <functional>
#include <vector>

namespace orvu {

namespace {

namespace codes {
constexpr const char* recordCorrupt = "credential_record_corrupt";
// Raised for incomplete split keys and for bad legacy data from the channel. A damaged combined
// record from the legacy macOS location goes through decodeRecord() and therefore carries
// recordCorrupt.
constexpr const char* legacyRecordCorrupt = "legacy_credential_record_corrupt";
constexpr const char* clearFailed = "credential_clear_failed";
constexpr const char* legacyCleanupFailed = "legacy_credential_cleanup_failed";
constexpr const char* writeFailed = "credential_write_failed";
constexpr const char* tombstoneFailed = "logout_tombstone_failed";
constexpr const char* legacyClearFailed = "legacy_clear_failed";
} // namespace codes

namespace methods {
// Sent as they stand over config.channel, so the handler must know exactly these names.
constexpr const char* readSecureCredentials = "readSecureCredentials";
constexpr const char* writeSecureCredentials = "writeSecureCredentials";
constexpr const char* clearSecureCredentials = "clearSecureCredentials";
constexpr const char* readLogoutTombstone = "readLogoutTombstone";
constexpr const char* setLogoutTombstone = "setLogoutTombstone";
constexpr const char* readLegacyCredentials = "readLegacyCredentials";
constexpr const char* clearLegacyCredentials = "clearLegacyCredentials";
constexpr const char* clearLegacySecureCredentials = "clearLegacySecureCredentials";
} // namespace methods

namespace messages {
constexpr const char* writeFailed = "Unable to durably write secure credentials.";
constexpr const char* clearFailed = "One or more credential records could not be cleared.";
constexpr const char* tombstoneFailed = "Unable to durably update logout state.";
constexpr const char* legacyClearFailed = "Unable to durably clear legacy credentials.";
} // namespace messages

constexpr const char* valueKey = "value";
constexpr const char* blockedKey = "blocked";

PlatformException clearFailedError()
{
    return PlatformException(codes::clearFailed, "One or more credential records could not be cleared.");
}

PlatformException legacyCleanupFailedError()
{
    return PlatformException(codes::legacyCleanupFailed, "One or more legacy credential records remain.");
}

// Accepts a pair only if both parts exist, the username is not blank and the password is not
// empty. The username is trimmed but the password is kept as it is, since spaces may belong to it:
// "  ann " becomes "ann", while a password of one space passes.
std::optional<StoredCredentials> validCredentials(
    const std::optional<QString>& username, const std::optional<QString>& password)
{
    if (!username || !password) {
        return std::nullopt;
    }
    const QString trimmed = username->trimmed();
    if (trimmed.isEmpty() || password->isEmpty()) {
        return std::nullopt;
    }
    return StoredCredentials { trimmed, *password };
}

std::optional<StoredCredentials> credentialsInJson(const Json& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto field = [&](const char* key) -> std::optional<QString> {
        const auto found = object.find(key);
        return found == object.end() ? std::nullopt : jsonString(*found);
    };
    return validCredentials(field("username"), field("password"));
}

// A record that exists but cannot be used is an error, not an absence. load() therefore fails on
// it instead of quietly moving on to an older copy. The label only serves the message.
StoredCredentials decodeRecord(const QString& text, const QString& label)
{
    if (text.trimmed().isEmpty()) {
        throw PlatformException(
            codes::recordCorrupt, QStringLiteral("The ") + label + QStringLiteral(" credential record is empty."));
    }
    const QString invalid = QStringLiteral("The ") + label + QStringLiteral(" credential record is invalid: ");
    Json json;
    try {
        json = parseJson(text.toUtf8());
    } catch (const FormatException& error) {
        throw PlatformException(codes::recordCorrupt, invalid + error.message());
    }
    if (!json.is_object()) {
        throw PlatformException(codes::recordCorrupt, invalid + QStringLiteral("Credential record is not an object."));
    }
    auto credentials = credentialsInJson(json);
    if (!credentials) {
        throw PlatformException(codes::recordCorrupt, invalid + QStringLiteral("Credential fields are incomplete."));
    }
    return *credentials;
}

// The field names must match those read by credentialsInJson(), or records written here could not
// be loaded again.
QString encodeRecord(const StoredCredentials& credentials)
{
    Json record = Json::object();
    record["username"] = credentials.username.toStdString();
    record["password"] = credentials.password.toStdString();
    return dumpJsonText(record);
}

using Step = std::function<QCoro::Task<>()>;

QString trueText() { return QStringLiteral("true"); }

// A step's error, kept instead of raised (a task cannot carry an exception_ptr itself).
struct StepOutcome {
    std::exception_ptr error;
    // True means that the step failed.
    explicit operator bool() const { return bool(error); }
};

// Catches everything, including exceptions not derived from std::exception, so awaiting it does
// not raise the step's error. The caller has to look at the outcome.
QCoro::Task<StepOutcome> attempt(QCoro::Task<> step)
{
    StepOutcome outcome;
    try {
        co_await std::move(step);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Runs every step in order, whatever the earlier ones did; true when none failed.
QCoro::Task<bool> runEach(std::vector<Step> steps)
{
    bool ok = true;
    for (const Step& step : steps) {
        // Steps are functions because a QCoro task starts running as soon as it is created.
        // Calling each one here starts it only after the previous one has finished.
        const StepOutcome outcome = co_await attempt(step());
        if (outcome) {
            ok = false;
        }
    }
    co_return ok;
}

} // namespace

CredentialStoreConfig CredentialStoreConfig::desktop()
{
    // Only the two account names are set; the other fields keep the defaults of the struct.
    CredentialStoreConfig config;
    config.primary.accountName = AppConfig::secureStorageAccountName();
    config.legacyMacOs.accountName = QString();
    return config;
}

struct SecureCredentialStore::Impl {
    std::shared_ptr<SecureStorage> storage;
    std::shared_ptr<MethodChannelRegistry> channels;
    CredentialStoreConfig config;

    QCoro::Task<Json> invoke(const char* method, Json arguments = nullptr)
    {
        // A null registry is reported like a channel without a handler. readChannelLegacy() and
        // clearChannelLegacy() take that to mean there is nothing old to handle; other callers let
        // the exception pass.
        if (!channels) {
            throw MissingPluginException(QStringLiteral("No handler for ") + config.channel);
        }
        Json answer = co_await channels->invoke(config.channel, QString::fromLatin1(method), std::move(arguments));
        co_return answer;
    }

    // The channel answered true, or failed with code.
    QCoro::Task<> invokeConfirmed(const char* method, Json arguments, const char* code, const char* message)
    {
        const Json answer = co_await invoke(method, std::move(arguments));
        // The type is tested first, so null, a number or a string counts as unconfirmed and never
        // reaches get<bool>().
        if (!(answer.is_boolean() && answer.get<bool>())) {
            throw PlatformException(QString::fromLatin1(code), QString::fromLatin1(message));
        }
    }

    // --- the primary record and the marker, in secure storage or behind the channel

    QCoro::Task<std::optional<QString>> readRecord()
    {
        // The same setting selects the place for reading, writing and deleting both the record and
        // the marker. These branches must agree, or data written in one place would be looked for
        // in the other.
        if (!config.useNativeCredentialChannel) {
            auto record = co_await storage->read(credential_keys::record, config.primary);
            co_return record;
        }
        const Json answer = co_await invoke(methods::readSecureCredentials);
        co_return jsonString(answer);
    }

    // Through the channel, any answer other than true raises an error. Callers rely on this,
    // because they remove older copies only after this write has succeeded.
    QCoro::Task<> writeRecord(QString text)
    {
        if (!config.useNativeCredentialChannel) {
            co_await storage->write(credential_keys::record, text, config.primary);
            co_return;
        }
        Json arguments = Json::object();
        arguments[valueKey] = text.toStdString();
        co_await invokeConfirmed(methods::writeSecureCredentials, std::move(arguments), codes::writeFailed,
            "Unable to durably write secure credentials.");
    }

    QCoro::Task<> deleteRecord()
    {
        if (!config.useNativeCredentialChannel) {
            co_await storage->remove(credential_keys::record, config.primary);
            co_return;
        }
        co_await invokeConfirmed(methods::clearSecureCredentials, nullptr, codes::clearFailed, messages::clearFailed);
    }

    // In secure storage the mere presence of the key counts, whatever its value; through the
    // channel only a boolean true does.
    QCoro::Task<bool> primaryMarkerSet()
    {
        if (!config.useNativeCredentialChannel) {
            const auto marker = co_await storage->read(credential_keys::logoutMarker, config.primary);
            co_return marker.has_value();
        }
        const Json answer = co_await invoke(methods::readLogoutTombstone);
        co_return answer.is_boolean() && answer.get<bool>();
    }

    QCoro::Task<> setPrimaryMarker(bool blocked)
    {
        if (!config.useNativeCredentialChannel) {
            if (blocked) {
                co_await storage->write(credential_keys::logoutMarker, trueText(), config.primary);
            } else {
                // Lifting the marker must remove the key. Storing "false" would still read as
                // signed out, because only presence is checked.
                co_await storage->remove(credential_keys::logoutMarker, config.primary);
            }
            co_return;
        }
        Json arguments = Json::object();
        arguments[blockedKey] = blocked;
        co_await invokeConfirmed(
            methods::setLogoutTombstone, std::move(arguments), codes::tombstoneFailed, messages::tombstoneFailed);
    }

    // Either marker is enough to count as signed out. The legacy one is read only when the primary
    // is clear and migration is on, which is why updateMarkers() has to change both.
    QCoro::Task<bool> isSignedOut()
    {
        const bool primary = co_await primaryMarkerSet();
        if (primary || !config.migrateLegacyMacOsStore) {
            co_return primary;
        }
        const auto legacy = co_await storage->read(credential_keys::logoutMarker, config.legacyMacOs);
        co_return legacy.has_value();
    }

    // (No ternaries in coroutines: g++ 12 destroys their temporaries twice.)
    QCoro::Task<> legacyMarkerStep(bool blocked)
    {
        if (blocked) {
            return storage->write(credential_keys::logoutMarker, trueText(), config.legacyMacOs);
        }
        return storage->remove(credential_keys::logoutMarker, config.legacyMacOs);
    }

    // Sets (or lifts) the marker in both locations; both are tried, the first error is raised.
    QCoro::Task<> updateMarkers(bool blocked)
    {
        const StepOutcome primary = co_await attempt(setPrimaryMarker(blocked));
        std::exception_ptr first = primary.error;
        if (config.migrateLegacyMacOsStore) {
            const StepOutcome legacy = co_await attempt(legacyMarkerStep(blocked));
            if (!first) {
                first = legacy.error;
            }
        }
        if (first) {
            std::rethrow_exception(first);
        }
    }

    // --- legacy copies

    // Both split keys of a location, read together.
    QCoro::Task<std::optional<StoredCredentials>> readSplit(SecureStorageOptions location)
    {
        // Both reads are started before the first is awaited, so they can overlap.
        auto usernameRead = storage->read(credential_keys::legacyUsername, location);
        auto passwordRead = storage->read(credential_keys::legacyPassword, location);
        std::optional<QString> username;
        std::optional<QString> password;
        std::exception_ptr error;
        try {
            username = co_await std::move(usernameRead);
        } catch (...) {
            // The error is held back so that the password read is awaited as well. If both fail,
            // the username's error is the one raised.
            error = std::current_exception();
        }
        try {
            password = co_await std::move(passwordRead);
        } catch (...) {
            if (!error) {
                error = std::current_exception();
            }
        }
        if (error) {
            std::rethrow_exception(error);
        }
        // Neither key present means nothing is stored here. Just one of them, such as a username
        // without a password, is a damaged record and raises an error below.
        if (!username && !password) {
            co_return std::nullopt;
        }
        auto credentials = validCredentials(username, password);
        if (!credentials) {
            throw PlatformException(codes::legacyRecordCorrupt, "Legacy secure credential fields are incomplete.");
        }
        co_return credentials;
    }

    // A missing handler or a null answer means no legacy data. Any other answer must be an object
    // holding a complete pair, otherwise it counts as corrupt.
    QCoro::Task<std::optional<StoredCredentials>> readChannelLegacy()
    {
        Json answer;
        bool missing = false;
        try {
            answer = co_await invoke(methods::readLegacyCredentials);
        } catch (const MissingPluginException&) {
            missing = true;
        }
        if (missing || answer.is_null()) {
            co_return std::nullopt;
        }
        if (!answer.is_object()) {
            throw PlatformException(codes::legacyRecordCorrupt, "Legacy credential data has an invalid format.");
        }
        auto credentials = credentialsInJson(answer);
        if (!credentials) {
            throw PlatformException(codes::legacyRecordCorrupt, "Legacy credential fields are incomplete.");
        }
        co_return credentials;
    }

    // No handler: nothing to clear.
    QCoro::Task<> clearChannelLegacy()
    {
        Json answer;
        bool missing = false;
        try {
            answer = co_await invoke(methods::clearLegacyCredentials);
        } catch (const MissingPluginException&) {
            missing = true;
        }
        // Once a handler exists, it has to confirm with true; silence in the form of null is
        // treated as a failure.
        if (!missing && !(answer.is_boolean() && answer.get<bool>())) {
            throw PlatformException(codes::legacyClearFailed, "Unable to durably clear legacy credentials.");
        }
    }

    // The three credential keys of the legacy macOS location, in order; the first failure stops.
    QCoro::Task<> deleteLegacyMacOsCredentialKeys()
    {
        for (const char* key :
            { credential_keys::record, credential_keys::legacyUsername, credential_keys::legacyPassword }) {
            co_await storage->remove(QString::fromLatin1(key), config.legacyMacOs);
        }
    }

    // Best effort: the legacy macOS credential keys, then its marker; errors are ignored.
    QCoro::Task<> tidyLegacyMacOsLocation()
    {
        (void)co_await attempt(deleteLegacyMacOsCredentialKeys());
        (void)co_await attempt(storage->remove(credential_keys::logoutMarker, config.legacyMacOs));
    }

    QCoro::Task<> removeFrom(const char* key, const SecureStorageOptions& location)
    {
        return storage->remove(QString::fromLatin1(key), location);
    }

    // Every copy; each step is tried. True when all of them succeeded.
    QCoro::Task<bool> deleteAllCopies()
    {
        // The steps capture a plain this, which holds because the static operations own a shared
        // pointer to Impl while they await this method. Logout markers are not among the copies,
        // so a signed-out state survives the deletion.
        std::vector<Step> steps {
            [this] { return deleteRecord(); },
            [this] { return removeFrom(credential_keys::legacyUsername, config.primary); },
            [this] { return removeFrom(credential_keys::legacyPassword, config.primary); },
        };
        if (config.migrateLegacyMacOsStore) {
            // The legacy keys form a single step: a failure among them skips the remaining keys of
            // that location, but the channel step still runs.
            steps.push_back([this] { return deleteLegacyMacOsCredentialKeys(); });
        }
        steps.push_back([this] { return clearChannelLegacy(); });
        const bool ok = co_await runEach(std::move(steps));
        co_return ok;
    }

    // Every step is tried; any failure fails the whole clean-up.
    QCoro::Task<> strictLegacyCleanup()
    {
        // The primary record is not in this list, as it is the copy that must remain.
        std::vector<Step> steps {
            [this] { return removeFrom(credential_keys::legacyUsername, config.primary); },
            [this] { return removeFrom(credential_keys::legacyPassword, config.primary); },
            [this] { return clearChannelLegacy(); },
        };
        // Unlike clearChannelLegacy(), this call does not forgive a missing handler: the step then
        // fails, and with it the whole clean-up.
        if (config.useNativeCredentialChannel) {
            steps.push_back([this] {
                return invokeConfirmed(methods::clearLegacySecureCredentials, nullptr, codes::legacyClearFailed,
                    messages::legacyClearFailed);
            });
        }
        if (config.migrateLegacyMacOsStore) {
            for (const char* key : { credential_keys::record, credential_keys::legacyUsername,
                     credential_keys::legacyPassword, credential_keys::logoutMarker }) {
                // Here every key is a step of its own, so one that cannot be removed does not hold
                // back the others. The key is captured by value because the loop variable changes
                // before the step runs.
                steps.push_back([this, key] { return removeFrom(key, config.legacyMacOs); });
            }
        }
        const bool ok = co_await runEach(std::move(steps));
        if (!ok) {
            throw legacyCleanupFailedError();
        }
    }

    // For the case where a primary record was already loaded. Leftover copies do not affect that
    // result, and the next load tries to remove them again.
    QCoro::Task<> bestEffortLegacyCleanup() { (void)co_await attempt(strictLegacyCleanup()); }

    // --- the three operations

    static QCoro::Task<std::optional<StoredCredentials>> load(std::shared_ptr<Impl> self)
    {
        // Checked before any record is read, so credentials left over from an incomplete sign-out
        // are not returned. The marker stays set, and each further load repeats the deletion until
        // credentials are saved again.
        const bool signedOut = co_await self->isSignedOut();
        if (signedOut) {
            const bool cleared = co_await self->deleteAllCopies();
            if (!cleared) {
                throw clearFailedError();
            }
            co_return std::nullopt;
        }

        const std::optional<QString> primary = co_await self->readRecord();
        if (primary) {
            // Decoding comes before the clean-up: if the primary record is corrupt, this throws
            // and the older copies are left untouched.
            StoredCredentials credentials = decodeRecord(*primary, QStringLiteral("primary"));
            co_await self->bestEffortLegacyCleanup();
            co_return credentials;
        }

        if (self->config.migrateLegacyMacOsStore) {
            // The combined record takes precedence, and the split keys are read only when it is
            // absent. A corrupt combined record raises an error instead of falling back to them.
            const auto combined = co_await self->storage->read(credential_keys::record, self->config.legacyMacOs);
            std::optional<StoredCredentials> migrated;
            if (combined) {
                migrated = decodeRecord(*combined, QStringLiteral("legacy macOS combined"));
            } else {
                migrated = co_await self->readSplit(self->config.legacyMacOs);
            }
            if (migrated) {
                // The new record is written before the old ones are removed. If the write fails,
                // the legacy copy is still there for the next load.
                co_await self->writeRecord(encodeRecord(*migrated));
                co_await self->tidyLegacyMacOsLocation();
                co_return migrated;
            }
        }

        // Last places to look: split keys in the primary location, then the channel's legacy data.
        // The first one that holds a pair wins.
        std::optional<StoredCredentials> found = co_await self->readSplit(self->config.primary);
        if (!found) {
            found = co_await self->readChannelLegacy();
        }
        if (!found) {
            co_return std::nullopt;
        }
        co_await self->writeRecord(encodeRecord(*found));
        // A failure here makes this load fail although the record is already written. The next
        // load finds that primary record and cleans up on a best-effort basis.
        co_await self->strictLegacyCleanup();
        co_return found;
    }

    // Validates first, so bad input changes nothing in storage. The input rule is the one
    // validCredentials() applies when reading, which means that a saved record can be loaded
    // again.
    static QCoro::Task<> save(std::shared_ptr<Impl> self, StoredCredentials credentials)
    {
        credentials.username = credentials.username.trimmed();
        if (credentials.username.isEmpty() || credentials.password.isEmpty()) {
            throw ArgumentException(QStringLiteral("Username and password must not be empty."));
        }
        co_await self->writeRecord(encodeRecord(credentials));
        // The marker is lifted only once the record is stored, so a failed write leaves a
        // signed-out state as it was. If lifting fails, the error ends the save before the legacy
        // clean-up.
        co_await self->updateMarkers(false);
        co_await self->strictLegacyCleanup();
    }

    static QCoro::Task<> clear(std::shared_ptr<Impl> self)
    {
        // The marker is set before anything is deleted. Should a deletion fail, the next load
        // still sees the sign-out and tries again. The error is held so that the copies are
        // deleted even when the marker could not be set.
        const StepOutcome marker = co_await attempt(self->updateMarkers(true));
        const bool deleted = co_await self->deleteAllCopies();
        // Either failure is reported as the same general error; the original exception is not
        // passed on.
        if (marker || !deleted) {
            throw clearFailedError();
        }
    }
};

SecureCredentialStore::SecureCredentialStore(std::shared_ptr<SecureStorage> storage,
    std::shared_ptr<MethodChannelRegistry> channels, CredentialStoreConfig config)
    : _impl(std::make_shared<Impl>(Impl { std::move(storage), std::move(channels), std::move(config) }))
{
}

// Passes a copy of the shared pointer, so the operation can finish even if the store is destroyed
// meanwhile. save() and clear() do the same.
QCoro::Task<std::optional<StoredCredentials>> SecureCredentialStore::load() { return Impl::load(_impl); }

QCoro::Task<> SecureCredentialStore::save(StoredCredentials credentials)
{
    return Impl::save(_impl, std::move(credentials));
}

QCoro::Task<> SecureCredentialStore::clear() { return Impl::clear(_impl); }

} // namespace orvu
