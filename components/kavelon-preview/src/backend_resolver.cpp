/*
 * Turns a remote path into bytes through source_: resolve reads the whole file, resolve_preview a
 * ready-made preview. Both parse the path first and pass the store's failure text on as a
 * MediaError.
 */
#include "kavelon_preview/backend_resolver.hpp"

namespace kavelon_preview {

std::expected<SharedBytes, MediaError> BackendResolver::resolve(std::string_view remote_path) {
    const auto path = kavelon_domain::RemotePath::from_uri_path(remote_path);
    if (!path) {
        MediaError error = MediaError::io_text("не путь Яндекс Диска");
        error.code = std::make_error_code(std::errc::invalid_argument);
        return std::unexpected(std::move(error));
    }
    auto bytes = source_->read_file(*path);
    if (!bytes) return std::unexpected(MediaError::io_text(std::move(bytes.error())));
    return share_bytes(std::move(*bytes));
}

std::expected<std::optional<SharedBytes>, MediaError> BackendResolver::resolve_preview(std::string_view remote_path) {
    const auto path = kavelon_domain::RemotePath::from_uri_path(remote_path);
    // A string that is no remote path counts here as "no preview", not as a failure as in resolve.
    // A caller therefore sees three outcomes: an error when the read failed, an empty optional, or
    // the bytes.
    if (!path) return std::optional<SharedBytes>();
    auto preview = source_->read_preview(*path);
    if (!preview) return std::unexpected(MediaError::io_text(std::move(preview.error())));
    if (!*preview) return std::optional<SharedBytes>();
    return std::optional<SharedBytes>(share_bytes(std::move(**preview)));
}

}  // namespace kavelon_preview
