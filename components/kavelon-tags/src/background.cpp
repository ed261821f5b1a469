#include "kavelon_tags/background.hpp"

#include "kavelon_base/worker.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace kavelon_tags {

void start_job(const Spawn& spawn, std::function<void()> job) {
    // The jobs' failure texts are shown, so they are formed in the window's
    // language.
    job = i18n::in_current_lang(std::move(job));
    if (spawn) {
        spawn(std::move(job));
    } else {
        (void)kavelon_base::worker::spawn(std::move(job));  // the dropped handle detaches it
    }
}

}  // namespace kavelon_tags
