#include "kavelon_tags/background.hpp"

#include <system_error>
#include <thread>

#include "kavelon_base/log.hpp"

namespace kavelon_tags {

void spawn_detached(std::function<void()> job) {
    try {
        std::thread(std::move(job)).detach();
    } catch (const std::system_error& e) {
        // The job went down unrun: its channel closes without an answer.
        LOG_ERROR("kavelon_tags::deletion", "не удалось запустить фоновый поток: {}", e.what());
    }
}

}  // namespace kavelon_tags
