#pragma once
// Finding the EXIF block inside a container, over any random-access byte
// source (bytes in memory or a file read piece by piece).

#include <cstdint>
#include <optional>
#include <span>

namespace kavelon_image::exif_container {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies exactly `length` bytes at `offset`; false when they are not all
    // there.
    virtual bool read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const = 0;
};

class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::size_t length, std::uint8_t* out) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

struct Range {
    std::uint64_t offset;
    std::uint64_t length;
};

// Where the TIFF-structured EXIF block lies, checked to fit in the source.
std::optional<Range> find_exif(const ByteSource& source);

}  // namespace kavelon_image::exif_container
