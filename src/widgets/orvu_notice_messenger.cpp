/*
 * Turns a snack-bar request into a toast: the content tree is flattened to plain text, the words
 * of that text choose the kind, and the toast is shown for the messenger's context. plainTextOf
 * and childText call each other, so nested columns and rows are flattened to any depth.
 */
#include "widgets/orvu_notice_messenger.h"

#include <QStringList>

namespace orvu {

namespace {

// Inside a column or row only texts count: other views (an icon) give nothing.
QString childText(const OrvuSnackContent& content)
{
    using Type = OrvuSnackContent::Type;
    // Stops the fallback text from being mixed into real text: a row of an icon and "保存成功" gives
    // just "保存成功".
    if (content.type == Type::other) {
        return {};
    }
    return OrvuNoticeMessenger::plainTextOf(content);
}

bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (text.contains(QString::fromUtf8(word))) {
            return true;
        }
    }
    return false;
}

} // namespace

OrvuSnackContent OrvuSnackContent::plain(const QString& text) { return { Type::text, text, std::nullopt, {} }; }

OrvuSnackContent OrvuSnackContent::styled(const QString& spanText)
{
    return { Type::text, std::nullopt, spanText, {} };
}

OrvuSnackContent OrvuSnackContent::rich(const QString& spanText)
{
    return { Type::richText, std::nullopt, spanText, {} };
}

OrvuSnackContent OrvuSnackContent::column(std::vector<OrvuSnackContent> children)
{
    return { Type::column, std::nullopt, std::nullopt, std::move(children) };
}

OrvuSnackContent OrvuSnackContent::row(std::vector<OrvuSnackContent> children)
{
    return { Type::row, std::nullopt, std::nullopt, std::move(children) };
}

OrvuSnackContent OrvuSnackContent::other(std::vector<OrvuSnackContent> children)
{
    return { Type::other, std::nullopt, std::nullopt, std::move(children) };
}

QString OrvuNoticeMessenger::plainTextOf(const OrvuSnackContent& content)
{
    using Type = OrvuSnackContent::Type;
    switch (content.type) {
    case Type::text:
        // A plain text that is set wins over the span text, even when it is empty.
        if (content.text) {
            return *content.text;
        }
        return content.spanText.value_or(QString());
    case Type::richText:
        return content.spanText.value_or(QString());
    case Type::column:
    case Type::row: {
        QStringList parts;
        for (const auto& child : content.children) {
            const QString part = childText(child);
            if (!part.isEmpty()) {
                parts << part;
            }
        }
        // A column or row without any text gives an empty string, not the fallback.
        return parts.join(QLatin1Char(' '));
    }
    case Type::other:
        break;
    }
    // Reached only when the outermost content is of type other; its children are not looked at.
    return kFallbackText;
}

// The order of the tests decides, as one text can match several lists. "保存失败，请重试" holds words of
// all three, and the first test makes it danger; "请先保存" matches the second and third and becomes a
// warning. A text with none of the words, or an empty one, is info.
OrvuToastKind OrvuNoticeMessenger::kindForText(const QString& text)
{
    if (containsAny(text, { "失败", "错误", "无法", "不可用", "无效", "失效", "过期" })) {
        return OrvuToastKind::danger;
    }
    if (containsAny(text, { "请", "需要", "暂时", "没有", "不能" })) {
        return OrvuToastKind::warning;
    }
    if (containsAny(text, { "已", "成功", "完成", "保存" })) {
        return OrvuToastKind::success;
    }
    return OrvuToastKind::info;
}

void OrvuNoticeMessenger::showSnackBar(const OrvuSnackBar& snackBar) const
{
    const QString text = plainTextOf(snackBar.content);
    // The kind is judged from the flattened text, so the fallback, which holds "已", shows as
    // success.
    OrvuToast::show(_context, text, kindForText(text), snackBar.duration.value_or(OrvuToast::kDefaultDuration));
}

void OrvuNoticeMessenger::hideCurrentSnackBar() const { OrvuToast::hide(_context); }

} // namespace orvu
