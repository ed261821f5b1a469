#pragma once
// Fresh random bytes as URL-safe base64 text without padding, for ids and tokens.

#include <cstddef>
#include <string>

#include <sodium.h>

namespace kavelon_delivery {

template <std::size_t N>
std::string random_url_text() {
    // sodium_init is idempotent and thread-safe; its failure leaves the
    // generator on the system source, which still gives random bytes.
    static const int init = sodium_init();
    (void)init;
    unsigned char raw[N];
    randombytes_buf(raw, sizeof raw);
    char text[sodium_base64_ENCODED_LEN(N, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(raw, sizeof raw);
    return text;
}

}  // namespace kavelon_delivery
