/*
 * Stores incoming bytes in anonymous memory mappings and joins them into one vector at the end.
 * append() fills the last segment and maps another when it is full; take() copies the segments out
 * in order, unmapping each straight after its copy. Throughout, held_ <= reserved_ <= cap_.
 */
#include "capped_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kavelon_http::detail {

namespace {
constexpr std::size_t FIRST_SEGMENT = 64 * 1024;
constexpr std::size_t LARGE_SEGMENT = 4 * 1024 * 1024;
}  // namespace

CappedBuffer::~CappedBuffer() {
    for (auto& segment : segments_) release(segment);
}

void CappedBuffer::release(Segment& segment) {
    if (segment.data != nullptr) munmap(segment.data, segment.capacity);
    segment = Segment{};
}

bool CappedBuffer::append(std::span<const std::uint8_t> chunk) {
    // Written as a subtraction, which cannot wrap because held_ never passes cap_.
    if (chunk.size() > cap_ - held_) return false;
    while (!chunk.empty()) {
        if (segments_.empty() || segments_.back().used == segments_.back().capacity) {
            // With a cap of 100 KiB the first segment gets 64 KiB and the second the remaining 36
            // KiB. The capacity is never 0: all reserved bytes are used here, and the check above
            // left room for the chunk.
            const std::size_t wanted = segments_.empty() ? FIRST_SEGMENT : LARGE_SEGMENT;
            // Never map past the cap: a capped body stays within it.
            const std::size_t capacity =
                static_cast<std::size_t>(std::min<std::uint64_t>(wanted, cap_ - reserved_));
            void* data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED) throw std::bad_alloc();
            segments_.push_back(Segment{static_cast<std::uint8_t*>(data), capacity, 0});
            reserved_ += capacity;
        }
        Segment& last = segments_.back();
        const std::size_t n = std::min(chunk.size(), last.capacity - last.used);
        std::memcpy(last.data + last.used, chunk.data(), n);
        last.used += n;
        held_ += n;
        chunk = chunk.subspan(n);
    }
    return true;
}

Bytes CappedBuffer::take() {
    Bytes out;
    out.reserve(static_cast<std::size_t>(held_));
    for (auto& segment : segments_) {
        out.insert(out.end(), segment.data, segment.data + segment.used);
        release(segment);
    }
    segments_.clear();
    held_ = 0;
    reserved_ = 0;
    return out;
}

}  // namespace kavelon_http::detail
