/*
 * Runs a decode on its own thread and delivers the result through a Shared block that the thread
 * and the handle own together. Dropping the handle therefore never waits: it only raises
 * abandoned, and the block lives until the thread lets go of it.
 */
#include "decode_beside.hpp"

#include <exception>

#include "kavelon_base/worker.hpp"

namespace kavelon_preview {

std::optional<DecodeBeside> DecodeBeside::start(Work work) {
    auto shared = std::make_shared<Shared>();
    kavelon_base::Worker worker = kavelon_base::worker::spawn([shared, work = std::move(work)] {
        // The request waits for an answer, so a failure is one too.
        MadeTiers made = std::unexpected(MediaError::io_text("the frame could not be decoded"));
        try {
            made = work([&shared] { return shared->abandoned.load(); });
        } catch (const std::exception&) {
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->made = std::move(made);
        }
        shared->done.notify_all();
    });
    if (!worker.running()) return std::nullopt;
    return DecodeBeside(std::move(shared));
}

DecodeBeside::~DecodeBeside() {
    // shared_ is null once the handle has been moved from.
    if (shared_) shared_->abandoned = true;
}

MadeTiers DecodeBeside::get() {
    std::unique_lock lock(shared_->mutex);
    shared_->done.wait(lock, [&] { return shared_->made.has_value(); });
    // The result is moved out, so get() may be called once.
    return std::move(*shared_->made);
}

}  // namespace kavelon_preview
