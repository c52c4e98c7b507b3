#pragma once

// Code points of the line-icon font for the home tab and the update modal.
namespace orvu::HomeGlyph {
inline constexpr char32_t classNow = 0xE80C; // school
inline constexpr char32_t classLater = 0xE878; // event
inline constexpr char32_t taskOverdue = 0xE85F; // assignment_late
inline constexpr char32_t task = 0xE85D; // assignment
inline constexpr char32_t clock = 0xE8B5; // schedule
inline constexpr char32_t forward = 0xE5C8; // arrow_forward
inline constexpr char32_t directory = 0xE7EF; // groups
inline constexpr char32_t portal = 0xE80B; // public
inline constexpr char32_t ivelta = 0xE80C; // school
inline constexpr char32_t navigation = 0xE55D; // navigation
inline constexpr char32_t map = 0xE55B; // map
inline constexpr char32_t mis = 0xE84F; // account_balance
inline constexpr char32_t contacts = 0xE0BA; // contacts
inline constexpr char32_t calendar = 0xE935; // calendar_today
inline constexpr char32_t leave = 0xE616; // event_note
inline constexpr char32_t ecard = 0xE870; // credit_card
inline constexpr char32_t wall = 0xE0BF; // forum
inline constexpr char32_t study = 0xE865; // book
inline constexpr char32_t document = 0xE873; // description
inline constexpr char32_t update = 0xE923; // system_update_alt
inline constexpr char32_t download = 0xE2C4; // file_download
inline constexpr char32_t check = 0xE876; // done
inline constexpr char32_t alert = 0xE002; // warning
inline constexpr char32_t arrowDown = 0xE5DB; // arrow_downward
} // namespace orvu::HomeGlyph
