#pragma once

#include <QString>

namespace orvu {

// Chinese text to toneless pinyin: one syllable per Han character, separated by blanks, with ü
// written "v" (吕 → "lv"). Traditional characters read as simplified; a few words whose
// characters read otherwise on their own (银行, 音乐, 会计 …) are converted as whole words.
// Other letters and digits pass through unchanged.
class PinyinConverter {
public:
    PinyinConverter() = delete;

    [[nodiscard]] static QString toPinyin(const QString& text);
    // True for the code units the directory treats as Chinese characters (U+3400 to U+9FFF).
    [[nodiscard]] static constexpr bool isChineseCharacter(char16_t unit) { return unit >= 0x3400 && unit <= 0x9FFF; }
};

} // namespace orvu
