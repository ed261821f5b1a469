#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "kavelon_base/log.hpp"
#include "kavelon_edit/render/engine.hpp"

namespace kavelon_edit::render {
namespace {

using kavelon_base::Receiver;
using kavelon_base::RecvError;
using kavelon_base::Sender;

// A first command, then everything already waiting, as one batch. Empty
// once the last command sender is gone.
std::vector<Command> next_batch(Receiver<Command>& commands) {
    std::vector<Command> batch;
    for (;;) {
        auto first = commands.recv_for(std::chrono::hours(1));
        if (first) {
            batch.push_back(std::move(*first));
            break;
        }
        if (first.error() == RecvError::Disconnected) return batch;
    }
    while (auto more = commands.try_recv()) batch.push_back(std::move(*more));
    return batch;
}

void run_worker(Receiver<Command>& commands, Sender<Message>& messages,
                const std::shared_ptr<kavelon_base::Repainter>& repaint, RenderEngine& engine) {
    for (;;) {
        std::vector<Command> batch = next_batch(commands);
        if (batch.empty() || !engine.process(std::move(batch), messages)) return;
        if (repaint) repaint->request_repaint();
    }
}

}  // namespace

EngineChannels spawn_engine(std::shared_ptr<kavelon_base::Repainter> repaint, DecodeFn decode) {
    auto [command_sender, command_receiver] = kavelon_base::unbounded_channel<Command>();
    auto [message_sender, message_receiver] = kavelon_base::unbounded_channel<Message>();
    auto work = [commands = std::move(command_receiver), messages = std::move(message_sender),
                 repaint = std::move(repaint), engine = RenderEngine(std::move(decode))]() mutable {
        try {
            run_worker(commands, messages, repaint, engine);
        } catch (const std::exception& e) {
            LOG_ERROR("compare", "render worker stopped: {}", e.what());
        }
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& e) {
        // The closure and both worker ends are gone with it: the view sees a
        // closed channel and shows its frames as not prepared.
        LOG_ERROR("compare", "render worker not started: {}", e.what());
    }
    return {std::move(command_sender), std::move(message_receiver)};
}

}  // namespace kavelon_edit::render
