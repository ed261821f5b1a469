#pragma once
// A resolver serving remote bytes from maps, with an optional gate and hook.

#include <functional>
#include <map>

#include "kavelon_preview/media_source.hpp"
#include "support.hpp"

namespace preview_test {

class FakeResolver : public RemoteResolver {
public:
    std::expected<SharedBytes, MediaError> resolve(std::string_view path) override {
        ++resolves;
        if (gate) {
            entered.open();
            gate->wait();
        }
        auto it = originals.find(std::string(path));
        if (it == originals.end()) return std::unexpected(MediaError::io_text("нет на Диске"));
        return share_bytes(it->second);
    }
    std::expected<std::optional<SharedBytes>, MediaError> resolve_preview(std::string_view path) override {
        if (on_preview) std::exchange(on_preview, nullptr)();
        if (preview_gate) {
            ++waiting;
            preview_gate->wait();
        }
        auto it = previews.find(std::string(path));
        if (it == previews.end()) return std::optional<SharedBytes>();
        return std::optional<SharedBytes>(share_bytes(it->second));
    }

    std::map<std::string, std::vector<std::uint8_t>> originals;
    std::map<std::string, std::vector<std::uint8_t>> previews;
    std::atomic<int> resolves{0};
    std::atomic<int> waiting{0};
    std::shared_ptr<Latch> gate;          // resolve waits here, after opening `entered`
    Latch entered;
    std::shared_ptr<Latch> preview_gate;  // resolve_preview waits here
    std::function<void()> on_preview;     // run once, at the first preview call
};

}  // namespace preview_test
