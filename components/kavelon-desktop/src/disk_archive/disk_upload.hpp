#pragma once
// A ZIP of the chosen frames uploaded to the user's Disk: built into a
// private temporary folder, streamed to the Disk's upload link with its
// length, and removed whatever happened. Worker thread only.

#include <kavelon_http/retry.hpp>
#include <kavelon_http/transport.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_worker.hpp"
#include "archive/archive_writer.hpp"
#include "kavelon_auth/login.hpp"
#include "kavelon_auth/protocol.hpp"
#include "kavelon_auth/store.hpp"
#include "kavelon_domain/oauth_token.hpp"

namespace kavelon_desktop::disk_archive {

using archive::ArchiveBudget;
using archive::ArchiveEntry;
using archive::RemoteRead;
using kavelon_app::ArchiveResult;
using kavelon_auth::ClientCredentials;

inline constexpr std::size_t UPLOAD_CHUNK = 4096;

// What one upload talks through; made afresh for every upload, so nothing
// is shared with the Disk photo source but the secret store.
struct UploadParts {
    std::shared_ptr<const kavelon_http::HttpTransport> token_transport;
    std::shared_ptr<const kavelon_http::HttpTransport> disk_transport;
    std::shared_ptr<kavelon_domain::TokenStore> store;
    std::shared_ptr<const kavelon_auth::login::Clock> clock;
    std::shared_ptr<const kavelon_http::Sleeper> sleeper;
};

// The parts, or the text of what could not be made.
using MakeUploadParts = std::function<std::expected<UploadParts, std::string>()>;

// Two network transports of their own, the token in `secrets`, the wall
// clock, real waits.
MakeUploadParts production_upload_parts(std::shared_ptr<kavelon_auth::SecretBackend> secrets);

// The temporary archive "kavelon-disk-{pid}-{seq}.zip" inside a folder of
// the same prefix made with mkdtemp (nobody else can have planted it); the
// folder goes with the archive.
class TempZip {
public:
    static std::expected<TempZip, std::string> create();
    TempZip(TempZip&& other) noexcept : folder_(std::exchange(other.folder_, {})), zip_(std::move(other.zip_)) {}
    TempZip& operator=(TempZip&&) = delete;
    ~TempZip();
    const std::filesystem::path& path() const { return zip_; }

private:
    TempZip(std::filesystem::path folder, std::filesystem::path zip) : folder_(std::move(folder)), zip_(std::move(zip)) {}
    std::filesystem::path folder_;
    std::filesystem::path zip_;
};

// The token restored (refreshed when due), the parent folder made (one
// level, not at the root), then the file sent to the upload link with its
// size as the length and no credentials. The error texts are the sign-in's,
// the Disk client's or the system's.
std::expected<void, std::string> upload_zip_with(std::string_view disk_path, const std::filesystem::path& zip,
                                                 const ClientCredentials& credentials, const UploadParts& parts);

std::expected<void, std::string> upload_zip(std::string_view disk_path, const std::filesystem::path& zip,
                                            const ClientCredentials& credentials, const MakeUploadParts& parts);

// The whole run: the archive built with the budget, one more check, then
// the upload, which is never cut short. The report names the Disk path
// exactly as given.
ArchiveResult upload_archive(const std::string& disk_path, const std::vector<ArchiveEntry>& entries,
                             const ClientCredentials& credentials, const ArchiveBudget& budget,
                             const MakeUploadParts& parts, const RemoteRead& remote);

}  // namespace kavelon_desktop::disk_archive
