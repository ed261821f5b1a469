// Serves a folder as one LAN delivery on 127.0.0.1 until SIGTERM, for the
// tests and the benchmarks. Prints the pairing link, the fingerprint, the
// WebDAV address and its password, one per line.
//
//   lan-serve [--request-timeout-ms N] [--head-timeout-ms N] [--idle-ms N]
//             [--no-digests] <folder>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_files.hpp"
#include "kavelon_delivery/hash.hpp"
#include "kavelon_delivery/server/server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavelon_delivery;

// Returns 2 so main can end with it directly; failures while preparing or starting the delivery
// return 1 instead.
int usage() {
    std::fputs("usage: lan-serve [--request-timeout-ms N] [--head-timeout-ms N] [--idle-ms N] [--no-digests] <folder>\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    server::ServerOptions options;
    TransferLimits limits;  // 4 downloads, 64 requests, 1800 s, 60 s idle
    bool digests = true;
    std::optional<fs::path> folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the value after the current option by advancing the loop's own i, so the value is
        // not read again as an argument. In `--idle-ms 500 dir`, i goes from 1 to 2 here and the
        // loop continues at 3 with `dir`. An option that comes last has no value and leads to
        // usage().
        const auto millis = [&]() -> std::optional<std::chrono::milliseconds> {
            if (i + 1 >= argc) return std::nullopt;
            return std::chrono::milliseconds(std::stoll(argv[++i]));
        };
        if (arg == "--request-timeout-ms") {
            auto v = millis();
            if (!v) return usage();
            options.request_timeout = *v;
        } else if (arg == "--head-timeout-ms") {
            auto v = millis();
            if (!v) return usage();
            options.head_timeout = *v;
        } else if (arg == "--idle-ms") {
            auto v = millis();
            if (!v) return usage();
            limits.stream_idle = *v;
        } else if (arg == "--no-digests") {
            digests = false;
        } else if (!folder && !arg.starts_with("--")) {
            // The first argument without leading dashes is the folder; a second one falls through
            // to usage().
            folder = arg;
        } else {
            return usage();
        }
    }
    if (!folder) return usage();

    std::vector<fs::path> files;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop instead of an exception, and the
    // check below reports it. Subfolders are not entered.
    for (const auto& e : fs::directory_iterator(*folder, ec)) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    if (ec) {
        std::fprintf(stderr, "lan-serve: cannot list the folder: %s\n", ec.message().c_str());
        return 1;
    }
    // Directory order is unspecified; sorting gives the manifest the same order on each run.
    std::sort(files.begin(), files.end());
    auto reader = std::make_shared<kavelon_desktop::archive::LocalFileReader>();
    std::vector<ManifestEntry> entries;
    for (const auto& path : files) {
        ManifestEntry entry;
        entry.id = DeliveryId::generate();
        entry.name = path.filename().string();
        entry.size = fs::file_size(path);
        entry.mime = std::string(kavelon_desktop::archive::mime_for(path));
        // Hashing happens before the server starts, so large files delay the printed lines unless
        // --no-digests is given.
        if (digests) {
            auto file = kavelon_base::ReadFile::open(path);
            if (!file) return 1;
            auto digest = sha256_reader(std::move(*file));
            if (!digest) return 1;
            entry.sha256 = *digest;
        }
        // The id links the manifest entry to its path on disk. This must precede the move on the
        // next line, which gives the entry away.
        reader->insert(entry.id, path);
        entries.push_back(std::move(entry));
    }
    auto manifest = Manifest::create(static_cast<std::int64_t>(kavelon_signaling::SystemClock().now_unix()),
                                     std::move(entries));
    if (!manifest) {
        std::fprintf(stderr, "lan-serve: %s\n", manifest.error().to_string().c_str());
        return 1;
    }

    // Blocked before any thread starts, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Threads created later inherit this mask. Unblocked, either signal would take its default
    // action and end the process before shutdown() runs.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    auto clock = std::make_shared<kavelon_signaling::SystemClock>();
    Runtime runtime;
    auto session = TransferSession::start(*clock, std::make_shared<Manifest>(std::move(*manifest)), reader, limits);
    // Port 0 lets the system pick a free port, so several instances can run side by side.
    auto server = server::DeliveryServer::start(session, clock, std::nullopt,
                                                {boost::asio::ip::make_address("127.0.0.1"), 0}, runtime, options);
    if (!server) {
        std::fprintf(stderr, "lan-serve: %s\n", server.error().to_string().c_str());
        return 1;
    }
    std::printf("%s\n%s\n%s\n%s\n", server->link().c_str(), server->fingerprint().c_str(),
                server->webdav_url().c_str(), server->webdav_password().c_str());
    // Stdout to a pipe is fully buffered; without the flush a parent process would wait for these
    // lines while this one sleeps in sigwait.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    server->shutdown();
    return 0;
}
