/*
 * Holds the process-wide state behind remote photos: the current resolver and two byte caches, one
 * for originals and one for previews. A read tries the cache first and otherwise calls the
 * resolver with no lock held, then stores what came back. Switching the source clears both caches
 * and raises a generation number, which keeps a late result of the old source out of them.
 */
#include "registry.hpp"

#include <cerrno>
#include <mutex>

#include "kavelon_base/utf8.hpp"

namespace kavelon_preview {

MediaError MediaError::io(std::error_code code) { return {Kind::Io, code, code.message()}; }

namespace media_source {

namespace {

struct Registry {
    // Guards all the fields below: shared for lookups, exclusive for inserts and switches.
    std::shared_mutex lock;
    ByteCache originals{REMOTE_ORIGINAL_BUDGET};
    ByteCache previews{REMOTE_PREVIEW_BUDGET};
    std::shared_ptr<RemoteResolver> resolver;
    std::uint64_t generation = 0;
};

Registry& registry() {
    static Registry* r = new Registry();  // never destroyed: threads may outlive main
    return *r;
}

std::string key_of(const Path& path) { return path.native(); }

// Fetches through the resolver with no lock held and keeps the result only
// when no switch happened meanwhile.
template <class Result, class Call, class Keep>
Result fetch(const Call& call, const Keep& keep) {
    Registry& r = registry();
    std::shared_ptr<RemoteResolver> resolver;
    std::uint64_t generation = 0;
    {
        std::shared_lock lock(r.lock);
        // The copied pointer keeps the resolver alive through the call even if the source is
        // switched meanwhile.
        resolver = r.resolver;
        generation = r.generation;
    }
    if (!resolver) return Result(std::unexpected(MediaError::io(std::make_error_code(std::errc::no_such_file_or_directory))));
    Result result = call(*resolver);
    if (result) {
        std::unique_lock lock(r.lock);
        // If a fetch began at generation 4 and a switch made it 5, the bytes still go to the
        // caller but are not cached, as the same path may mean another photo now.
        if (r.generation == generation) keep(r, *result);
    }
    return result;
}

}  // namespace

bool is_remote(const Path& path) {
    const std::string& text = path.native();
    // A path with the prefix but with invalid UTF-8 counts as local.
    return text.size() >= REMOTE_URI_PREFIX.size() && text.starts_with(REMOTE_URI_PREFIX) &&
           kavelon_base::is_valid_utf8(text);
}

std::optional<SharedBytes> lookup(const Path& path) {
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    return r.originals.lookup(key_of(path));
}

std::optional<SharedBytes> lookup_preview(const Path& path) {
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    return r.previews.lookup(key_of(path));
}

bool is_registered(const Path& path) {
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    return r.originals.contains(key_of(path));
}

void switch_remote_source(std::shared_ptr<RemoteResolver> resolver) {
    Registry& r = registry();
    std::shared_ptr<RemoteResolver> previous;
    {
        std::unique_lock lock(r.lock);
        r.originals.clear();
        r.previews.clear();
        ++r.generation;
        // Carries the old resolver out of the locked block, so if this is its last owner, its
        // destructor runs with the lock released and may call back into the registry.
        previous = std::exchange(r.resolver, std::move(resolver));
    }
}

bool remote_source_active() {
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    // Bytes left in either cache count as active even without a resolver.
    return r.resolver || !r.originals.empty() || !r.previews.empty();
}

namespace detail {

Fetched<SharedBytes> remote_bytes(const std::string& path) {
    if (auto held = lookup(Path(path))) return *held;
    return fetch<Fetched<SharedBytes>>([&](RemoteResolver& resolver) { return resolver.resolve(path); },
                                       [&](Registry& r, const SharedBytes& bytes) { r.originals.insert(path, bytes); });
}

Fetched<std::optional<SharedBytes>> remote_preview(const std::string& path) {
    if (auto held = lookup_preview(Path(path))) return *held;
    {
        Registry& r = registry();
        std::shared_lock lock(r.lock);
        // No resolver means no preview here, not an error, while remote_bytes reports a missing
        // file in the same case.
        if (!r.resolver) return std::optional<SharedBytes>();
    }
    return fetch<Fetched<std::optional<SharedBytes>>>(
        [&](RemoteResolver& resolver) { return resolver.resolve_preview(path); },
        [&](Registry& r, const std::optional<SharedBytes>& bytes) {
            // An empty answer is not remembered, so the resolver is asked again next time.
            if (bytes && *bytes) r.previews.insert(path, *bytes);
        });
}

}  // namespace detail

}  // namespace media_source

}  // namespace kavelon_preview
