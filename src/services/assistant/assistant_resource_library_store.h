#pragma once

#include "models/assistant/assistant_resource.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace orvu {

// Where an account's resources are kept. Errors are AssistantResourceLibraryException (or the
// JSON reader's FormatException for a manifest that is not JSON).
class AssistantResourceLibraryStore {
public:
    virtual ~AssistantResourceLibraryStore() = default;
    // Newest first.
    [[nodiscard]] virtual QCoro::Task<QList<AssistantResourceItem>> load(QString owner) = 0;
    [[nodiscard]] virtual QCoro::Task<AssistantResourceItem> importFile(QString owner, QString fileName,
        AssistantResourceKind kind, QString mimeType, QString sourcePath, QString sourceTitle, QString summary)
        = 0;
    // Only the id of the item counts: the file removed is the one the manifest names for it.
    [[nodiscard]] virtual QCoro::Task<> deleteItem(QString owner, AssistantResourceItem item) = 0;
};

// "Mirel Resources" in the documents directory, one folder per account (the first 32 digits of the
// owner digest) holding "manifest.json" and one file per resource. No cache: every operation reads
// the manifest again.
class FileSystemAssistantResourceLibraryStore final : public AssistantResourceLibraryStore {
public:
    static constexpr int kMaxResources = 100;
    static constexpr qint64 kMaxResourceBytes = 536870912; // 512 MiB
    static constexpr qint64 kMaxTotalBytes = 2147483648; // 2 GiB
    static constexpr int kMaxSourceTitleLength = 240;
    static constexpr int kMaxSummaryLength = 2000;
    static constexpr int kMaxStoredNameBytes = 255;

    struct Options {
        // Default: the desktop's documents directory.
        std::function<QString()> documentsDirectory;
        // Default: the system's secure random source.
        std::function<QByteArray(int count)> randomBytes;
        std::function<Instant()> now;
    };

    FileSystemAssistantResourceLibraryStore();
    explicit FileSystemAssistantResourceLibraryStore(Options options);

    [[nodiscard]] QCoro::Task<QList<AssistantResourceItem>> load(QString owner) override;
    [[nodiscard]] QCoro::Task<AssistantResourceItem> importFile(QString owner, QString fileName,
        AssistantResourceKind kind, QString mimeType, QString sourcePath, QString sourceTitle,
        QString summary) override;
    [[nodiscard]] QCoro::Task<> deleteItem(QString owner, AssistantResourceItem item) override;

    // The account's folder; "当前登录账号不可用。" for an empty owner key.
    [[nodiscard]] QString folderOf(const QString& owner) const;

private:
    Options _options;
};

} // namespace orvu
