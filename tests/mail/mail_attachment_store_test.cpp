/*
 * Publishes attachments into a temporary folder and reads them back: the first file at a path
 * stays, it is private to its owner, and a missing folder gives a readable error.
 */
#include "services/mail/mail_attachment_store.h"

#include "support/async_test.h"
#include "support/error_message.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvu::test {
namespace {

// Gives a marker text when the file cannot be opened, so an absent file is not mistaken for an
// empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(MailAttachmentStore, PublishesWholeAndKeepsAFileAnotherWriterMadeFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("报告.pdf"));
    EXPECT_FALSE(await(IoMailAttachmentStore::exists(path)));
    await(IoMailAttachmentStore::publish("first", path));
    EXPECT_EQ(contents(path), "first");
    EXPECT_TRUE(await(IoMailAttachmentStore::exists(path)));
    // Masks out the owner's bits; neither group nor others may read.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    await(IoMailAttachmentStore::publish("second", path));
    EXPECT_EQ(contents(path), "first") << "the existing file stands";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";

    // The parent folders do not exist, and publish reports that instead of creating them.
    const auto error = errorOf<MailServiceException>(
        IoMailAttachmentStore::publish("x", dir.filePath(QStringLiteral("missing/folder/a.txt"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("附件保存失败，请稍后重试。"));
}

} // namespace
} // namespace orvu::test
