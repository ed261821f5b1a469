/*
 * Gathers small writes in a fixed-capacity buffer and hands them to the file in order; bytes still
 * held reach the file only through `flush`.
 */
#include "kavelon_export/byte_sink.hpp"

namespace kavelon_export {

std::expected<void, std::string> BufferedFileSink::write(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() <= buffer_.capacity()) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return {};
    }
    // Held bytes go out first, so a large write that bypasses the buffer cannot overtake them.
    if (auto flushed = flush(); !flushed) return flushed;
    if (bytes.size() >= buffer_.capacity()) {
        auto written = file_.write_all(bytes);
        if (!written) return std::unexpected(written.error().message());
        return {};
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

std::expected<void, std::string> BufferedFileSink::flush() {
    if (buffer_.empty()) return {};
    auto written = file_.write_all(buffer_);
    buffer_.clear();
    if (!written) return std::unexpected(written.error().message());
    return {};
}

}  // namespace kavelon_export
