#pragma once
// How delivery code reads the contents of delivery objects, and the byte
// streams it passes them around in.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/hash.hpp"

namespace kavelon_delivery {

using ByteItem = std::expected<ByteBlock, IoError>;
// Bytes still in an open file, which a socket can take without a copy. The
// descriptor belongs to the stream that gave the piece.
struct FilePiece {
    int fd = -1;
    std::uint64_t offset = 0;
    std::size_t size = 0;
};
// What a socket sends next: bytes in memory or bytes in a file.
using Piece = std::variant<ByteBlock, FilePiece>;
using PieceItem = std::expected<Piece, IoError>;

// A sequence of blocks or I/O errors; ends when `next` gives nothing.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Blocks until the next item or the end.
    virtual std::optional<ByteItem> next() = 0;
    // Known total length of the stream, if any.
    [[nodiscard]] virtual std::optional<std::uint64_t> length() const { return std::nullopt; }
    // A block the consumer is done with, from the thread that pulls: a
    // stream that makes its blocks may fill it again instead of taking
    // fresh memory.
    virtual void give_back(ByteBlock /*block*/) {}

    // Whether `next_piece` may be used instead of `next`: the stream's bytes
    // are mostly in files. One stream is read one way only.
    [[nodiscard]] virtual bool gives_file_pieces() const { return false; }
    // The next item; a piece of a file holds at most `max` bytes and counts
    // as read. Nothing at the end.
    virtual std::optional<PieceItem> next_piece(std::size_t /*max*/) { return std::nullopt; }
};

// A readable source positioned at an object's first byte; closed with it.
class BlockingSource {
public:
    virtual ~BlockingSource() = default;
    // Up to `out.size()` bytes; 0 at the end.
    virtual std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out) = 0;
    // An open file that holds the object from its offset 0, from which a
    // socket may send bytes already read; -1 when there is none. It is
    // closed with the source.
    [[nodiscard]] virtual int descriptor() const { return -1; }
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
