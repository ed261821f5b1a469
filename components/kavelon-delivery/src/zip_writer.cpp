/*
 * Writes a ZIP archive strictly front to back, never going back to patch a header. start_entry
 * sends a local header without CRC or sizes, the write calls count the content as it passes, and a
 * descriptor after the content supplies the totals. offset_ follows the position in the output and
 * members_ remembers each entry, from which finish builds the central directory and end records.
 * Both start_entry and finish close the member still open, so callers need no separate closing
 * call.
 */
#include "kavelon_delivery/zip_writer.hpp"

#include "kavelon_delivery/crc32.hpp"
#include "zip_time.hpp"

namespace kavelon_delivery {
namespace {

// Bytes writes integers low byte first, so this goes out as 50 4B 03 04, starting with the letters
// "PK".
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kDescriptorSig = 0x08074b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFF;
// Bit 3 says CRC and sizes follow the content; bit 11 says the name is UTF-8.
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
// The version needed to extract, times ten: 2.0, or 4.5 for ZIP64.
constexpr std::uint16_t kVersionDefault = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kMadeByUnix = 3 << 8;
// Appears as the letters "UT" in the archive.
constexpr std::uint16_t kTimeTag = 0x5455;
// The whole field: tag 2, size 2, flags 1, time 4. Its own size entry leaves out the first four
// bytes and so says 5.
constexpr std::uint16_t kTimeFieldSize = 9;
// Regular file, rw-r--r--.
constexpr std::uint32_t kExternalAttributes = 0100644u << 16;

// Collects a record in little-endian order so that it reaches the sink in a single write.
struct Bytes {
    std::vector<std::uint8_t> b;
    void u16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void text(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
    // The UT field with the modification time alone; the same in the local
    // header and the central directory.
    void time_field(std::uint32_t unix_time) {
        u16(kTimeTag);
        u16(kTimeFieldSize - 4);
        // Only the modification time is present.
        b.push_back(0x01);
        u32(unix_time);
    }
};

bool is_ascii(std::string_view s) {
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and pass
    // as ASCII.
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// All ones means "see the ZIP64 record", so the value 0xFFFFFFFF itself cannot be stored directly
// either.
std::uint32_t field32(std::uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<std::uint32_t>(v); }

}  // namespace

std::expected<void, IoError> ZipStreamWriter::emit(std::span<const std::uint8_t> bytes) {
    auto written = sink_.write(bytes);
    if (!written) return written;
    // Advances only after the sink took the bytes; the offsets in the central directory rest on
    // this count.
    offset_ += bytes.size();
    return {};
}

std::expected<void, ZipError> ZipStreamWriter::start_entry(std::string_view name, const ZipEntryOptions& options) {
    if (finished_) return std::unexpected(ZipError{"the archive is already finished"});
    // Closing the previous member comes first, so its descriptor is included in the offset
    // recorded below. It also means a name refused for its length still ends that member.
    if (auto ended = end_member(); !ended) return ended;
    if (name.size() > kMax16) return std::unexpected(ZipError{"entry name longer than 65535 bytes"});

    Member m;
    m.name = std::string(name);
    m.offset = offset_;
    m.flags = static_cast<std::uint16_t>(kFlagDescriptor | (is_ascii(name) ? 0 : kFlagUtf8));
    m.method = static_cast<std::uint16_t>(options.method);
    const ZipTime time = zip_time(options.modified);
    m.dos_date = time.dos_date;
    m.dos_time = time.dos_time;
    m.unix_time = time.unix_time;
    m.large = options.large_file;

    Bytes h;
    h.u32(kLocalSig);
    h.u16(m.large ? kVersionZip64 : kVersionDefault);
    h.u16(m.flags);
    h.u16(m.method);
    h.u16(m.dos_time);
    h.u16(m.dos_date);
    h.u32(0);  // CRC-32 and sizes follow in the descriptor
    // All ones sends readers to the ZIP64 field for the sizes.
    h.u32(m.large ? kMax32 : 0);
    h.u32(m.large ? kMax32 : 0);
    h.u16(static_cast<std::uint16_t>(name.size()));
    // 20 is the ZIP64 field: a 4-byte header and two 8-byte sizes. A large member's extra data is
    // thus 29 bytes, any other's 9.
    h.u16(static_cast<std::uint16_t>((m.large ? 20 : 0) + kTimeFieldSize));
    h.text(name);
    if (m.large) {
        h.u16(0x0001);
        h.u16(16);
        h.u64(0);
        h.u64(0);
    }
    h.time_field(m.unix_time);
    if (auto sent = emit(h.b); !sent) return std::unexpected(ZipError{sent.error().message});
    // Recorded only once its header is out, so a failed header never gets a central directory
    // entry.
    members_.push_back(std::move(m));
    open_ = true;
    return {};
}

std::expected<void, IoError> ZipStreamWriter::count(std::span<const std::uint8_t> bytes) {
    if (!open_) return std::unexpected(IoError::other("no archive entry is open"));
    Member& m = members_.back();
    // Checked before any byte is counted or sent. The local header has already fixed the
    // descriptor's width, so a member cannot become large midway.
    if (!m.large && m.size + bytes.size() >= kMax32) {
        return std::unexpected(IoError::other("entry of 4294967295 bytes or more without the large-file flag"));
    }
    m.crc = crc32(m.crc, bytes);
    m.size += bytes.size();
    return {};
}

std::expected<void, IoError> ZipStreamWriter::write(std::span<const std::uint8_t> bytes) {
    if (auto counted = count(bytes); !counted) return counted;
    return emit(bytes);
}

// For content that reaches the output by another route than the sink. The caller must place
// exactly these bytes at this point, or the later offsets and the CRC will not match the archive.
std::expected<void, IoError> ZipStreamWriter::write_elsewhere(std::span<const std::uint8_t> bytes) {
    if (auto counted = count(bytes); !counted) return counted;
    offset_ += bytes.size();
    return {};
}

std::expected<void, IoError> ZipStreamWriter::write_block(ByteBlock& block) {
    if (auto counted = count(block); !counted) return counted;
    // Taken before the call because the sink may swap the block for another, as the stream's queue
    // does.
    const std::size_t size = block.size();
    auto written = sink_.write_block(block);
    if (written) offset_ += size;
    return written;
}

std::expected<void, ZipError> ZipStreamWriter::end_member() {
    // Nothing open is no error: the first start_entry and the finish of an empty archive both pass
    // here.
    if (!open_) return {};
    open_ = false;
    const Member& m = members_.back();
    Bytes d;
    d.u32(kDescriptorSig);
    d.u32(m.crc);
    // The width must match the local header: 24 bytes in all with 8-byte sizes, 16 with 4-byte
    // ones.
    if (m.large) {
        // Compressed and uncompressed size are the same number, as the writer passes content
        // through unchanged.
        d.u64(m.size);
        d.u64(m.size);
    } else {
        d.u32(static_cast<std::uint32_t>(m.size));
        d.u32(static_cast<std::uint32_t>(m.size));
    }
    if (auto sent = emit(d.b); !sent) return std::unexpected(ZipError{sent.error().message});
    return {};
}

std::expected<void, ZipError> ZipStreamWriter::write_central_entry(const Member& m) {
    // A large member keeps its sizes in the ZIP64 field as its local header
    // announced; any offset past 4 GiB goes there too, with the sizes:
    // Info-ZIP's unzip reads the field by the sizes of the last local header
    // it saw, so a field holding only the offset is misread after a large
    // first member.
    const bool offset64 = m.offset >= kMax32;
    const bool sizes64 = m.large || m.size >= kMax32 || offset64;
    Bytes extra;
    if (sizes64 || offset64) {
        extra.u16(0x0001);
        // The length without the field's 4-byte header. A small member starting at 5 GiB gets 24:
        // two sizes and the offset. A large one near the start gets 16.
        extra.u16(static_cast<std::uint16_t>((sizes64 ? 16 : 0) + (offset64 ? 8 : 0)));
        if (sizes64) {
            extra.u64(m.size);
            extra.u64(m.size);
        }
        if (offset64) extra.u64(m.offset);
    }
    // Must be decided before the time field is added, while an empty extra still means no ZIP64
    // field.
    const std::uint16_t version = extra.b.empty() ? kVersionDefault : kVersionZip64;
    extra.time_field(m.unix_time);
    Bytes c;
    c.u32(kCentralSig);
    c.u16(static_cast<std::uint16_t>(kMadeByUnix | version));
    c.u16(version);
    c.u16(m.flags);
    c.u16(m.method);
    c.u16(m.dos_time);
    c.u16(m.dos_date);
    c.u32(m.crc);
    c.u32(sizes64 ? kMax32 : static_cast<std::uint32_t>(m.size));
    c.u32(sizes64 ? kMax32 : static_cast<std::uint32_t>(m.size));
    c.u16(static_cast<std::uint16_t>(m.name.size()));
    c.u16(static_cast<std::uint16_t>(extra.b.size()));
    c.u16(0);  // comment
    c.u16(0);  // disk
    c.u16(0);  // internal attributes
    c.u32(kExternalAttributes);
    c.u32(field32(m.offset));
    c.text(m.name);
    c.b.insert(c.b.end(), extra.b.begin(), extra.b.end());
    if (auto sent = emit(c.b); !sent) return std::unexpected(ZipError{sent.error().message});
    return {};
}

std::expected<void, ZipError> ZipStreamWriter::finish() {
    if (finished_) return std::unexpected(ZipError{"the archive is already finished"});
    if (auto ended = end_member(); !ended) return ended;
    // Set before the directory is written, so a finish that fails partway cannot be repeated and
    // append a second directory.
    finished_ = true;
    // Taken after end_member, so the last descriptor lies before the directory.
    const std::uint64_t cd_offset = offset_;
    for (const auto& m : members_) {
        if (auto sent = write_central_entry(m); !sent) return sent;
    }
    const std::uint64_t cd_size = offset_ - cd_offset;
    const std::uint64_t count = members_.size();
    // Reaching a marker value is enough: 65535 members already need the ZIP64 records, 65534 do
    // not.
    const bool zip64 = count >= kMax16 || cd_size >= kMax32 || cd_offset >= kMax32;
    Bytes e;
    if (zip64) {
        // The record goes first in this buffer, which is not sent yet, so the current offset is
        // where it will start.
        const std::uint64_t record_offset = offset_;
        e.u32(kZip64EndSig);
        // Bytes of the record after this size entry: 2 + 2 + 4 + 4 and four 8-byte values.
        e.u64(44);
        e.u16(static_cast<std::uint16_t>(kMadeByUnix | kVersionZip64));
        e.u16(kVersionZip64);
        e.u32(0);
        e.u32(0);
        e.u64(count);
        e.u64(count);
        e.u64(cd_size);
        e.u64(cd_offset);
        e.u32(kZip64LocatorSig);
        e.u32(0);
        e.u64(record_offset);
        // Total number of disks.
        e.u32(1);
    }
    const std::uint16_t count16 = count >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count);
    // Written in either case; with ZIP64, values that do not fit are all ones here.
    e.u32(kEndSig);
    e.u16(0);
    e.u16(0);
    e.u16(count16);
    e.u16(count16);
    e.u32(field32(cd_size));
    e.u32(field32(cd_offset));
    e.u16(0);
    if (auto sent = emit(e.b); !sent) return std::unexpected(ZipError{sent.error().message});
    return {};
}

}  // namespace kavelon_delivery
