/*
 * Turns each storage call into one QtKeychain job and waits for it without blocking the thread.
 * The public methods share one path: makeJob configures the job, run starts it and suspends until
 * it is done, and raise turns a remaining error into an exception. Nothing is kept between calls;
 * the job holds all the state of one.
 */
#include "platform/keychain_secure_storage.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace orvu {

namespace {

QString serviceFor(const SecureStorageOptions& options)
{
    return options.accountName.isEmpty() ? QString::fromLatin1(KeychainSecureStorage::defaultAccountName)
                                         : options.accountName;
}

// Jobs are deleted by us (not on their own) so their result can be read after they finish.
template <typename JobT>
std::unique_ptr<JobT, void (*)(JobT*)> makeJob(const QString& key, const SecureStorageOptions& options)
{
    // deleteLater rather than delete: the coroutine may resume from within the job's own finished
    // signal, and the job must outlive that emission.
    std::unique_ptr<JobT, void (*)(JobT*)> job(new JobT(serviceFor(options)), [](JobT* j) { j->deleteLater(); });
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> run(QKeychain::Job* job)
{
    // A job may finish inside start() (an immediate error), before anyone awaits its signal.
    bool finished = false;
    const auto connection = QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    // Awaiting a signal that has already been emitted would suspend for good.
    if (!finished) {
        co_await qCoro(job, &QKeychain::Job::finished);
    }
    // The lambda refers to a local of this coroutine, so the connection must go before that local
    // does.
    QObject::disconnect(connection);
}

[[noreturn]] void raise(const QKeychain::Job& job)
{
    const QString detail = job.errorString();
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        // Without a reachable secret service the backends report OtherError.
        throw secureStorageUnavailable(detail);
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        throw PlatformException(QString::fromLatin1(secure_storage_error::accessDenied),
            QStringLiteral("Access to secure storage was denied: ") + detail);
    default:
        throw PlatformException(
            QString::fromLatin1(secure_storage_error::failed), QStringLiteral("Secure storage failed: ") + detail);
    }
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key, SecureStorageOptions options)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(key, options);
    co_await run(job.get());
    // A missing entry is an answer, not an error; it stays distinct from a stored empty text.
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        raise(*job);
    }
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value, SecureStorageOptions options)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(key, options);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) {
        raise(*job);
    }
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key, SecureStorageOptions options)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(key, options);
    co_await run(job.get());
    // Removing a key that is not there counts as done, so a repeated removal succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        raise(*job);
    }
}

} // namespace orvu
