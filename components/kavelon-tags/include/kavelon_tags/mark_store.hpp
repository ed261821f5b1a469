#pragma once
// Where the deletion marks are kept between runs: the setting
// `deletion_queue`, in the settings' own form of it.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_settings/deletion_setting.hpp"

namespace kavelon_tags {

inline constexpr std::string_view DELETION_QUEUE_KEY = kavelon_settings::DeletionSetting::key;

// Errors are display texts.
class MarkStore {
public:
    virtual ~MarkStore() = default;
    // In stored order; empty when nothing is stored.
    virtual std::expected<std::vector<kavelon_domain::PhotoId>, std::string> load() = 0;
    virtual std::expected<void, std::string> save(std::span<const kavelon_domain::PhotoId> ids) = 0;
};

// The marks under `deletion_queue` of any store of text settings.
class SettingMarkStore final : public MarkStore {
public:
    using Get = std::function<std::expected<std::optional<std::string>, std::string>(std::string_view key)>;
    using Set = std::function<std::expected<void, std::string>(std::string_view key, std::string_view value)>;

    SettingMarkStore(Get get, Set set) : get_(std::move(get)), set_(std::move(set)) {}

    // Read and written by the settings' codec, so the first frame's read
    // and this store agree on every text: one that is not a list of
    // strings gives no marks.
    std::expected<std::vector<kavelon_domain::PhotoId>, std::string> load() override;
    std::expected<void, std::string> save(std::span<const kavelon_domain::PhotoId> ids) override;

private:
    Get get_;
    Set set_;
};

}  // namespace kavelon_tags
