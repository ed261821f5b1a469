/*
 * Answers from the ids, and in one case from the file system, whether a stored photo may be taken
 * as moved; an id that does not parse gives false.
 */
#include "kavelon_app/identity/identity.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "kavelon_domain/photo_key.hpp"

namespace kavelon_app::identity {

using kavelon_domain::PhotoKey;
using kavelon_domain::SourceScope;

bool proves_move(const kavelon_domain::PhotoId& old_id, const std::optional<std::filesystem::path>& root) {
    if (!root) return false;
    const auto key = PhotoKey::parse(old_id.view());
    if (!key) return false;
    const auto path = key->local_path(*root);
    if (!path) return false;
    // A link left at the old path still stands for the file.
    struct stat st {};
    // Other errors, such as a denied permission, leave it unknown whether the file is there, so
    // ENOENT alone counts.
    return ::lstat(path->c_str(), &st) != 0 && errno == ENOENT;
}

bool same_source(const kavelon_domain::PhotoId& a, const kavelon_domain::PhotoId& b) {
    const auto first = SourceScope::parse(a.view());
    const auto second = SourceScope::parse(b.view());
    // Two unparsable ids do not count as the same source.
    return first && second && *first == *second;
}

bool on_the_account_disk(const kavelon_domain::PhotoId& id) {
    const auto scope = SourceScope::parse(id.view());
    return scope && scope->is_disk();
}

}  // namespace kavelon_app::identity
