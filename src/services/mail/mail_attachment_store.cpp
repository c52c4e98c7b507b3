/*
 * Writes the bytes under a unique dot name in the target's own directory, flushes and closes the
 * file, and only then gives it its final name. That order matters: the final path must not appear
 * before the content is complete. A failing step throws through writeFailed while TemporaryFile
 * removes what is left, and losing the race for the final name counts as success.
 */
#include "services/mail/mail_attachment_store.h"

#include "core/exceptions.h"
#include "services/mail/mail_logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace orvu {

namespace {

MailServiceException writeFailed(const char* step)
{
    qCWarning(lcMail) << "writing an attachment failed at" << step << ":" << std::strerror(errno);
    return MailServiceException(QStringLiteral("附件保存失败，请稍后重试。"));
}

// Removes the temporary file on every way out.
struct TemporaryFile {
    QByteArray path;
    // Set once open has succeeded and cleared once a rename has used up the name, so the
    // destructor unlinks only a file that this call created.
    bool present = false;
    ~TemporaryFile()
    {
        if (present) {
            ::unlink(path.constData());
        }
    }
};

} // namespace

QCoro::Task<> IoMailAttachmentStore::publish(QByteArray bytes, QString path)
{
    const QFileInfo target(path);
    const QString name = QStringLiteral(".") + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + u'.'
        + QString::number(QRandomGenerator::system()->generate()) + QStringLiteral(".partial");
    TemporaryFile temporary { QFile::encodeName(target.absolutePath() + u'/' + name) };
    // O_EXCL makes open fail on a name that is already taken instead of writing into that file.
    const int fd = ::open(temporary.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw writeFailed("open");
    }
    temporary.present = true;
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write may take only part of the buffer: if 4 of 10 bytes went out, the next round starts
        // at offset 4 with 6 left.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            throw writeFailed("write");
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        throw writeFailed("fsync");
    }
    if (::close(fd) != 0) {
        throw writeFailed("close");
    }
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    int result = ::renameat2(AT_FDCWD, temporary.path.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without RENAME_NOREPLACE: a hard link never replaces either.
        result = ::link(temporary.path.constData(), to.constData());
    } else if (result == 0) {
        // The rename has moved the temporary name away. After a hard link both names exist, so
        // present stays true and the destructor drops the extra one.
        temporary.present = false;
    }
    if (result != 0) {
        if (errno == EEXIST) {
            // Another writer got there first: its file stands.
            co_return;
        }
        throw writeFailed("rename");
    }
    co_return;
}

QCoro::Task<bool> IoMailAttachmentStore::exists(QString path) { co_return QFileInfo::exists(path); }

} // namespace orvu
