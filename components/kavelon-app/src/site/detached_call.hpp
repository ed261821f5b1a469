#pragma once

#include <memory>

#include "kavelon_base/channel.hpp"
#include "kavelon_base/repaint.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace kavelon_app {

// One request on a detached thread, in the calling thread's language; its
// answer (or the channel's end, when the call throws or no thread starts)
// comes back over the receiver.
template <class Answer, class Call>
kavelon_base::Receiver<Answer> run_detached(Call call, std::shared_ptr<kavelon_base::Repainter> repainter) {
    auto [sender, receiver] = kavelon_base::bounded_channel<Answer>(1);
    kavelon_base::worker::spawn(i18n::in_current_lang(
        [call = std::move(call), sender = std::move(sender), repainter = std::move(repainter)]() mutable {
            (void)sender.try_send(call());
            if (repainter) repainter->request_repaint();
        }));
    return std::move(receiver);
}

}  // namespace kavelon_app
