#pragma once
// A settings store in memory that records every key asked for and can fail
// any key, and an engine over it that the test can still reach.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_settings/settings_engine.hpp"

namespace settings_test {

class FakeBackend final : public kavelon_settings::SettingsBackend {
public:
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override {
        reads.emplace_back(key);
        if (fail_all || failing.contains(std::string(key))) return std::unexpected(error_for(key));
        const auto it = stored.find(std::string(key));
        if (it == stored.end()) return std::optional<std::string>{};
        return std::optional<std::string>(it->second);
    }

    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        writes.emplace_back(key, value);
        if (fail_all || failing.contains(std::string(key))) return std::unexpected(error_for(key));
        stored[std::string(key)] = std::string(value);
        return {};
    }

    // The error text names the key, so a test sees which failure came last.
    static std::string error_for(std::string_view key) { return "disk I/O error at " + std::string(key); }

    std::map<std::string, std::string> stored;
    std::set<std::string> failing;
    bool fail_all = false;
    std::vector<std::string> reads;
    std::vector<std::pair<std::string, std::string>> writes;
};

// The engine owns the backend; `fake` stays valid as long as the engine.
struct FakeEngine {
    FakeEngine() {
        auto backend = std::make_unique<FakeBackend>();
        fake = backend.get();
        engine.attach(std::move(backend));
    }
    FakeBackend* fake = nullptr;
    kavelon_settings::SettingsEngine engine;
};

}  // namespace settings_test
