#pragma once
// SHA-256 digests of delivery objects and the random object identifiers.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "kavelon_base/file_reader.hpp"
#include "kavelon_base/sha256.hpp"
#include "kavelon_delivery/error.hpp"

namespace kavelon_delivery {

class Sha256Digest {
public:
    Sha256Digest() = default;
    explicit Sha256Digest(const std::array<std::uint8_t, 32>& bytes) : bytes_(bytes) {}

    [[nodiscard]] const std::array<std::uint8_t, 32>& bytes() const { return bytes_; }
    // 64 lower-case hex digits.
    [[nodiscard]] std::string to_hex() const;
    // 64 hex digits of either case; anything else is a HashMismatch.
    static std::expected<Sha256Digest, DeliveryError> parse_hex(std::string_view text);
    // Looks at every byte whatever the first difference, so secrets can be
    // compared through their digests.
    [[nodiscard]] bool ct_eq(const Sha256Digest& other) const;

    friend bool operator==(const Sha256Digest&, const Sha256Digest&) = default;

private:
    std::array<std::uint8_t, 32> bytes_{};
};

class Sha256Hasher {
public:
    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    Sha256Digest finish() &&;

private:
    kavelon_base::Sha256 state_;
};

// Everything read from `file` until its end, in reads of 64 KiB; the file is
// closed before this returns.
std::expected<Sha256Digest, IoError> sha256_reader(kavelon_base::ReadFile file);

class DeliveryId {
public:
    DeliveryId() = default;
    explicit DeliveryId(std::string text) : text_(std::move(text)) {}

    // 8 random bytes as 11 characters of URL-safe Base64.
    static DeliveryId generate();

    [[nodiscard]] const std::string& str() const { return text_; }
    friend bool operator==(const DeliveryId&, const DeliveryId&) = default;

private:
    std::string text_;
};

}  // namespace kavelon_delivery

template <>
struct std::hash<kavelon_delivery::DeliveryId> {
    std::size_t operator()(const kavelon_delivery::DeliveryId& id) const noexcept {
        return std::hash<std::string>{}(id.str());
    }
};
