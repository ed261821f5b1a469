#pragma once
// One LAN server on 127.0.0.1 over an in-memory reader and a fixed clock,
// and curl as its client.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "kavelon_base/run_tool.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_delivery/server/server.hpp"
#include "lan_support.hpp"

namespace kavelon_delivery::testing {

struct Reply {
    int status = 0;
    std::string head;  // status line and headers as received, CRLF removed
    std::string body;
    std::string errors;

    // Name (lower case) and value of each header, in the order received.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> fields() const {
        std::vector<std::pair<std::string, std::string>> out;
        std::istringstream in(head);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string n = line.substr(0, colon);
            for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const auto value = line.find_first_not_of(' ', colon + 1);
            out.emplace_back(std::move(n), value == std::string::npos ? "" : line.substr(value));
        }
        return out;
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& [n, _] : fields()) out.push_back(n);
        return out;
    }
    [[nodiscard]] std::optional<std::string> header(std::string name) const {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& [n, v] : fields()) {
            if (n == name) return v;
        }
        return std::nullopt;
    }
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LanServer {
public:
    struct Options {
        TransferLimits limits;
        server::ServerOptions server;
        std::optional<std::string> host;
        // The objects as files in `dir`, read by `files`.
        bool on_disk = false;
    };

    template <class F>
    static Options options(F&& set) {
        Options o;
        set(o);
        return o;
    }

    explicit LanServer(std::vector<ManifestEntry> entries) : LanServer(std::move(entries), Options{}) {}
    LanServer(std::vector<ManifestEntry> entries, Options options) {
        for (const auto& e : entries) {
            std::string bytes(e.size, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + e.name.size()) % 26);
            if (options.on_disk) std::ofstream(files->path_of(e.id), std::ios::binary) << bytes;
            reader->put(e.id.str(), std::move(bytes));
        }
        std::shared_ptr<EntryReader> used = reader;
        if (options.on_disk) used = files;
        session = TransferSession::start(*clock, std::make_shared<Manifest>(*Manifest::create(1, entries)), used,
                                         options.limits);
        auto s = server::DeliveryServer::start(*session, clock, options.host,
                                               {boost::asio::ip::make_address("127.0.0.1"), 0}, runtime,
                                               options.server);
        if (!s) throw std::runtime_error(s.error().to_string());
        server = std::move(*s);
        base = "http://127.0.0.1:" + std::to_string(server->local_addr().port());
    }

    // Pairs as "phone" and keeps the access token.
    void pair() {
        auto r = session->pair(session->pairing_token(), "phone", *clock);
        if (!r) throw std::runtime_error("pairing failed");
        token = *r;
    }
    [[nodiscard]] std::string bearer() const { return "-H 'Authorization: Bearer " + token + "' "; }

    // `args` are curl arguments the caller quoted; the path is appended.
    Reply curl(const std::string& args, const std::string& path, const std::string& extra = "") {
        const auto head = dir.path() / "head";
        const auto body = dir.path() / "body";
        std::filesystem::remove(head);
        std::filesystem::remove(body);
        const auto out = kavelon_base::run_tool("curl -s -S --max-time 20 -D " + kavelon_base::shell_quoted(head) +
                                                " -o " + kavelon_base::shell_quoted(body) + " -w '%{http_code}' " +
                                                args + " " + kavelon_base::shell_quoted(base + path) + " " + extra);
        Reply r;
        const auto digits = out.output.find_last_not_of("0123456789");
        r.status = std::atoi(out.output.substr(digits == std::string::npos ? 0 : digits + 1).c_str());
        r.errors = out.output;
        std::string h = read_file(head);
        // The last head only (after a 100 Continue).
        if (const auto last = h.rfind("HTTP/1.1 "); last != std::string::npos) h = h.substr(last);
        std::erase(h, '\r');
        r.head = h;
        r.body = read_file(body);
        return r;
    }

    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(1'700'000'000);
    kavelon_base::TempDir objects;
    std::shared_ptr<RangeReader> reader = std::make_shared<RangeReader>(4096);
    std::shared_ptr<FileReader> files = std::make_shared<FileReader>(objects.path());
    Runtime runtime;
    std::optional<TransferSession> session;
    std::optional<server::DeliveryServer> server;
    std::string base;
    std::string token;
    kavelon_base::TempDir dir;
};

inline std::string get_request(const std::string& path, const std::string& token, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n" + extra + "\r\n";
}

// A raw connection for clients that misbehave.
class RawClient {
public:
    // From `from`, another loopback address, when given.
    explicit RawClient(std::uint16_t port, const char* from = nullptr) : socket_(io_) {
        if (from != nullptr) {
            socket_.open(boost::asio::ip::tcp::v4());
            socket_.bind({boost::asio::ip::make_address(from), 0});
        }
        socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    }
    bool send(std::string_view bytes) {
        boost::system::error_code ec;
        boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
        return !ec;
    }
    // Everything until the peer closes.
    std::string read_all() {
        std::string out;
        boost::system::error_code ec;
        boost::asio::read(socket_, boost::asio::dynamic_buffer(out), ec);
        return out;
    }
    // What has arrived so far, without waiting.
    std::string read_available() {
        std::string out;
        char buf[4096];
        for (;;) {
            const auto n = ::recv(socket_.native_handle(), buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) return out;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    // The head of an answer and what came with it in its first reads, no
    // more: a client that drained the socket instead would take the whole
    // body while the server is still sending it. Waits for up to `wait`.
    std::string read_head(std::chrono::milliseconds wait) {
        std::string out;
        char buf[4096];
        const auto end = std::chrono::steady_clock::now() + wait;
        while (out.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{socket_.native_handle(), POLLIN, 0};
            if (::poll(&p, 1, 10) != 1) continue;
            const auto n = ::recv(socket_.native_handle(), buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Whether the peer closed (reads nothing more); waits for up to `wait`.
    bool closed_within(std::chrono::milliseconds wait) {
        pollfd p{socket_.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        char c;
        return ::recv(socket_.native_handle(), &c, 1, MSG_PEEK) <= 0;
    }
    boost::asio::ip::tcp::socket& socket() { return socket_; }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
};

}  // namespace kavelon_delivery::testing
