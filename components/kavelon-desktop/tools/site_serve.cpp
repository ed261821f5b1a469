// The site's delivery routes (signalling sessions, their messages, the ICE
// servers) from the tests' fake site, for programs that send over the
// internet in a test. Serves until SIGTERM or SIGINT and prints its base
// address once it listens.
//
//   site-serve [--address A] [--port N] [--token T]

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include <kavelon_http_testing/fake_site.hpp>

namespace {

struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    std::string token;  // none: every request is let in
};

int usage() {
    std::fputs("usage: site-serve [--address A] [--port N] [--token T]\n", stderr);
    return 2;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--address") {
            options.address = value;
        } else if (flag == "--token") {
            options.token = value;
        } else if (flag == "--port") {
            char* end = nullptr;
            const unsigned long port = std::strtoul(value.c_str(), &end, 10);
            if (*end != '\0' || port > 65535) return std::nullopt;
            options.port = static_cast<std::uint16_t>(port);
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0) return std::nullopt;  // a flag without its value
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) return usage();

    // Blocked before the server's thread starts, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::optional<kavelon_http_testing::FakeSite> site;
    try {
        site.emplace(options->address, options->port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "site-serve: cannot listen: %s\n", e.what());
        return 1;
    }
    if (!options->token.empty()) site->require_token(options->token);
    std::printf("%s\n", site->base_url().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    return 0;
}
