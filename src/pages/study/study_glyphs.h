#pragma once

// Code points of the line-icon font for the study window.
namespace orvu::StudyGlyph {
inline constexpr char32_t document = 0xE873; // description
inline constexpr char32_t history = 0xE889; // history
inline constexpr char32_t arrow = 0xE5CC; // chevron_right
inline constexpr char32_t close = 0xE5CD; // close
inline constexpr char32_t retry = 0xE5D5; // refresh
inline constexpr char32_t organize = 0xE8D2; // format_list_bulleted
inline constexpr char32_t settings = 0xE8B8; // settings
inline constexpr char32_t redo = 0xE15A; // redo
inline constexpr char32_t question = 0xE0B7; // chat
inline constexpr char32_t send = 0xE163; // send
inline constexpr char32_t currentPage = 0xE24D; // insert_drive_file
inline constexpr char32_t selectedPages = 0xE8EF; // view_module
inline constexpr char32_t wholeDocument = 0xE53B; // library_books
inline constexpr char32_t check = 0xE876; // done
inline constexpr char32_t back = 0xE5C4; // arrow_back
inline constexpr char32_t add = 0xE145; // add
inline constexpr char32_t restore = 0xE042; // restore (replay)
} // namespace orvu::StudyGlyph
