#pragma once
// A byte range of a file on disk as a byte stream: large blocks for readers
// that copy, pieces of the file for a socket that sends it without a copy.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>

#include "kavelon_delivery/reader.hpp"

namespace kavelon_delivery {

// Bytes `start` up to `end` (exclusive) of the file; a file that turns out
// shorter ends the stream early.
std::expected<std::unique_ptr<ByteStream>, DeliveryError> open_file_range(const std::filesystem::path& path,
                                                                          std::uint64_t start, std::uint64_t end);

}  // namespace kavelon_delivery
