#pragma once
// How delivery code reads the contents of delivery objects, and the byte
// streams it passes them around in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/hash.hpp"

namespace kavelon_delivery {

using ByteItem = std::expected<ByteBlock, IoError>;

// A sequence of blocks or I/O errors; ends when `next` gives nothing.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Blocks until the next item or the end.
    virtual std::optional<ByteItem> next() = 0;
    // Known total length of the stream, if any.
    [[nodiscard]] virtual std::optional<std::uint64_t> length() const { return std::nullopt; }
};

// A readable source positioned at an object's first byte; closed with it.
class BlockingSource {
public:
    virtual ~BlockingSource() = default;
    // Up to `out.size()` bytes; 0 at the end.
    virtual std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out) = 0;
};

// Shared by a whole session and called from several threads at once.
// Callers pass its errors on unchanged.
class EntryReader {
public:
    virtual ~EntryReader() = default;
    // The object's bytes from `start` up to `end` (exclusive). Blocking: the
    // server calls it off its network threads.
    virtual std::expected<std::unique_ptr<ByteStream>, DeliveryError> open_range(const DeliveryId& id,
                                                                                 std::uint64_t start,
                                                                                 std::uint64_t end) = 0;
    virtual std::expected<std::unique_ptr<BlockingSource>, DeliveryError> open_blocking(const DeliveryId& id) = 0;
    // The object's modification time in Unix seconds, when it has one.
    [[nodiscard]] virtual std::optional<std::int64_t> modified_time(const DeliveryId&) const { return std::nullopt; }
};

}  // namespace kavelon_delivery
