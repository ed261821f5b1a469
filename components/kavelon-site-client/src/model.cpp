/*
 * Reads a release from JSON and writes a usage report as JSON. Decoding fills a local `Release`
 * field by field through one reader, and the first failure stops the chain, so a half-read release
 * never leaves `decode_release`. Encoding builds an ordered document whose key order is the order
 * of the statements.
 */
#include <kavelon_site_client/model.hpp>

#include <kavelon_base/json_reader.hpp>

#include <nlohmann/json.hpp>

#include <array>

namespace kavelon_site_client {

namespace {

using kavelon_base::FieldSet;
using kavelon_base::JsonReader;

// An explicit null gives the same result as a missing key, an empty optional. The text is read
// into a local first, so `out` is left unchanged when the value is not a string.
bool read_optional_string(JsonReader& r, std::optional<std::string>& out) {
    if (r.take_null()) {
        out.reset();
        return true;
    }
    std::string value;
    if (!r.read_string(value)) return false;
    out = std::move(value);
    return true;
}

bool read_asset(JsonReader& r, ReleaseAsset& asset) {
    // The case numbers below are positions in this array; reordering one without the other would
    // put values into the wrong fields.
    static constexpr std::array<std::string_view, 5> NAMES = {"platform", "file", "url", "size", "sha256"};
    FieldSet fields(NAMES);
    // The object is read first and the required keys are checked afterwards, so keys may come in
    // any order. All five are required here.
    return kavelon_base::read_object(r, "struct ReleaseAsset", fields,
                                     [&](std::size_t i) {
                                         switch (i) {
                                             case 0: return r.read_string(asset.platform);
                                             case 1: return r.read_string(asset.file);
                                             case 2: return r.read_string(asset.url);
                                             case 3: return r.read_u64(asset.size);
                                             default: return r.read_string(asset.sha256);
                                         }
                                     }) &&
           fields.require(r, {0, 1, 2, 3, 4});
}

bool read_downloads(JsonReader& r, std::vector<ReleaseAsset>& out) {
    if (!r.begin_array("a sequence")) return false;
    while (r.next_element()) {
        ReleaseAsset asset;
        if (!read_asset(r, asset)) return false;
        out.push_back(std::move(asset));
    }
    // The loop ending does not prove success by itself; the reader's state tells a complete array
    // from one that broke off.
    return r.ok();
}

}  // namespace

std::expected<Release, SiteError> decode_release(std::string_view body) {
    // As for an asset, positions here match the case numbers. Only position 0 is required, so
    // {"version":"1"} decodes to a release with no links and no downloads.
    static constexpr std::array<std::string_view, 4> NAMES = {"version", "notes_url", "download_url", "downloads"};
    JsonReader r(body);
    Release release;
    FieldSet fields(NAMES);
    const bool read = kavelon_base::read_object(r, "struct Release", fields,
                                                [&](std::size_t i) {
                                                    switch (i) {
                                                        case 0: return r.read_string(release.version);
                                                        case 1: return read_optional_string(r, release.notes_url);
                                                        case 2: return read_optional_string(r, release.download_url);
                                                        default: return read_downloads(r, release.downloads);
                                                    }
                                                }) &&
                      fields.require(r, {0}) && r.finish();
    // The reader holds the failure of whichever step stopped the chain: reading, a missing key, or
    // text left after the object.
    if (!read) return std::unexpected(SiteError::decode(r.error().to_string()));
    return release;
}

std::string encode_stats(const StatsReport& report) {
    // The ordered variant keeps insertion order, while the plain `nlohmann::json` would sort the
    // keys by name.
    nlohmann::ordered_json out;
    out["app_version"] = report.app_version;
    out["os"] = report.os;
    out["arch"] = report.arch;
    out["lang"] = report.lang;
    if (report.installation_id) out["installation_id"] = *report.installation_id;
    if (report.report_id) out["report_id"] = *report.report_id;
    out["photos_deleted"] = report.photos_deleted;
    out["bytes_deleted"] = report.bytes_deleted;
    out["photos_viewed"] = report.photos_viewed;
    out["photos_exported"] = report.photos_exported;
    out["exif_allowed"] = report.exif_allowed;
    if (!report.cameras.empty()) {
        // The reference points into `out`, so the lines pushed below land in the document
        // directly. Adding another key to `out` while it is in use could move the elements and
        // leave it dangling.
        auto& cameras = out["cameras"] = nlohmann::ordered_json::array();
        for (const auto& camera : report.cameras) {
            nlohmann::ordered_json line;
            line["model"] = camera.model;
            line["count"] = camera.count;
            cameras.push_back(std::move(line));
        }
    }
    // An indent of -1 gives the compact form, and text beyond ASCII stays as UTF-8. With
    // `replace`, invalid UTF-8 in a field such as a camera model becomes the replacement
    // character; the default handler would throw.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kavelon_site_client
