#pragma once
// Turning a stored tag row back into a validated Tag.

#include <cstdint>
#include <expected>
#include <string>

#include "kavelon_domain/tag.hpp"
#include "sqlite/statement.hpp"

namespace kavelon_storage::sqlite {

// A channel 0..255, else the message "некорректный цвет тега в кэше: {}".
std::expected<std::uint8_t, std::string> color_channel(std::int64_t value);

// Columns: id, name, color_r, color_g, color_b, sort_order, exported. A
// value out of range is StorageError::Sqlite with the conversion text.
StorageResult<kavelon_domain::Tag> row_to_tag(const Statement& row);

}  // namespace kavelon_storage::sqlite
