/*
 * Names the numbers that callers wrap in i18n::Key to look up translated text. They are plain
 * integers, so each must be kept in step by hand with the entry it stands for in the translations.
 */
#pragma once
// Text keys of the notification banners and the Logs window.

#include <cstdint>

namespace kavelon_ui::text_keys {

inline constexpr std::uint16_t COPY_ALL = 166;
inline constexpr std::uint16_t DOWNLOAD = 255;
inline constexpr std::uint16_t SEARCH_HINT = 322;
inline constexpr std::uint16_t OPEN_FOLDER_HOVER = 737;
inline constexpr std::uint16_t LOGS_TITLE = 895;
inline constexpr std::uint16_t LOGS_LEVEL = 897;
inline constexpr std::uint16_t LOGS_AUTO_SCROLL = 898;
inline constexpr std::uint16_t LOGS_EMPTY = 899;
inline constexpr std::uint16_t LOGS_ENTRIES = 900;
inline constexpr std::uint16_t LOGS_CLEAR = 901;
inline constexpr std::uint16_t LOGS_COPIED = 902;
inline constexpr std::uint16_t LOGS_CLEARED = 903;

}  // namespace kavelon_ui::text_keys
