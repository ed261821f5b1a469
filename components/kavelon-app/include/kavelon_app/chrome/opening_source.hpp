#pragma once
// A remote source on its way in. Its load runs while the gallery shown
// stays, with its marks and its source, until the first page of the
// listing has arrived; a listing that fails first changes nothing.

#include <memory>
#include <optional>
#include <string>

#include "kavelon_domain/disk_source.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_preview/load_session.hpp"

namespace kavelon_app {

struct OpeningSource {
    kavelon_preview::GalleryLoadSession session;
    // What the media registry reads through once the source is in.
    std::shared_ptr<kavelon_domain::DiskSourceBackend> reader;
    kavelon_domain::PhotoSource source;
    std::optional<kavelon_domain::RemotePath> disk_folder;  // a Disk folder or the stream's root
    i18n::Message status;                                   // the status line while it loads
};

}  // namespace kavelon_app
