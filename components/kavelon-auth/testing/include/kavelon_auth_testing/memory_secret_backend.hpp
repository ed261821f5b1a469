/*
 * Keeps secrets in a map behind one mutex, so a test thread and the code under test can use the
 * same store. The overridden operations first look at their own fault and touch the map only when
 * none is set, while the test's own accessors go straight to the map. Reads and writes are counted
 * before the fault check, so failed attempts count too; removals are not counted.
 */
#pragma once
// A secret store in memory for tests: a map from account to text, and each
// operation can be told to fail with a given text.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "kavelon_auth/store.hpp"

namespace kavelon_auth_testing {

class MemorySecretBackend final : public kavelon_auth::SecretBackend {
public:
    // An account with no entry is a success holding nullopt, which callers can tell apart from the
    // error made by a fault.
    std::expected<std::optional<std::string>, std::string> get(std::string_view account) override {
        const std::lock_guard lock(mutex_);
        ++gets_;
        if (get_fault_) return std::unexpected(*get_fault_);
        const auto it = entries_.find(std::string(account));
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }

    std::expected<void, std::string> set(std::string_view account, std::string_view secret) override {
        const std::lock_guard lock(mutex_);
        ++sets_;
        // Returning before the assignment leaves the earlier secret for this account in place, so
        // a failed write changes nothing but the count.
        if (set_fault_) return std::unexpected(*set_fault_);
        entries_[std::string(account)] = std::string(secret);
        return {};
    }

    std::expected<void, std::string> remove(std::string_view account) override {
        const std::lock_guard lock(mutex_);
        if (remove_fault_) return std::unexpected(*remove_fault_);
        // Erasing an absent account does nothing and still reports success.
        entries_.erase(std::string(account));
        return {};
    }

    // The fault stays until it is replaced, and nullopt lifts it. An empty text still fails the
    // call, since only the presence of a value is tested.
    void fail_get(std::optional<std::string> text) { locked([&] { get_fault_ = std::move(text); }); }
    void fail_set(std::optional<std::string> text) { locked([&] { set_fault_ = std::move(text); }); }
    void fail_remove(std::optional<std::string> text) { locked([&] { remove_fault_ = std::move(text); }); }

    // The stored text itself, bypassing the faults.
    std::optional<std::string> entry(const std::string& account) const {
        const std::lock_guard lock(mutex_);
        const auto it = entries_.find(account);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    void put(const std::string& account, std::string text) { locked([&] { entries_[account] = std::move(text); }); }
    void erase(const std::string& account) { locked([&] { entries_.erase(account); }); }
    int gets() const {
        const std::lock_guard lock(mutex_);
        return gets_;
    }
    int sets() const {
        const std::lock_guard lock(mutex_);
        return sets_;
    }

private:
    template <class F>
    void locked(F&& f) {
        // The mutex is not recursive, so the callable must not call a public method of this
        // object.
        const std::lock_guard lock(mutex_);
        f();
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string> entries_;
    std::optional<std::string> get_fault_;
    std::optional<std::string> set_fault_;
    std::optional<std::string> remove_fault_;
    int gets_ = 0;
    int sets_ = 0;
};

}  // namespace kavelon_auth_testing
