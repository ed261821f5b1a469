#pragma once
// A tag store in memory that hands out a prepared catalogue, as the
// catalogue does at start, and takes every write without keeping it.

#include <expected>
#include <span>
#include <string>
#include <utility>

#include "kavelon_tags/tag_backend.hpp"

namespace bench {

class MemoryTagBackend final : public kavelon_tags::TagBackend {
public:
    explicit MemoryTagBackend(kavelon_tags::StoredTags stored) : stored_(std::move(stored)) {}
    std::expected<kavelon_tags::StoredTags, std::string> load() override { return stored_; }
    std::expected<void, std::string> upsert_tag(const kavelon_domain::Tag&) override { return {}; }
    std::expected<void, std::string> delete_tag(const kavelon_domain::TagId&) override { return {}; }
    std::expected<void, std::string> assign(std::span<const kavelon_domain::PhotoId>,
                                            std::span<const kavelon_domain::TagId>) override {
        return {};
    }
    std::expected<void, std::string> unassign(std::span<const kavelon_domain::PhotoId>,
                                              std::span<const kavelon_domain::TagId>) override {
        return {};
    }
    std::expected<std::uint64_t, std::string> highest_tag_number() override {
        return stored_.highest_tag_number;
    }

private:
    kavelon_tags::StoredTags stored_;
};

}  // namespace bench
