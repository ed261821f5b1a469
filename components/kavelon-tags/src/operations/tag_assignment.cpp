// Putting tags on frames and taking them off.

#include <algorithm>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/tag_operations.hpp"

namespace kavelon_tags {

namespace {

namespace keys = i18n::keys;

i18n::Message frames_text(i18n::Key key, std::size_t count) {
    return i18n::Message(key, {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(count))}});
}

}  // namespace

// The catalogue changes first and keeps the tags even when the write fails; false reports only
// that they were not stored.
bool TagOperations::assign(std::span<const PhotoId> photos, std::span<const TagId> tags) {
    catalog_.assign(photos, tags);
    return persist_assignment(photos, tags);
}

std::vector<PhotoId> TagOperations::tag_target_ids(const std::set<PhotoId>& checked,
                                                   const kavelon_domain::Selection& selection) {
    // Checked frames win outright and are not joined with the selection: with A checked and B and
    // C selected, the result is A alone.
    if (!checked.empty()) return {checked.begin(), checked.end()};
    return {selection.ids().begin(), selection.ids().end()};
}

void TagOperations::toggle_tag_on(const PhotoId& photo, const TagId& tag) {
    const std::span<const PhotoId> photos(&photo, 1);
    const std::span<const TagId> tags(&tag, 1);
    if (tag_assigned(photo, tag)) {
        catalog_.unassign(photos, tags);
        // The success text depends on the write, because a failed one has already put its error in
        // the status line.
        if (persist_unassignment(photos, tags))
            host_.set_status(i18n::Message(keys::tag_cleared_from_the_frame));
        return;
    }
    catalog_.assign(photos, tags);
    if (persist_assignment(photos, tags))
        host_.set_status(i18n::Message(keys::tag_assigned_to_the_frame));
}

void TagOperations::toggle_tag_on_selection(const TagId& tag, std::span<const PhotoId> targets) {
    // std::all_of is true for an empty range, so without this return an empty target list would
    // pass as fully tagged and report zero cleared frames.
    if (targets.empty()) {
        host_.set_status(i18n::Message(keys::select_frames_for_the_tag_first));
        return;
    }
    const std::span<const TagId> tags(&tag, 1);
    // A mixed group is filled up, not flipped frame by frame. If two of three frames carry the
    // tag, all three are passed to assign and the text counts three; the next toggle then clears
    // all three.
    const bool all_carry =
        std::all_of(targets.begin(), targets.end(), [&](const PhotoId& p) { return tag_assigned(p, tag); });
    if (all_carry) {
        catalog_.unassign(targets, tags);
        if (persist_unassignment(targets, tags))
            host_.set_status(frames_text(keys::tag_cleared_arg0_frame_s, targets.size()));
        return;
    }
    catalog_.assign(targets, tags);
    if (persist_assignment(targets, tags))
        host_.set_status(frames_text(keys::tag_assigned_arg0_frame_s, targets.size()));
}

// Reuses the tag with this name or creates it, then puts it on the frame. Unlike the toggles it
// does not take the tag off a frame that has it. A name that fails to parse stops everything
// before the catalogue is touched.
void TagOperations::create_tag_on_frame(const PhotoId& photo, std::string_view name, TagColor color) {
    const auto parsed = TagName::parse(name);
    if (!parsed) {
        host_.set_status(TagError::invalid_name(parsed.error()).message());
        return;
    }
    // Gathers the results of up to two writes, the tag and its assignment, so that the success
    // text appears only if neither failed. It stays true when nothing had to be written.
    bool written = true;
    std::optional<Tag> tag = catalog_.find_by_name(parsed->text());
    if (!tag) {
        auto created = create_and_persist(parsed->text(), color, written);
        if (!created) {
            host_.set_status(created.error().message());
            return;
        }
        tag = std::move(*created);
    }
    if (!tag_assigned(photo, tag->id)) {
        const std::span<const PhotoId> photos(&photo, 1);
        const std::span<const TagId> tags(&tag->id, 1);
        catalog_.assign(photos, tags);
        // The write stands on the left of the && so that it runs even when storing the tag has
        // failed.
        written = persist_assignment(photos, tags) && written;
    }
    if (written) host_.set_status(i18n::Message(keys::tag_assigned_to_the_frame));
}

}  // namespace kavelon_tags
