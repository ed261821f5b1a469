#include "capped_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>

namespace kavelon_http::detail {

namespace {
constexpr std::size_t SMALL_BODY = 64 * 1024;
// Past this cap the address space is not taken up front; plain growth.
constexpr std::uint64_t RESERVE_LIMIT = 1ULL << 30;
constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;

// A large body touches every page once; huge pages spare most of the
// faults, which otherwise cost more than the copies.
void advise_huge_pages(void* data, std::size_t size) {
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
}  // namespace

void CappedBuffer::make_room(std::size_t wanted) {
    if (wanted <= bytes_.capacity()) return;
    if (wanted <= SMALL_BODY) {
        bytes_.reserve(std::max(SMALL_BODY / 4, std::min(SMALL_BODY, 2 * bytes_.capacity())));
        if (wanted <= bytes_.capacity()) return;
    }
    if (cap_ <= RESERVE_LIMIT) {
        // Address space for the whole cap; memory only as it is written.
        bytes_.reserve(static_cast<std::size_t>(cap_));
        advise_huge_pages(bytes_.data(), bytes_.capacity());
    } else {
        bytes_.reserve(std::max(wanted, 2 * bytes_.capacity()));
    }
}

bool CappedBuffer::append(std::span<const std::uint8_t> chunk) {
    if (chunk.size() > cap_ - bytes_.size()) return false;
    if (chunk.empty()) return true;
    make_room(bytes_.size() + chunk.size());
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    return true;
}

}  // namespace kavelon_http::detail
