#pragma once

#include "models/mail/mail_models.h"
#include "models/mail_radar/mail_radar_item.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace orvu {

class AiAssistantController;
class FileDialogs;
class MailRadarController;
class NativeActions;

// What the radar view hands its detail sheet: opening the message itself, and replying to the
// loaded message. Either may throw; the sheet reports it.
using MailRadarOpenMessage = std::function<QCoro::Task<>(MailRadarItem item)>;
using MailRadarReply = std::function<QCoro::Task<>(MailMessageDetail detail)>;

// The desktop the sheet reaches: the link opener and the save dialog (the system's when unset).
struct MailRadarDetailServices {
    std::shared_ptr<const NativeActions> nativeActions;
    std::shared_ptr<FileDialogs> fileDialogs;
};

// The saves in progress of one radar view, by attachment or image key, so that a second press
// starts no second save. Lives as a child of the view.
class MailRadarSavingSet : public QObject {
    Q_OBJECT
public:
    // The view's set, made on first use.
    [[nodiscard]] static MailRadarSavingSet* of(QWidget* view);

    [[nodiscard]] bool contains(const QString& key) const { return _keys.contains(key); }
    // False when the key is already there.
    bool insert(const QString& key);
    void remove(const QString& key);

Q_SIGNALS:
    void changed();

private:
    explicit MailRadarSavingSet(QObject* parent)
        : QObject(parent)
    {
    }
    QSet<QString> _keys;
};

// Marks the item opened and shows its detail sheet above the view until it closes. The view is
// the context: its page's snack bar reports failures, the saves in progress are kept with it, and
// nothing is reported once it has gone. Saves, link openings and replies started from the sheet
// may finish after this task has.
[[nodiscard]] QCoro::Task<> showMailRadarItemDetail(MailRadarController* controller, MailRadarItem item,
    AiAssistantController* assistantController, MailRadarOpenMessage onOpenMessage, MailRadarReply onReply,
    QWidget* view, MailRadarDetailServices services = {});

} // namespace orvu
