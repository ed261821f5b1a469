#pragma once
// A background job that sends exactly one report: started detached, its
// report polled without blocking by the UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kavelon_base/channel.hpp"
#include "kavelon_base/repaint.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace kavelon_export {

// "The export ended unexpectedly" in the calling thread's language.
[[nodiscard]] std::string export_ended_unexpectedly();

template <class Report>
class SingleReport {
public:
    // Runs `work` on a detached thread, in the calling thread's language
    // (its report is shown), and asks `ui` for a repaint after. Anything
    // unexpected drops the sender unsent, so the poll reports the lost
    // worker instead of the process ending.
    static SingleReport start(std::function<Report()> work, std::shared_ptr<kavelon_base::Repainter> ui) {
        auto [sender, receiver] = kavelon_base::unbounded_channel<Report>();
        (void)kavelon_base::worker::spawn(i18n::in_current_lang(
            [work = std::move(work), sender = std::move(sender), ui = std::move(ui)]() mutable {
                {
                    auto out = std::move(sender);
                    try {
                        (void)out.send(work());
                    } catch (...) {
                    }
                }
                if (ui) ui->request_repaint();
            }));
        return SingleReport(std::move(receiver));
    }

    // The report once, or a report of only the lost-worker line once.
    std::optional<Report> poll() {
        if (finished_) return std::nullopt;
        auto received = receiver_.try_recv();
        if (received) {
            finished_ = true;
            return std::move(*received);
        }
        if (received.error() == kavelon_base::RecvError::Empty) return std::nullopt;
        finished_ = true;
        Report lost;
        lost.errors.push_back(export_ended_unexpectedly());
        return lost;
    }

    [[nodiscard]] bool finished() const { return finished_; }

private:
    explicit SingleReport(kavelon_base::Receiver<Report> receiver) : receiver_(std::move(receiver)) {}

    kavelon_base::Receiver<Report> receiver_;
    bool finished_ = false;
};

}  // namespace kavelon_export
