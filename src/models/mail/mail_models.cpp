#include "models/mail/mail_models.h"

#include <algorithm>

namespace orvu {

QList<MailFolder> allMailFolders()
{
    return { MailFolder::inbox, MailFolder::sent, MailFolder::drafts, MailFolder::trash };
}

QString mailFolderPath(MailFolder folder)
{
    switch (folder) {
    case MailFolder::inbox:
        return QStringLiteral("INBOX");
    case MailFolder::sent:
        return QStringLiteral("Sent Messages");
    case MailFolder::drafts:
        return QStringLiteral("Drafts");
    case MailFolder::trash:
        return QStringLiteral("Deleted Messages");
    }
    return QStringLiteral("INBOX");
}

QString mailFolderLabel(MailFolder folder)
{
    switch (folder) {
    case MailFolder::inbox:
        return QStringLiteral("收件箱");
    case MailFolder::sent:
        return QStringLiteral("已发送");
    case MailFolder::drafts:
        return QStringLiteral("草稿箱");
    case MailFolder::trash:
        return QStringLiteral("已删除");
    }
    return QStringLiteral("收件箱");
}

MailMessageSummary MailMessageSummary::copyWithSeen(bool seen) const
{
    MailMessageSummary copy = *this;
    copy.isSeen = seen;
    return copy;
}

int MailFolderSnapshot::unreadCount() const
{
    return int(std::count_if(messages.begin(), messages.end(), [](const MailMessageSummary& m) { return !m.isSeen; }));
}

MailFolderSnapshot MailFolderSnapshot::copyWithMessages(
    QList<MailMessageSummary> newMessages, std::optional<int> newCurrentPage) const
{
    MailFolderSnapshot copy = *this;
    copy.messages = std::move(newMessages);
    if (newCurrentPage) {
        copy.currentPage = *newCurrentPage;
    }
    return copy;
}

} // namespace orvu
