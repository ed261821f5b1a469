#include "kavelon_base/sha256.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace kavelon_base {

namespace {

// EVP only fails on allocation failure or a broken library; neither can be
// reported meaningfully to a caller that hashes a path.
[[noreturn]] void evp_failed() { std::abort(); }

// Fetched once: the implicit fetch behind EVP_sha256() costs more than
// hashing a short path.
const EVP_MD* sha256_md() {
    static const EVP_MD* md = [] {
        EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        if (fetched == nullptr) evp_failed();
        return fetched;
    }();
    return md;
}

// One context per thread for the one-shot form.
struct ThreadCtx {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~ThreadCtx() { EVP_MD_CTX_free(md); }
};

}  // namespace

struct Sha256::Ctx {
    EVP_MD_CTX* md = nullptr;
    ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
    ctx_->md = EVP_MD_CTX_new();
    if (ctx_->md == nullptr || EVP_DigestInit_ex(ctx_->md, sha256_md(), nullptr) != 1) evp_failed();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::byte> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(ctx_->md, bytes.data(), bytes.size()) != 1) evp_failed();
}

void Sha256::update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }

Sha256Bytes Sha256::finish() {
    Sha256Bytes out{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_->md, out.data(), &len) != 1 || len != out.size()) evp_failed();
    if (EVP_DigestInit_ex(ctx_->md, sha256_md(), nullptr) != 1) evp_failed();
    return out;
}

Sha256Bytes sha256(std::span<const std::byte> bytes) {
    thread_local ThreadCtx ctx;
    Sha256Bytes out{};
    unsigned int len = 0;
    if (ctx.md == nullptr || EVP_DigestInit_ex(ctx.md, sha256_md(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.md, bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.md, out.data(), &len) != 1 || len != out.size()) {
        evp_failed();
    }
    return out;
}

Sha256Bytes sha256(std::string_view bytes) {
    return sha256(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace kavelon_base
