#pragma once
// What the delivery window shows so a phone can find the session: the
// pairing link and its QR code.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_delivery/error.hpp"

namespace kavelon_delivery {

// Without the quiet zone; whoever draws it adds the margin.
struct QrMatrix {
    std::vector<std::uint8_t> modules;  // width × width, rows top to bottom, 1 dark
    std::uint32_t width = 0;
};

struct PairingLink {
    std::string base;  // without trailing "/"
    std::string token;

    [[nodiscard]] std::string text() const { return base + "/pair?token=" + token; }
};

PairingLink pairing_link(std::string_view base, std::string_view pairing_token);

// Level M, the smallest version that fits.
std::expected<QrMatrix, DeliveryError> qr_matrix(std::string_view text);

}  // namespace kavelon_delivery
