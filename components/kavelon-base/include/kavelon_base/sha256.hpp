#pragma once
// SHA-256 over OpenSSL's EVP interface (uses the CPU's SHA extensions when
// present).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kavelon_base {

using Sha256Bytes = std::array<std::uint8_t, 32>;

Sha256Bytes sha256(std::span<const std::byte> bytes);
Sha256Bytes sha256(std::string_view bytes);

// Incremental form for data that arrives in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::byte> bytes);
    void update(std::string_view bytes);
    // Returns the digest and starts over, so the object can be reused.
    Sha256Bytes finish();

private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
};

// Lower-case hex text of the bytes.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace kavelon_base
