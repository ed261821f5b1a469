/*
 * Builds the link data for pairing and turns text into a square matrix of QR modules, one 0 or 1
 * per module, row by row.
 */
#include "kavelon_delivery/qr.hpp"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kavelon_delivery {

PairingLink pairing_link(std::string_view base, std::string_view pairing_token) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return {std::string(base), std::string(pairing_token)};
}

std::expected<QrMatrix, DeliveryError> qr_matrix(std::string_view text) {
    // The encoder needs a terminated string, which a string_view does not promise.
    const std::string data(text);
    // Cleared so that an older error is not reported as the reason for a failed encode.
    errno = 0;
    QRcode* code = QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (code == nullptr) {
        const int err = errno;
        return std::unexpected(DeliveryError::server(std::string("qr encode failed: ") +
                                                     (err != 0 ? std::strerror(err) : "unknown error")));
    }
    QrMatrix out;
    out.width = static_cast<std::uint32_t>(code->width);
    out.modules.resize(static_cast<std::size_t>(out.width) * out.width);
    // Only the lowest bit of a libqrencode module byte says dark or light; the others describe its
    // role.
    for (std::size_t i = 0; i < out.modules.size(); ++i) out.modules[i] = code->data[i] & 1;
    QRcode_free(code);
    return out;
}

}  // namespace kavelon_delivery
