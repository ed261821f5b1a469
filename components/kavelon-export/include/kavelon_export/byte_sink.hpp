#pragma once
// Where streamed output goes: written strictly in order, never sought.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "kavelon_export/new_file.hpp"

namespace kavelon_export {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
};

// Forwards to `inner` and counts what it accepted.
class Counted final : public ByteSink {
public:
    explicit Counted(ByteSink& inner) : inner_(inner) {}
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        auto written = inner_.write(bytes);
        if (written) count += bytes.size();
        return written;
    }
    std::uint64_t count = 0;

private:
    ByteSink& inner_;
};

// Counts bytes and keeps none.
class CountingSink final : public ByteSink {
public:
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        count += bytes.size();
        return {};
    }
    std::uint64_t count = 0;
};

// Gathers small writes into one buffer; large ones go straight through.
class BufferedFileSink final : public ByteSink {
public:
    explicit BufferedFileSink(NewFile& file, std::size_t capacity = std::size_t{1} << 20) : file_(file) {
        buffer_.reserve(capacity);
    }
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override;
    // Hands the buffer to the file; the file's own flush is separate.
    std::expected<void, std::string> flush();

private:
    NewFile& file_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace kavelon_export
