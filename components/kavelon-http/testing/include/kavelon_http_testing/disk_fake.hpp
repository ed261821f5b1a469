#pragma once
// A fake of the Disk REST service for loopback tests: a small tree of
// folders and files, a trash, operation links with scripted statuses, and
// the faults a real service or a proxy in front of it may produce. It also
// checks the form of every request it gets and keeps the faults it found.

#include <cstdint>
#include <deque>
#include <functional>
#include <kavelon_http/transport.hpp>
#include <kavelon_http_testing/loopback_server.hpp>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavelon_http_testing {

struct FakeRequest {
    std::string method;
    std::string target;  // path and query as sent, below the API host
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;
};

struct FakeAnswer {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Faults of the next listing answers (folder, stream, trash, public).
enum class ListingFault : std::uint8_t {
    None,
    NoType,           // "type" left out of every entry
    NullType,         // "type": null
    DuplicateMember,  // "name" twice in the first entry
    TrailingText,     // text after the JSON value
    NegativeSize,
    BadDate,  // "modified": "yesterday"
    RelativePath,
    PlainText502,  // a proxy's plain-text 502
};

// How copies, moves to the trash and restores answer.
enum class OperationAnswer : std::uint8_t {
    Done,         // 201 or 204 at once
    HeaderLink,   // 202 with a Link header to an operation
    BodyLink,     // 202 with the operation only as a link object in the body
    ForeignLink,  // 202 with a Link header on another host
};

class DiskFake {
public:
    static constexpr const char* kToken = "test-token";
    static constexpr const char* kApiHost = "cloud-api.yandex.net";
    static constexpr const char* kMediaHost = "dl.fake.test";
    static constexpr const char* kUploadHost = "up.fake.test";

    DiskFake();

    // The one access token the fake accepts (kToken at first).
    void accept_token(std::string token);

    // The tree. Paths are absolute; a missing parent folder is made.
    void add_folder(const std::string& path);
    void add_file(const std::string& path, std::uint64_t size, std::string md5,
                  std::string modified = "2024-05-01T10:00:00+00:00");
    bool has(const std::string& path) const;
    std::optional<std::string> md5_of(const std::string& path) const;
    // Paths in the trash, in trash order.
    std::vector<std::string> trash_origins() const;
    // Files named "photo 0000.jpg" … in the folder.
    void add_many(const std::string& folder, std::size_t count);

    // The folder shared as the public resource behind `key`.
    void share(const std::string& key, const std::string& folder);

    void set_fault(ListingFault fault);
    void set_operation_answer(OperationAnswer answer, std::vector<std::string> statuses);
    // The next answers to `method` on `resource` (a path below /v1/disk,
    // e.g. "/resources"), before the fake looks at its tree.
    void script(const std::string& method, const std::string& resource, std::vector<FakeAnswer> answers);
    // Called after a folder listing has been written, with the folder.
    void on_listed(std::function<void(DiskFake&, const std::string& folder)> hook);
    // Changes a file's MD5 (and so its version) in place.
    void set_md5(const std::string& path, std::string md5);

    FakeAnswer handle(const FakeRequest& request);
    // A PUT to an upload link ("/upload/up1" …, below the upload host):
    // checked (its length given and met, no Authorization), logged as PUT
    // "/upload" with the file's path, and stored as that file (201). A
    // script for ("PUT", "/upload") answers first.
    FakeAnswer receive_upload(const FakeRequest& request);
    // The bytes last uploaded to `path`.
    std::optional<std::string> uploaded(const std::string& path) const;

    struct Logged {
        std::string method;
        std::string resource;                       // path below /v1/disk
        std::map<std::string, std::string> query;  // decoded
        std::vector<std::pair<std::string, std::string>> headers;
    };
    std::vector<Logged> log() const;
    std::size_t count(const std::string& method, const std::string& resource) const;
    // Requests that broke the request form of their client; empty when all
    // were well formed.
    std::vector<std::string> form_faults() const;

private:
    struct Node {
        bool dir = false;
        std::uint64_t size = 0;
        std::string md5;
        std::string modified;
    };
    struct Trashed {
        std::string name;  // unique name inside the trash
        std::string origin;
        Node node;
        std::map<std::string, Node> children;  // relative to origin
    };

    FakeAnswer route(const Logged& call, const FakeRequest& request);
    FakeAnswer resources(const Logged& call);
    FakeAnswer listing_answer(const std::string& folder, std::uint64_t offset, std::uint64_t limit);
    FakeAnswer resource_answer(const std::string& path);
    FakeAnswer create_folder(const std::string& path);
    FakeAnswer trash(const std::string& path);
    FakeAnswer copy(const std::string& from, const std::string& to, bool overwrite);
    FakeAnswer restore(const std::string& trashed, bool overwrite);
    FakeAnswer stream(std::uint64_t offset, std::uint64_t limit);
    FakeAnswer trash_listing(std::uint64_t offset, std::uint64_t limit);
    FakeAnswer public_resources(const Logged& call, bool download);
    FakeAnswer operation(const std::string& id);
    FakeAnswer operation_started(std::uint16_t done_status);
    std::string entry_json(const std::string& path, const Node& node, bool with_prefix) const;
    std::string faulted(std::string body) const;
    void check_form(const FakeRequest& request, const Logged& call);

    mutable std::mutex mutex_;
    std::string token_ = kToken;
    std::map<std::string, Node> nodes_;
    std::vector<Trashed> trash_;
    std::map<std::string, std::string> shares_;
    ListingFault fault_ = ListingFault::None;
    OperationAnswer operation_answer_ = OperationAnswer::Done;
    std::vector<std::string> operation_statuses_;
    std::map<std::string, std::deque<std::string>> operations_;
    std::map<std::pair<std::string, std::string>, std::deque<FakeAnswer>> scripts_;
    std::function<void(DiskFake&, const std::string&)> on_listed_;
    std::vector<Logged> log_;
    std::vector<std::string> form_faults_;
    std::uint64_t next_id_ = 1;
    std::uint64_t next_operation_ = 1;
    std::uint64_t next_upload_ = 1;
    std::map<std::string, std::string> upload_links_;  // link id -> path
    std::map<std::string, std::string> uploads_;       // path -> bytes
};

// The fake on a loopback server, with every route of the two Disk clients
// (operations op1 … op200, upload links up1 … up200), and a RoutingTransport
// that sends the API host and the upload host there.
class DiskServer {
public:
    static constexpr int kOperationRoutes = 200;

    DiskServer();

    // The download link of `path` answers a redirect to a second media
    // host, which answers `file`.
    void serve_media(const std::string& path, ScriptedReply file);

    DiskFake& fake() { return *fake_; }
    LoopbackServer& server() { return server_; }
    std::shared_ptr<const kavelon_http::HttpTransport> transport() const { return transport_; }

private:
    std::shared_ptr<DiskFake> fake_ = std::make_shared<DiskFake>();
    LoopbackServer server_;
    std::shared_ptr<const kavelon_http::HttpTransport> transport_;
};

// A listing body of `count` entries like a camera folder's: Cyrillic names,
// dates and MD5s.
std::string disk_listing_json(const std::string& folder, std::size_t count);

}  // namespace kavelon_http_testing
