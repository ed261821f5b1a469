#pragma once
// A ZIP writer for the streaming form: it never seeks and never rewrites;
// each member's CRC-32 and sizes follow its data in a data descriptor, the
// central directory and end records come last. ZIP64 records are written
// wherever a size, offset or count does not fit its field.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_delivery/error.hpp"

namespace kavelon_delivery {

// Where the writer's bytes go; every call of the writer is one write.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual std::expected<void, IoError> write(std::span<const std::uint8_t> bytes) = 0;
    // The same for bytes in a block of their own: a sink that keeps blocks
    // may take it and leave another, possibly empty, in its place.
    virtual std::expected<void, IoError> write_block(ByteBlock& block) { return write(block); }
};

// Only stored members are ever asked for.
enum class ZipMethod : std::uint16_t { Stored = 0 };

struct ZipEntryOptions {
    ZipMethod method = ZipMethod::Stored;
    // Unix seconds: the DOS date and time in local time, and a UT extra
    // field with the time itself, which unpackers on Unix prefer. Unknown:
    // DOS 1980-01-01 00:00:00. The field is there either way, so a member's
    // length never depends on its time.
    std::optional<std::int64_t> modified;
    // Sizes in the ZIP64 form from the local header on; required for a
    // member of 0xFFFFFFFF bytes or more.
    bool large_file = false;
};

// The writer's own failure; `text` is its display.
struct ZipError {
    std::string text;
};

class ZipStreamWriter {
public:
    explicit ZipStreamWriter(ByteSink& sink) : sink_(sink) {}

    // Ends the member in progress and writes the next one's local header.
    std::expected<void, ZipError> start_entry(std::string_view name, const ZipEntryOptions& options);
    // Content of the member in progress, written as given.
    std::expected<void, IoError> write(std::span<const std::uint8_t> bytes);
    // The same through the sink's `write_block`.
    std::expected<void, IoError> write_block(ByteBlock& block);
    // Content of the member in progress that reaches the output another
    // way, in its place: counted as written, not given to the sink.
    std::expected<void, IoError> write_elsewhere(std::span<const std::uint8_t> bytes);
    // Ends the last member and writes the central directory and end records.
    std::expected<void, ZipError> finish();

    [[nodiscard]] std::uint64_t bytes_written() const { return offset_; }

private:
    struct Member {
        std::string name;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint16_t dos_date = 0;
        std::uint16_t dos_time = 0;
        std::uint32_t unix_time = 0;
        bool large = false;
    };

    std::expected<void, IoError> emit(std::span<const std::uint8_t> bytes);
    // Checks that the content fits the member and adds it to its CRC-32
    // and size.
    std::expected<void, IoError> count(std::span<const std::uint8_t> bytes);
    std::expected<void, ZipError> end_member();
    std::expected<void, ZipError> write_central_entry(const Member& m);

    ByteSink& sink_;
    std::vector<Member> members_;
    std::uint64_t offset_ = 0;
    bool open_ = false;
    bool finished_ = false;
};

}  // namespace kavelon_delivery
