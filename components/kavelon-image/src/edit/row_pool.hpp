#pragma once
// Splits per-row pixel work over a process-wide pool of worker threads.
// Every step that uses it computes each row independently, so the split
// never changes a byte of the result.

#include <cstddef>
#include <type_traits>

namespace kavelon_image::rows {

using RangeFn = void (*)(void* context, std::size_t begin, std::size_t end);

// Runs fn over [0, count) in chunks; returns when every chunk is done.
void run(std::size_t count, std::size_t cost_per_item, RangeFn fn, void* context);

// fn(begin, end) over [0, count). cost_per_item is a rough work estimate per
// item (pixels per row); small jobs run on the calling thread.
template <class F>
void parallel_for(std::size_t count, std::size_t cost_per_item, F&& fn) {
    run(count, cost_per_item,
        [](void* ctx, std::size_t b, std::size_t e) { (*static_cast<std::remove_reference_t<F>*>(ctx))(b, e); },
        const_cast<void*>(static_cast<const void*>(&fn)));
}

// Caps the number of threads taking part (the caller included); 0 restores
// the default of one per hardware thread. Used by tests to compare a
// single-threaded run with a parallel one.
void set_thread_limit(unsigned limit);

}  // namespace kavelon_image::rows
