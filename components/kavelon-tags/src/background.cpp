#include "kavelon_tags/background.hpp"

#include "kavelon_base/worker.hpp"

namespace kavelon_tags {

void start_job(const Spawn& spawn, std::function<void()> job) {
    if (spawn) {
        spawn(std::move(job));
    } else {
        (void)kavelon_base::worker::spawn(std::move(job));  // the dropped handle detaches it
    }
}

}  // namespace kavelon_tags
