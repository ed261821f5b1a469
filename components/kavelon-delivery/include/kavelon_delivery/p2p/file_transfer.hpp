#pragma once
// The batch protocol over a confirmed driver: a manifest frame, then per
// file a header frame and its chunk frames, each file acknowledged with "ok".
// A received file is checked against its size and SHA-256, synced, and only
// then published under a free name; nothing existing is ever replaced.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_delivery/hash.hpp"
#include "kavelon_delivery/p2p/driver.hpp"

namespace kavelon_delivery {

inline constexpr std::uint64_t MAX_FILE_BYTES = 536870912;
inline constexpr std::size_t MAX_PAYLOAD_BYTES = 262120;
inline constexpr std::chrono::seconds ACK_TIMEOUT{120};
inline constexpr int MAX_NAME_ATTEMPTS = 1000;

struct FileHeader {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;

    friend bool operator==(const FileHeader&, const FileHeader&) = default;
};

struct BatchHeader {
    std::vector<FileHeader> files;
};

// {"name":…,"size":…,"sha256":…} and {"files":[…]}, compact.
[[nodiscard]] std::string to_json(const FileHeader& header);
[[nodiscard]] std::string to_json(const BatchHeader& batch);
[[nodiscard]] std::optional<FileHeader> file_header_from_json(std::string_view text);
[[nodiscard]] std::optional<BatchHeader> batch_header_from_json(std::string_view text);

struct OutgoingFile {
    std::string name;
    std::filesystem::path path;
    std::uint64_t size = 0;
    Sha256Digest sha256;
};

struct TransferOutcome {
    std::string name;
    std::uint64_t bytes = 0;
    Sha256Digest sha256;
    std::uint64_t chunks = 0;
};

struct BatchOutcome {
    std::vector<TransferOutcome> files;
    std::uint64_t bytes = 0;
};

struct TransferError {
    enum class Kind : std::uint8_t {
        ManifestUnreadable,
        HeaderUnreadable,
        NothingToSend,
        Crypto,
        Transport,
        UnsafeName,
        TooLarge,
        Truncated,
        Overrun,
        DigestMismatch,
        ChangedSincePrepared,
        NotAcknowledged,
        Io,
        Cancelled,
        NoFreeName,
        NoSpace,
    };
    Kind kind = Kind::Io;
    std::string text;             // a name, or the nested error's text
    std::uint64_t first = 0;      // size, received, needed
    std::uint64_t second = 0;     // limit, expected, free
    std::string expected_hex, actual_hex;
    std::optional<DriverError> driver;  // Transport

    static TransferError of(Kind kind, std::string text = {}, std::uint64_t a = 0, std::uint64_t b = 0) {
        return {kind, std::move(text), a, b, {}, {}, {}};
    }
    static TransferError transport(DriverError e);
    static TransferError crypto(const DeliveryError& e) { return of(Kind::Crypto, e.to_string()); }
    static TransferError io(const IoError& e) { return of(Kind::Io, e.message); }

    // Russian, as the window shows it.
    [[nodiscard]] std::string display_text() const;
};

using Progress = std::function<void(const TransferOutcome&)>;
// Free bytes under a folder, or nothing when it cannot be told.
using FreeSpace = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
[[nodiscard]] FreeSpace statvfs_free_space();

std::expected<BatchOutcome, TransferError> send_batch(Channel& channel, Streams& streams,
                                                      const std::vector<OutgoingFile>& files, std::size_t chunk,
                                                      const std::atomic<bool>& cancel, const Progress& progress);
std::expected<TransferOutcome, TransferError> send_one(Channel& channel, Streams& streams, std::size_t n,
                                                       const OutgoingFile& file, std::size_t chunk,
                                                       const std::atomic<bool>& cancel);

// `already_held`: bytes the caller holds for this batch on the same disk
// (the spool), counted against the free space with the manifest's total.
std::expected<BatchOutcome, TransferError> receive_batch(Channel& channel, Streams& streams,
                                                         const std::filesystem::path& folder,
                                                         std::chrono::milliseconds timeout, const Progress& progress,
                                                         const FreeSpace& free_space = statvfs_free_space(),
                                                         std::uint64_t already_held = 0);
std::expected<std::pair<TransferOutcome, std::filesystem::path>, TransferError> receive_one(
    Channel& channel, Streams& streams, const std::filesystem::path& folder, const FileHeader& header, std::size_t n,
    std::chrono::milliseconds timeout);

struct StagingFile {
    int fd = -1;
    std::filesystem::path path;
};
std::expected<StagingFile, TransferError> create_staging(const std::filesystem::path& folder, std::string_view safe);
std::expected<std::filesystem::path, TransferError> publish(const std::filesystem::path& staging,
                                                            const std::filesystem::path& folder, std::string_view safe);

// One safe component, leading dots dropped so nothing hidden is created.
[[nodiscard]] std::optional<std::string> safe_file_name(std::string_view name);
// "IMG_1 (2).JPG", "README (5)", ".hidden (2)".
[[nodiscard]] std::string numbered_name(std::string_view name, std::uint64_t n);

}  // namespace kavelon_delivery
