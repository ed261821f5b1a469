/*
 * Lets the tag and mark tests run without a catalogue, a UI or a settings store. Each fake keeps
 * plain public state that a test can fill beforehand and inspect afterwards, and an optional error
 * text turns an operation of the two stores into a failure that leaves the stored data as it was.
 * Nothing here takes a lock, so the fakes belong on one thread. EnglishTest fixes the interface
 * language, since the tests compare finished texts.
 */
#pragma once
// In-memory stand-ins for the tag store, the application around the tag
// operations and the mark store, recording what they were asked.

#include <gtest/gtest.h>

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_tags/mark_store.hpp"
#include "kavelon_tags/tag_operations.hpp"

namespace tags_test {

using kavelon_domain::PhotoId;
using kavelon_domain::Tag;
using kavelon_domain::TagId;

inline std::vector<PhotoId> photos(std::initializer_list<const char*> texts) {
    std::vector<PhotoId> out;
    for (const char* t : texts) out.emplace_back(t);
    return out;
}

// The name must be one that TagName accepts, because the parse result is dereferenced without a
// check.
inline Tag tag(const char* id, const char* name, std::uint32_t order = 0) {
    return Tag{TagId(id), *kavelon_domain::TagName::parse(name), {1, 2, 3}, order, true};
}

// Keeps rows like the catalogue does; any operation can be made to fail.
class FakeTagBackend final : public kavelon_tags::TagBackend {
public:
    std::map<std::string, Tag> rows;
    std::set<std::pair<std::string, std::string>> pairs;  // (photo, tag)
    // Remembers the largest number among deleted tags, so that it is not given out again. If tags
    // 1 and 3 exist and 3 is deleted, the highest number stays 3.
    std::uint64_t deleted_highest = 0;
    std::optional<std::string> fail_load, fail_upsert, fail_delete, fail_assign, fail_unassign;
    std::vector<std::string> calls;  // "upsert tag-1", "assign a,b tag-1", ...

    std::expected<kavelon_tags::StoredTags, std::string> load() override {
        calls.push_back("load");
        if (fail_load) return std::unexpected(*fail_load);
        kavelon_tags::StoredTags out;
        for (const auto& [id, t] : rows) out.tags.push_back(t);
        for (const auto& [p, t] : pairs) out.assignments.emplace_back(PhotoId(p), TagId(t));
        out.highest_tag_number = highest();
        return out;
    }
    std::expected<void, std::string> upsert_tag(const Tag& t) override {
        // Calls are recorded before the failure check, so a test can see that a failing operation
        // was attempted.
        calls.push_back("upsert " + t.id.text());
        if (fail_upsert) return std::unexpected(*fail_upsert);
        rows.insert_or_assign(t.id.text(), t);
        return {};
    }
    std::expected<void, std::string> delete_tag(const TagId& id) override {
        calls.push_back("delete " + id.text());
        if (fail_delete) return std::unexpected(*fail_delete);
        // Has to run before the row is erased from the count; an id without a counter number
        // changes nothing.
        if (const auto n = id.counter_number()) deleted_highest = std::max(deleted_highest, *n);
        rows.erase(id.text());
        // Removes the assignments along with the tag, so a later load returns no pair that points
        // to a missing tag.
        std::erase_if(pairs, [&](const auto& p) { return p.second == id.text(); });
        return {};
    }
    // Assigns every photo to every tag that has a row. An unknown tag is skipped and the call
    // still succeeds; a pair that already exists stays single because pairs is a set.
    std::expected<void, std::string> assign(std::span<const PhotoId> ps, std::span<const TagId> ts) override {
        calls.push_back("assign " + list(ps, ts));
        if (fail_assign) return std::unexpected(*fail_assign);
        for (const auto& p : ps)
            for (const auto& t : ts)
                if (rows.contains(t.text())) pairs.emplace(p.text(), t.text());
        return {};
    }
    // Removing a pair that is not there is no error, so repeating the call gives the same result.
    std::expected<void, std::string> unassign(std::span<const PhotoId> ps,
                                              std::span<const TagId> ts) override {
        calls.push_back("unassign " + list(ps, ts));
        if (fail_unassign) return std::unexpected(*fail_unassign);
        for (const auto& p : ps)
            for (const auto& t : ts) pairs.erase({p.text(), t.text()});
        return {};
    }
    // Shares fail_load with load, so setting it fails both. This call is not added to the record.
    std::expected<std::uint64_t, std::string> highest_tag_number() override {
        if (fail_load) return std::unexpected(*fail_load);
        return highest();
    }

private:
    std::uint64_t highest() const {
        std::uint64_t n = deleted_highest;
        for (const auto& [id, t] : rows) n = std::max(n, t.id.counter_number().value_or(0));
        return n;
    }
    static std::string list(std::span<const PhotoId> ps, std::span<const TagId> ts) {
        std::string out;
        for (const auto& p : ps) out += (out.empty() ? "" : ",") + p.text();
        out += " ";
        // Uses the index for the comma, because out already holds the photos and is no longer
        // empty here.
        for (std::size_t i = 0; i < ts.size(); ++i) out += (i ? "," : "") + ts[i].text();
        return out;
    }
};

class FakeHost final : public kavelon_tags::TagHost {
public:
    std::string status;
    std::vector<std::string> statuses;
    std::vector<std::vector<PhotoId>> remembered, forgotten;
    std::vector<TagId> deleted;

    // The text is turned into a string right away, so a later change of language does not alter
    // what was recorded.
    void set_status(i18n::Message text) override {
        status = text.str();
        statuses.push_back(status);
    }
    void remember_photo_keys(std::span<const PhotoId> ps) override {
        remembered.emplace_back(ps.begin(), ps.end());
    }
    void forget_unused_photo_keys(std::span<const PhotoId> ps) override {
        forgotten.emplace_back(ps.begin(), ps.end());
    }
    void tag_deleted(const TagId& id) override { deleted.push_back(id); }
};

class FakeMarkStore final : public kavelon_tags::MarkStore {
public:
    // Empty until the first successful save, so a test can tell "nothing saved" from "an empty
    // list saved", although load returns an empty list for both.
    std::optional<std::vector<PhotoId>> stored;
    std::optional<std::string> fail_load, fail_save;
    int saves = 0;

    std::expected<std::vector<PhotoId>, std::string> load() override {
        if (fail_load) return std::unexpected(*fail_load);
        return stored.value_or(std::vector<PhotoId>{});
    }
    std::expected<void, std::string> save(std::span<const PhotoId> ids) override {
        // Counts attempts, including those that fail and leave stored unchanged.
        ++saves;
        if (fail_save) return std::unexpected(*fail_save);
        stored = std::vector<PhotoId>(ids.begin(), ids.end());
        return {};
    }
};

// Interface texts of the tests are English.
class EnglishTest : public ::testing::Test {
protected:
    // The language is global to the process. A derived fixture with its own SetUp has to call this
    // one first, and the teardown sets Russian again for the tests that follow.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

}  // namespace tags_test
