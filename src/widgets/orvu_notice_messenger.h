#pragma once

#include "widgets/orvu_toast.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace orvu {

// What a snack-bar request shows, as a small tree: the messenger only needs its plain text.
struct OrvuSnackContent {
    enum class Type { text, richText, column, row, other };

    Type type = Type::other;
    std::optional<QString> text; // a text view's own text
    std::optional<QString> spanText; // the plain text of a styled span (text or rich text view)
    std::vector<OrvuSnackContent> children;

    [[nodiscard]] static OrvuSnackContent plain(const QString& text);
    [[nodiscard]] static OrvuSnackContent styled(const QString& spanText);
    [[nodiscard]] static OrvuSnackContent rich(const QString& spanText);
    [[nodiscard]] static OrvuSnackContent column(std::vector<OrvuSnackContent> children);
    [[nodiscard]] static OrvuSnackContent row(std::vector<OrvuSnackContent> children);
    // Anything else (an icon, a padded or decorated view).
    [[nodiscard]] static OrvuSnackContent other(std::vector<OrvuSnackContent> children = {});
};

struct OrvuSnackBar {
    OrvuSnackContent content;
    std::optional<std::chrono::milliseconds> duration {};
};

// Speaks the snack-bar vocabulary and shows toasts instead; the kind comes from the words of the text.
class OrvuNoticeMessenger {
public:
    explicit OrvuNoticeMessenger(const QWidget* context)
        : _context(context)
    {
    }

    void showSnackBar(const OrvuSnackBar& snackBar) const;
    void hideCurrentSnackBar() const;

    static inline const QString kFallbackText = QStringLiteral("操作状态已更新");
    [[nodiscard]] static QString plainTextOf(const OrvuSnackContent& content);
    [[nodiscard]] static OrvuToastKind kindForText(const QString& text);

private:
    QPointer<const QWidget> _context;
};

struct OrvuMessenger {
    [[nodiscard]] static OrvuNoticeMessenger of(const QWidget* context) { return OrvuNoticeMessenger(context); }
};

} // namespace orvu
