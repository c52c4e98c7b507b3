#pragma once

#include "core/json.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <string_view>

namespace orvu {

// The nine closed lists an avatar is dressed from. Declaration order is the order the editor
// offers the members in and the index order of the drawn figure's colour tables.
enum class StudentAvatarBody { classic, relaxed, athletic };
enum class StudentAvatarSkinTone { porcelain, light, warm, tan, deep };
enum class StudentAvatarHairStyle { crop, wave, shag, bob, bun };
enum class StudentAvatarHairColor { ink, espresso, chestnut, ash, blueBlack };
enum class StudentAvatarTop { campusHoodie, varsityJacket, smartShirt, winterCoat };
enum class StudentAvatarBottom { greyJoggers, blackCargo, blueDenim };
enum class StudentAvatarShoes { runners, highTops, sneakers };
enum class StudentAvatarAccessory { none, crossbody, headphones, backpack, scarf };
enum class StudentAvatarMood { calm, happy, focused, thinking };

// The enumeration's name and its members' names: a member's name is its stored JSON value and
// its value in the animation file.
template <typename E> struct StudentAvatarEnumTraits;

#define ORVU_STUDENT_AVATAR_ENUM(Type, ...)                                                                            \
    template <> struct StudentAvatarEnumTraits<Type> {                                                                 \
        static constexpr std::string_view typeName = #Type;                                                            \
        static constexpr std::array names { __VA_ARGS__ };                                                             \
    };

ORVU_STUDENT_AVATAR_ENUM(StudentAvatarBody, "classic", "relaxed", "athletic")
ORVU_STUDENT_AVATAR_ENUM(StudentAvatarSkinTone, "porcelain", "light", "warm", "tan", "deep")
ORVU_STUDENT_AVATAR_ENUM(StudentAvatarHairStyle, "crop", "wave", "shag", "bob", "bun")
ORVU_STUDENT_AVATAR_ENUM(StudentAvatarHairColor, "ink", "espresso", "chestnut", "ash", "blueBlack")
ORVU_STUDENT_AVATAR_ENUM(StudentAvatarTop, "campusHoodie", "varsityJacket", "smartShirt", "winterCoat")
ORVU_STUDENT_AVATAR_ENUM(StudentAvatarBottom, "greyJoggers", "blackCargo", "blueDenim")
ORVU_STUDENT_AVATAR_ENUM(StudentAvatarShoes, "runners", "highTops", "sneakers")
ORVU_STUDENT_AVATAR_ENUM(StudentAvatarAccessory, "none", "crossbody", "headphones", "backpack", "scarf")
ORVU_STUDENT_AVATAR_ENUM(StudentAvatarMood, "calm", "happy", "focused", "thinking")

#undef ORVU_STUDENT_AVATAR_ENUM

// Every member in declaration order.
template <typename E> [[nodiscard]] QList<E> studentAvatarMembers()
{
    QList<E> members;
    for (std::size_t i = 0; i < StudentAvatarEnumTraits<E>::names.size(); ++i) {
        members.append(E(i));
    }
    return members;
}

// "classic"
template <typename E> [[nodiscard]] QString studentAvatarName(E member)
{
    return QString::fromLatin1(StudentAvatarEnumTraits<E>::names[std::size_t(member)]);
}

// "StudentAvatarBody.classic", for logs.
template <typename E> [[nodiscard]] QString studentAvatarDescription(E member)
{
    const std::string_view type = StudentAvatarEnumTraits<E>::typeName;
    return QString::fromLatin1(type.data(), qsizetype(type.size())) + QLatin1Char('.') + studentAvatarName(member);
}

// The member of exactly that name (case matters), or nothing.
template <typename E> [[nodiscard]] std::optional<E> studentAvatarMemberNamed(const QString& name)
{
    const auto& names = StudentAvatarEnumTraits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i])) {
            return E(i);
        }
    }
    return std::nullopt;
}

// One student's avatar: what the stage draws and the editor changes, kept per account.
struct StudentAvatarProfile {
    static constexpr int kSchemaVersion = 1;

    int schemaVersion = kSchemaVersion;
    StudentAvatarBody body = StudentAvatarBody::classic;
    StudentAvatarSkinTone skinTone = StudentAvatarSkinTone::light;
    StudentAvatarHairStyle hairStyle = StudentAvatarHairStyle::wave;
    StudentAvatarHairColor hairColor = StudentAvatarHairColor::ink;
    StudentAvatarTop top = StudentAvatarTop::campusHoodie;
    StudentAvatarBottom bottom = StudentAvatarBottom::blackCargo;
    StudentAvatarShoes shoes = StudentAvatarShoes::runners;
    StudentAvatarAccessory accessory = StudentAvatarAccessory::crossbody;
    StudentAvatarMood mood = StudentAvatarMood::calm;

    [[nodiscard]] static const StudentAvatarProfile& defaultProfile();

    // Fields to replace in copyWith; unset ones (and the schema version) are kept.
    struct Changes {
        std::optional<StudentAvatarBody> body {};
        std::optional<StudentAvatarSkinTone> skinTone {};
        std::optional<StudentAvatarHairStyle> hairStyle {};
        std::optional<StudentAvatarHairColor> hairColor {};
        std::optional<StudentAvatarTop> top {};
        std::optional<StudentAvatarBottom> bottom {};
        std::optional<StudentAvatarShoes> shoes {};
        std::optional<StudentAvatarAccessory> accessory {};
        std::optional<StudentAvatarMood> mood {};
    };
    [[nodiscard]] StudentAvatarProfile copyWith(const Changes& changes) const;

    // {"schema_version":1,"body":"classic",...} in this order.
    [[nodiscard]] Json toJson() const;
    // Raises FormatException: "Unsupported student avatar schema" unless "schema_version" is the
    // integer 1, then for the first bad field in the order above "Missing student avatar field: ",
    // "Invalid student avatar field: " or "Invalid student avatar option: " and the key. Keys not
    // listed are ignored.
    [[nodiscard]] static StudentAvatarProfile fromJson(const Json& json);

    friend bool operator==(const StudentAvatarProfile&, const StudentAvatarProfile&) = default;
};

[[nodiscard]] size_t qHash(const StudentAvatarProfile& profile, size_t seed = 0) noexcept;

} // namespace orvu
