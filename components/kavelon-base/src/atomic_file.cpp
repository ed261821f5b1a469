/*
 * Replaces a file's contents in one step: the bytes go to a temporary file beside the target, are
 * flushed and closed, and only then take the final name. Someone opening the path finds the old
 * contents or the new ones, not a mixture. An early return drops the temporary object, whose
 * destructor removes the partial file.
 */
#include "kavelon_base/atomic_file.hpp"

#include <fmt/format.h>

#include "kavelon_base/temp_file.hpp"

namespace kavelon_base {

namespace {

std::unexpected<std::string> failed(const char* what, const std::error_code& error) {
    return std::unexpected(fmt::format("{}: {}", what, error.message()));
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::span<const std::byte> bytes) {
    auto temp = TempFile::beside(path, 0644);
    if (!temp) return failed("cannot create temporary file", temp.error());
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (auto written = temp->file().write_all(data); !written) {
        return failed("cannot write temporary file", written.error());
    }
    if (auto synced = temp->file().flush(); !synced) return failed("cannot flush temporary file", synced.error());
    // Closing here gives a close failure its own message; the close inside commit then finds no
    // descriptor left and succeeds.
    if (auto closed = temp->file().close(); !closed) return failed("cannot close temporary file", closed.error());
    if (auto placed = temp->commit(); !placed) return failed("cannot move file into place", placed.error());
    return {};
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    return write_file_atomic(path, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

}  // namespace kavelon_base
