/*
 * Makes an album folder on the Disk and copies the frames into it. create_album makes the folder,
 * reads the names already in it, then takes the frames in order, checking each against those names
 * before copying. A failure while preparing the folder ends the whole call, while a failed frame
 * is noted in the outcome and the loop goes on. The map of names grows with each copy, so frames
 * of one run are also checked against each other.
 */
#include <unordered_map>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/album_backend.hpp"

namespace kavelon_tags {

namespace {

// Enough for any real album; past it the server refuses a taken name anyway.
constexpr std::size_t NAME_PAGES = 200;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
// "/trip/a.jpg" gives "a.jpg".
std::string file_name(const RemotePath& path) {
    const std::string& text = path.text();
    return text.substr(text.rfind('/') + 1);
}

// The root already ends in a slash, so it is handled apart: "/" and "May" give "/May", not
// "//May".
std::expected<RemotePath, std::string> child(const RemotePath& folder, const std::string& name) {
    auto path = RemotePath::parse(folder.is_root() ? "/" + name : folder.text() + "/" + name);
    if (!path) return std::unexpected(path.error().message());
    return *path;
}

// Without a digest two files cannot be told apart, so they count as two.
bool same_file(const std::optional<ResourceVersion>& present, const std::optional<ResourceVersion>& frame) {
    return present && frame && present->md5 && frame->md5 && *present->md5 == *frame->md5 &&
           present->size == frame->size;
}

using Present = std::unordered_map<std::string, std::optional<ResourceVersion>>;

// Maps each name in the album to its file version. A folder maps to nullopt, so its name counts as
// taken but same_file does not match it.
std::expected<Present, std::string> names_in(kavelon_domain::DiskSourceBackend& disk,
                                             const RemotePath& album) {
    auto listed = kavelon_domain::disk::collect_pages(disk, kavelon_domain::disk::list_all(album), false,
                                                      NAME_PAGES, {}, {});
    if (!listed) return std::unexpected(std::move(listed.error()));
    Present present;
    // A listing that succeeds without a value counts as no names.
    if (!*listed) return present;
    for (const auto& entry : (*listed)->entries) {
        const bool file = entry.kind == kavelon_domain::ResourceKind::File;
        present.try_emplace(entry.name, file ? std::optional(entry.version()) : std::nullopt);
    }
    return present;
}

}  // namespace

std::expected<AlbumOutcome, std::string> DesktopAlbum::create_album(const AlbumName& name,
                                                                    const RemotePath& folder,
                                                                    std::span<const AlbumFrame> frames) {
    if (!disk_)
        return std::unexpected(std::string(i18n::tr(i18n::keys::albums_are_available_for_the_yandex_disk)));
    auto album = child(folder, name.text());
    if (!album) return std::unexpected(std::move(album.error()));
    if (auto made = disk_->create_folder(*album); !made) return std::unexpected(std::move(made.error()));
    auto present = names_in(*disk_, *album);
    if (!present) return std::unexpected(std::move(present.error()));

    AlbumOutcome outcome{*album, 0, {}};
    for (const AlbumFrame& frame : frames) {
        const std::string leaf = file_name(frame.path);
        // Frames from different folders can share a name. With "/a/1.jpg" and "/b/1.jpg", the
        // second is compared with the first: equal digest and size count as copied, anything else
        // becomes a failure.
        if (const auto there = present->find(leaf); there != present->end()) {
            if (same_file(there->second, frame.version)) {
                ++outcome.copied;
            } else {
                outcome.failures.push_back(
                    {frame.path, i18n::tr_format(i18n::keys::a_file_named_arg0_is_already_in_the_album,
                                                 {{"arg0", i18n::Arg::text(leaf)}})});
            }
            continue;
        }
        // A target path that does not parse fails this frame only, through the same branch as a
        // failed copy.
        auto target = child(*album, leaf);
        auto copied = target ? disk_->copy_file(frame.path, *target)
                             : std::expected<void, std::string>(std::unexpected(target.error()));
        if (!copied) {
            outcome.failures.push_back({frame.path, std::move(copied.error())});
            continue;
        }
        ++outcome.copied;
        // Recorded only after a successful copy, so a later frame with the same name still gets
        // its try when this one failed.
        present->emplace(leaf, frame.version);
    }
    return outcome;
}

}  // namespace kavelon_tags
