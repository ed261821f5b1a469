/*
 * Packs the chosen entries into a ZIP in a temporary folder and streams it to the Disk with its
 * length. upload_archive drives the run: TempZip gives the place, the archive writer fills it, the
 * budget is checked once more, then upload_zip makes the transports and upload_zip_with deals with
 * the token, the folder and the file. Failures travel back as text in std::expected, and the first
 * one ends the run. The folder belongs to a TempZip local, so each way out of upload_archive also
 * clears it away.
 */
#include "disk_archive/disk_upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kavelon_http/network_transport.hpp>

#include <fmt/format.h>

#include "kavelon_auth/client.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_export/new_file.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_yadisk/client.hpp"
#include "network_clients.hpp"

namespace kavelon_desktop::disk_archive {

namespace fs = std::filesystem;

namespace {

using kavelon_domain::RemotePath;

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// The open archive as the upload body, 4096 bytes a chunk; a read error is
// the transport error that ends the body.
class ZipBody final : public kavelon_http::ByteSource {
public:
    explicit ZipBody(int fd) : fd_(fd) {}
    ~ZipBody() override { ::close(fd_); }
    // A copy would hold the same descriptor and close it a second time.
    ZipBody(const ZipBody&) = delete;
    ZipBody& operator=(const ZipBody&) = delete;

    // Once the end or a read error has been reported, ended_ makes further calls answer nullopt
    // without touching the descriptor.
    std::optional<kavelon_http::StreamItem> next() override {
        if (ended_) return std::nullopt;
        kavelon_http::Bytes chunk(UPLOAD_CHUNK);
        for (;;) {
            const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
            if (n > 0) {
                // The chunk shrinks to what was read, so no padding is sent: with full reads,
                // 10000 bytes go out as 4096, 4096 and 1808.
                chunk.resize(static_cast<std::size_t>(n));
                return chunk;
            }
            // An interrupted read is simply tried again. errno is looked at only when n is
            // negative, since a read of 0 bytes does not set it.
            if (n == 0 || errno != EINTR) {
                ended_ = true;
                if (n == 0) return std::nullopt;
                return std::unexpected(kavelon_http::TransportError{os_error(errno)});
            }
        }
    }

private:
    int fd_;
    bool ended_ = false;
};

struct OpenZip {
    kavelon_http::ByteStream body;
    std::uint64_t size = 0;
};

// O_NOFOLLOW refuses a symbolic link in the last part of the path. The size comes from the open
// descriptor, not from the path, so it describes the very file that is sent.
std::expected<OpenZip, std::string> open_zip(const fs::path& zip) {
    const int fd = ::open(zip.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error(errno));
    // ZipBody takes the descriptor before fstat, so the early return below closes it too.
    auto source = std::make_unique<ZipBody>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(os_error(errno));
    return OpenZip{kavelon_http::ByteStream(std::move(source)), static_cast<std::uint64_t>(st.st_size)};
}

template <class T>
std::expected<void, std::string> text_of(kavelon_domain::RepositoryResult<T> result) {
    auto outcome = result.get();
    if (!outcome) return std::unexpected(outcome.error().message());
    return {};
}

// The folder the archive goes into, one level only; none at the root.
std::optional<RemotePath> parent_folder(const RemotePath& file) {
    const std::string& text = file.text();
    const auto slash = text.rfind('/');
    // A slash at 0 means the file lies at the root. For "/a/b/c.zip" the last slash is at 4 and
    // the folder is "/a/b"; "/c.zip" has none to make.
    if (slash == 0 || slash == std::string::npos) return std::nullopt;
    auto folder = RemotePath::parse(std::string_view(text).substr(0, slash));
    if (!folder) return std::nullopt;
    return *folder;
}

}  // namespace

MakeUploadParts production_upload_parts(std::shared_ptr<kavelon_auth::SecretBackend> secrets) {
    // The returned function can be called repeatedly: each call builds new transports, while its
    // captured secrets pointer is shared by all the stores it makes.
    return [secrets = std::move(secrets)]() -> std::expected<UploadParts, std::string> {
        auto token_transport = kavelon_http::NetworkTransport::create();
        if (!token_transport) return std::unexpected(token_transport.error().display_text());
        auto disk_transport = kavelon_http::NetworkTransport::create();
        if (!disk_transport) return std::unexpected(disk_transport.error().display_text());
        return UploadParts{std::make_shared<kavelon_http::SharedTransport>(std::move(*token_transport)),
                           std::make_shared<kavelon_http::SharedTransport>(std::move(*disk_transport)),
                           std::make_shared<kavelon_auth::KeyringTokenStore>(secrets),
                           std::make_shared<kavelon_auth::login::SystemClock>(),
                           std::make_shared<kavelon_yadisk::RuntimeSleeper>()};
    };
}

std::expected<TempZip, std::string> TempZip::create() {
    // The process id and the sequence number tell runs apart: process 1200 with number 3 gives
    // "kavelon-disk-1200-3.zip" in a folder starting with "kavelon-disk-1200-3-".
    const std::string name = fmt::format("kavelon-disk-{}-{}", ::getpid(), archive::next_archive_seq());
    auto folder = kavelon_export::new_temp_folder(name + "-");
    if (!folder) {
        std::error_code ignored;
        return std::unexpected(fmt::format("{}: {}", kavelon_domain::source::display_path(fs::temp_directory_path(ignored) / name),
                                           folder.error().message()));
    }
    fs::path zip = *folder / (name + ".zip");
    return TempZip(std::move(*folder), std::move(zip));
}

TempZip::~TempZip() {
    // The move constructor leaves folder_ empty in the source, so only the last owner removes the
    // folder.
    if (folder_.empty()) return;
    std::error_code ignored;
    // The error_code overload reports a failed removal there instead of throwing out of the
    // destructor; the result is dropped.
    fs::remove_all(folder_, ignored);
}

std::expected<void, std::string> upload_zip_with(std::string_view disk_path, const fs::path& zip,
                                                 const ClientCredentials& credentials, const UploadParts& parts) {
    // The path is parsed first, so a malformed one fails before the token or the network is
    // touched.
    auto path = RemotePath::parse(disk_path);
    if (!path) return std::unexpected(path.error().message());
    const kavelon_auth::YandexOAuth oauth(parts.token_transport);
    auto token = kavelon_auth::login::restore_token(oauth, *parts.store, *parts.clock, credentials);
    if (!token) return std::unexpected(token.error().display_text());
    // Two levels to check: the outer error is a failed restore, an empty optional inside means
    // nobody is signed in.
    if (!*token) return std::unexpected(std::string(i18n::tr(i18n::keys::you_need_to_sign_in_to_yandex)));
    kavelon_yadisk::YandexDisk disk((*token)->access_token, parts.disk_transport, parts.sleeper, DISK_RETRY, DISK_POLL);
    if (const auto folder = parent_folder(*path)) {
        // A folder that could not be made ends the upload before the archive is even opened.
        if (auto made = text_of(disk.create_folder(*folder)); !made) return made;
    }
    auto opened = open_zip(zip);
    if (!opened) return std::unexpected(std::move(opened.error()));
    return text_of(disk.upload(*path, std::move(opened->body), opened->size));
}

std::expected<void, std::string> upload_zip(std::string_view disk_path, const fs::path& zip,
                                            const ClientCredentials& credentials, const MakeUploadParts& parts) {
    auto made = parts();
    if (!made) return std::unexpected(std::move(made.error()));
    return upload_zip_with(disk_path, zip, credentials, *made);
}

ArchiveResult upload_archive(const std::string& disk_path, const std::vector<ArchiveEntry>& entries,
                             const ClientCredentials& credentials, const ArchiveBudget& budget,
                             const MakeUploadParts& parts, const RemoteRead& remote) {
    // Declared first, so the folder outlives both the writing and the sending and goes at
    // whichever return is taken.
    auto temp = TempZip::create();
    if (!temp) return std::unexpected(std::move(temp.error()));
    auto report = archive::write_archive(temp->path(), entries, budget, remote);
    if (!report) return report;
    // The last look at the budget: once sending, the upload runs its course.
    if (auto stop = budget.check()) return std::unexpected(*stop);
    if (auto sent = upload_zip(disk_path, temp->path(), credentials, parts); !sent) {
        return std::unexpected(std::move(sent.error()));
    }
    // The report must name the Disk path, as the temporary file no longer exists once this
    // returns.
    report->destination = {kavelon_app::ArchiveTarget::Disk, disk_path};
    return report;
}

}  // namespace kavelon_desktop::disk_archive
