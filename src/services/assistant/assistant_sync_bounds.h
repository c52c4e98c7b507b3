#pragma once

#include "core/json.h"
#include "models/assistant/assistant_conversation.h"
#include "models/mail_radar/mail_radar_item.h"

#include <QList>

namespace orvu {

// The history as it is uploaded: the 36 newest conversations, titles cut to 60 characters, the
// last 40 messages of each, newest first, then oldest messages dropped from the end of the list
// until it fits in 480 KiB.
[[nodiscard]] Json assistantHistoryUploadJson(QList<AssistantConversation> conversations);
// The first 1000 radar items, dropping from the end until the list fits in 1900 KiB.
[[nodiscard]] Json mailRadarUploadJson(const QList<MailRadarItem>& items);

} // namespace orvu
