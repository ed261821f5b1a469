/*
 * Answers the REST calls of a cloud disk from memory. A request enters through `handle`, which
 * takes `mutex_`, parses and logs it, checks its form and passes it to `route`; that returns a
 * scripted answer or lets a helper read or change the node map. File bodies arrive separately at
 * `receive_upload`, under an id that `route` gave out before. Helpers behind `route` run with the
 * lock already held, so they must not call the public methods that take it. `DiskServer` puts the
 * same fake behind loopback HTTP routes.
 */
#include <kavelon_http_testing/disk_fake.hpp>
#include <kavelon_http_testing/routing_transport.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kavelon_http_testing {
namespace {

using Json = nlohmann::ordered_json;

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 names pass through
// untouched.
std::string lower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return text;
}

// Undoes query encoding: "a+b%2Fc" gives "a b/c". A '%' with fewer than two characters after it is
// kept as it stands; otherwise two hex digits are expected there.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Splits first and decodes afterwards, so an escaped separator stays inside its value:
// "a=1&b=x%26y" gives a = "1" and b = "x&y". A key without '=' gets an empty value, and of
// repeated keys the last one wins.
std::map<std::string, std::string> parse_query(std::string_view query) {
    std::map<std::string, std::string> out;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        out[form_decode(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

// Takes the prefix off once, and leaves text without it alone, so callers may pass "disk:/a" or
// "/a" alike.
std::string strip(std::string text, std::string_view prefix) {
    if (std::string_view(text).starts_with(prefix)) text.erase(0, prefix.size());
    return text;
}

// Expects an absolute path: "/a/b" gives "/a" and "/a" gives "/". The root is its own parent,
// which is why the loops that climb with this stop at "/" explicitly.
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path == "/" ? "disk" : path.substr(path.rfind('/') + 1); }

std::string mime_of(const std::string& name) {
    const std::string l = lower(name);
    if (l.ends_with(".jpg") || l.ends_with(".jpeg")) return "image/jpeg";
    if (l.ends_with(".png")) return "image/png";
    if (l.ends_with(".webp")) return "image/webp";
    return "application/octet-stream";
}

// Strictly below: a folder is not below itself. The check for '/' right after the folder's name
// keeps "/ab" from counting as part of "/a".
bool below(const std::string& path, const std::string& folder) {
    if (folder == "/") return path != "/";
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Looks for a further '/' past the folder's own separator. For folder "/a" the search starts at
// index 3, so "/a/b" is a child while "/a/b/c" has a slash at 4 and is not. The root has no extra
// separator, hence the start at 1.
bool direct_child(const std::string& path, const std::string& folder) {
    return below(path, folder) && path.find('/', folder == "/" ? 1 : folder.size() + 1) == std::string::npos;
}

FakeAnswer json_answer(std::uint16_t status, const std::string& body) {
    return {status, {{"Content-Type", "application/json; charset=utf-8"}}, body};
}

FakeAnswer service_error(std::uint16_t status, const std::string& error, const std::string& description) {
    Json body{{"message", "Ошибка сервиса."}, {"description", description}, {"error", error}};
    return json_answer(status, body.dump());
}

FakeAnswer not_found() { return service_error(404, "DiskNotFoundError", "Resource not found."); }

std::string link_body(const std::string& href) {
    return Json{{"href", href}, {"method", "GET"}, {"templated", false}}.dump();
}

// Escapes '/' too, so a whole path becomes a single URL segment: "/a b.jpg" gives "%2Fa%20b.jpg".
// Download links and `serve_media` must both use this function, or their addresses would not
// match.
std::string encode(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // std::isalnum is undefined for negative values, which a signed char holds for bytes of
        // UTF-8 text.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
            out.push_back(ch);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// The fallback covers a missing key; a value that is present must start with a number, as
// std::stoull throws otherwise.
std::uint64_t number(const std::map<std::string, std::string>& query, const std::string& key,
                     std::uint64_t fallback) {
    const auto it = query.find(key);
    return it == query.end() ? fallback : std::stoull(it->second);
}

// A missing key and an empty value look the same to the caller.
std::string value(const std::map<std::string, std::string>& query, const std::string& key) {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

ScriptedReply as_reply(FakeAnswer answer) {
    ScriptedReply reply;
    reply.status = answer.status;
    reply.headers.assign(answer.headers.begin(), answer.headers.end());
    reply.body = std::move(answer.body);
    return reply;
}

}  // namespace

// The root has to exist from the start: paths directly under "/" are checked for a parent in the
// map, and listing "/" reads its node.
DiskFake::DiskFake() { nodes_["/"] = Node{true, 0, {}, "2024-01-01T00:00:00+00:00"}; }

void DiskFake::accept_token(std::string token) {
    const std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

// Climbs from the path towards the root and creates folders until it meets one that exists. With
// only "/" present, "/a/b" adds "/a/b" and then "/a"; a second call adds nothing.
void DiskFake::add_folder(const std::string& path) {
    const std::lock_guard lock(mutex_);
    for (std::string p = path; p != "/" && !nodes_.contains(p); p = parent_of(p)) {
        nodes_[p] = Node{true, 0, {}, "2024-01-01T00:00:00+00:00"};
    }
}

void DiskFake::add_file(const std::string& path, std::uint64_t size, std::string md5, std::string modified) {
    // Done before locking here, since `add_folder` takes the lock itself.
    add_folder(parent_of(path));
    const std::lock_guard lock(mutex_);
    nodes_[path] = Node{false, size, std::move(md5), std::move(modified)};
}

// The four-digit number keeps map order equal to numeric order up to 9999. Entry 7 is "photo
// 0007.jpg" with 1007 bytes.
void DiskFake::add_many(const std::string& folder, std::size_t count) {
    add_folder(folder);
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string path = fmt::format("{}/photo {:04}.jpg", folder == "/" ? "" : folder, i);
        // The product is padded to 32 hex digits to have the shape of an MD5; it is not the hash
        // of any content.
        nodes_[path] = Node{false, 1000 + i, fmt::format("{:032x}", i * 2654435761u), "2024-05-01T10:00:00+03:00"};
    }
}

bool DiskFake::has(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    return nodes_.contains(path);
}

// Nothing means there is no such path; an empty string means the node has no hash, as with folders
// and freshly uploaded files.
std::optional<std::string> DiskFake::md5_of(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto it = nodes_.find(path);
    if (it == nodes_.end()) return std::nullopt;
    return it->second.md5;
}

// The path must exist already: `at` throws for an unknown one instead of creating a node.
void DiskFake::set_md5(const std::string& path, std::string md5) {
    const std::lock_guard lock(mutex_);
    nodes_.at(path).md5 = std::move(md5);
}

std::vector<std::string> DiskFake::trash_origins() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Trashed& t : trash_) out.push_back(t.origin);
    return out;
}

// Creates the folder if needed. The key is looked up on each public request, so sharing it again
// points it at the new folder.
void DiskFake::share(const std::string& key, const std::string& folder) {
    add_folder(folder);
    const std::lock_guard lock(mutex_);
    shares_[key] = folder;
}

void DiskFake::set_fault(ListingFault fault) {
    const std::lock_guard lock(mutex_);
    fault_ = fault;
}

// Applies to operations started from now on. Each of them gets its own copy of `statuses`, so
// those already running keep their list.
void DiskFake::set_operation_answer(OperationAnswer answer, std::vector<std::string> statuses) {
    const std::lock_guard lock(mutex_);
    operation_answer_ = answer;
    operation_statuses_ = std::move(statuses);
}

// Adds to the end of the queue for this method and resource, so repeated calls extend the script.
// The resource is written without "/v1/disk", for example "/resources"; "/upload" with PUT scripts
// the upload host. Each answer serves one request, and an empty queue returns to normal handling.
void DiskFake::script(const std::string& method, const std::string& resource, std::vector<FakeAnswer> answers) {
    const std::lock_guard lock(mutex_);
    auto& queue = scripts_[{method, resource}];
    for (FakeAnswer& a : answers) queue.push_back(std::move(a));
}

void DiskFake::on_listed(std::function<void(DiskFake&, const std::string&)> hook) {
    const std::lock_guard lock(mutex_);
    on_listed_ = std::move(hook);
}

std::vector<DiskFake::Logged> DiskFake::log() const {
    const std::lock_guard lock(mutex_);
    return log_;
}

// Compares the resource without its query. Requests refused with 401 or answered from a script
// count as well, as they are logged before `route` runs.
std::size_t DiskFake::count(const std::string& method, const std::string& resource) const {
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(log_.begin(), log_.end(), [&](const Logged& l) {
        return l.method == method && l.resource == resource;
    }));
}

std::vector<std::string> DiskFake::form_faults() const {
    const std::lock_guard lock(mutex_);
    return form_faults_;
}

// Splits the target, logs the call and lets `route` answer, all under one lock, so concurrent
// requests see the disk change one call at a time.
FakeAnswer DiskFake::handle(const FakeRequest& request) {
    std::function<void(DiskFake&, const std::string&)> hook;
    std::string listed;
    FakeAnswer answer;
    {
        const std::lock_guard lock(mutex_);
        const std::size_t q = request.target.find('?');
        Logged call{request.method, request.target.substr(0, q),
                    q == std::string::npos ? std::map<std::string, std::string>{}
                                           : parse_query(std::string_view(request.target).substr(q + 1)),
                    request.headers};
        // A target outside the API is noted as a fault and gets 404, but does not enter the log.
        if (!call.resource.starts_with("/v1/disk")) {
            form_faults_.push_back("outside the API: " + call.resource);
            return not_found();
        }
        // Drops the 8 characters of "/v1/disk": "/v1/disk/resources" becomes "/resources", the
        // form used by scripts, counts and `route`.
        call.resource.erase(0, 8);
        log_.push_back(call);
        check_form(request, call);
        answer = route(call, request);
        // The hook is for pages of a listing, told apart by their "limit". It is only copied here,
        // together with the path without "disk:", and runs once the lock is released.
        if (call.method == "GET" && call.resource == "/resources" && call.query.contains("limit") &&
            answer.status == 200 && on_listed_) {
            hook = on_listed_;
            listed = strip(value(call.query, "path"), "disk:");
        }
    }
    // Outside the lock, because the hook gets the fake itself and may call methods that lock. The
    // answer is already built, so what the hook changes shows up from the next request on, such as
    // a file that vanishes between two pages.
    if (hook) hook(*this, listed);
    return answer;
}

// Takes the body of a file for a link that `route` handed out. The id is whatever follows the last
// '/', so "/up/upload/up3" and "/upload/up3" both mean "up3". Faults in the headers are recorded
// without changing the answer.
FakeAnswer DiskFake::receive_upload(const FakeRequest& request) {
    const std::lock_guard lock(mutex_);
    const std::string id = request.target.substr(request.target.rfind('/') + 1);
    const auto link = upload_links_.find(id);
    Logged call{request.method, "/upload", {}, request.headers};
    // Unknown ids are logged too, just without a path.
    if (link != upload_links_.end()) call.query["path"] = link->second;
    log_.push_back(call);
    std::optional<std::string> length;
    for (const auto& [name, v] : request.headers) {
        const std::string l = lower(name);
        if (l == "authorization") form_faults_.push_back("PUT /upload: an Authorization to the upload host");
        if (l == "content-length") length = v;
        if (l == "transfer-encoding") form_faults_.push_back("PUT /upload: sent as " + v + ", not with its length");
    }
    // The length is compared as text with the size of the body that came in: a body of 12 bytes
    // needs exactly "12".
    if (!length) {
        form_faults_.push_back("PUT /upload: no Content-Length");
    } else if (*length != std::to_string(request.body.size())) {
        form_faults_.push_back(fmt::format("PUT /upload: Content-Length {} for {} bytes", *length, request.body.size()));
    }
    // A scripted answer returns before the link is used up, so after a scripted failure the client
    // can repeat the PUT to the same address and succeed.
    if (auto it = scripts_.find({"PUT", "/upload"}); it != scripts_.end() && !it->second.empty()) {
        FakeAnswer scripted = std::move(it->second.front());
        it->second.pop_front();
        return scripted;
    }
    if (request.method != "PUT" || link == upload_links_.end()) return not_found();
    // Copied before the erase, which destroys the string in the map. A link works for one
    // successful upload; a second PUT to it gets 404.
    const std::string path = link->second;
    upload_links_.erase(link);
    // The node gets no MD5, so `entry_json` leaves "md5" out for it until `set_md5` gives it one.
    // An existing file at the path is replaced.
    nodes_[path] = Node{false, request.body.size(), {}, "2024-05-01T10:00:00+00:00"};
    uploads_[path] = request.body;
    return {201, {}, {}};
}

// Returns the bytes last uploaded to the path. They are kept apart from the node map, so trashing
// the file does not remove them.
std::optional<std::string> DiskFake::uploaded(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto it = uploads_.find(path);
    if (it == uploads_.end()) return std::nullopt;
    return it->second;
}

// Compares the headers that matter with the exact form expected of a client. Names are picked in
// any case but compared as sent, so "accept" is collected and then reported. Other headers, such
// as Host, are ignored.
void DiskFake::check_form(const FakeRequest& request, const Logged& call) {
    const bool is_public = call.resource.starts_with("/public/");
    std::vector<std::pair<std::string, std::string>> form;
    for (const auto& [name, v] : request.headers) {
        const std::string l = lower(name);
        if (l == "authorization" || l == "accept" || l == "content-type") form.emplace_back(name, v);
    }
    const std::string where = call.method + " " + call.resource;
    if (!request.body.empty()) form_faults_.push_back(where + ": a body");
    // Public resources must go out with Accept alone; an Authorization here would send the user's
    // token along with a request that does not need it.
    if (is_public) {
        const std::vector<std::pair<std::string, std::string>> expected{{"Accept", "application/json"}};
        if (form != expected) form_faults_.push_back(where + ": not just Accept (an Authorization?)");
        return;
    }
    // The size is tested first, which makes the indexing that follows valid.
    if (form.size() != 3 || form[0].first != "Authorization" || !form[0].second.starts_with("OAuth ") ||
        form[1] != std::pair<std::string, std::string>{"Accept", "application/json"} ||
        form[2] != std::pair<std::string, std::string>{"Content-Type", "application/json"}) {
        form_faults_.push_back(where + ": not the three headers in order");
    }
}

// Decides in a fixed order: token, script, then the real resource. A request with a wrong token
// gets 401 and leaves the scripted answers for later ones. Public resources skip the token check.
FakeAnswer DiskFake::route(const Logged& call, const FakeRequest& request) {
    const bool is_public = call.resource.starts_with("/public/");
    if (!is_public) {
        std::string authorization;
        for (const auto& [name, v] : request.headers) {
            if (lower(name) == "authorization") authorization = v;
        }
        if (authorization != "OAuth " + token_) {
            Json body{{"message", "Не авторизован."}, {"description", "Unauthorized"}, {"error", "UnauthorizedError"}};
            return json_answer(401, body.dump());
        }
    }
    if (auto it = scripts_.find({call.method, call.resource}); it != scripts_.end() && !it->second.empty()) {
        FakeAnswer scripted = std::move(it->second.front());
        it->second.pop_front();
        return scripted;
    }
    const auto& q = call.query;
    // Paths are stored without a scheme, so "disk:/a" and "/a" reach the same node.
    const std::string path = strip(value(q, "path"), "disk:");
    const auto& m = call.method;
    const auto& r = call.resource;
    // PUT and DELETE act on the path whether it is a file or a folder. Other methods fall through
    // to the "no route" fault at the end.
    if (r == "/resources") {
        if (m == "GET") {
            if (!nodes_.contains(path)) return not_found();
            if (!nodes_.at(path).dir) return resource_answer(path);
            // Without paging parameters a client gets the first 20 entries.
            return listing_answer(path, number(q, "offset", 0), number(q, "limit", 20));
        }
        if (m == "PUT") return create_folder(path);
        if (m == "DELETE") return trash(path);
    }
    if (r == "/resources/files" && m == "GET") return stream(number(q, "offset", 0), number(q, "limit", 20));
    if (r == "/resources/download" && m == "GET") {
        const auto it = nodes_.find(path);
        if (it == nodes_.end() || it->second.dir) return not_found();
        return json_answer(200, link_body(fmt::format("https://{}/get/{}?disk=1", kMediaHost, encode(path))));
    }
    if (r == "/resources/upload" && m == "GET") {
        // Only the literal "true" permits replacing an existing path.
        if (nodes_.contains(path) && value(q, "overwrite") != "true") {
            return service_error(409, "DiskResourceAlreadyExistsError", "Resource already exists");
        }
        if (!nodes_.contains(parent_of(path))) return service_error(409, "DiskPathDoesntExistsError", "No parent");
        // Asking for a link creates no node; the file appears when its body reaches
        // `receive_upload` under this id.
        const std::string id = fmt::format("up{}", next_upload_++);
        upload_links_[id] = path;
        Json body{{"operation_id", id},
                  {"href", fmt::format("https://{}/upload/{}", kUploadHost, id)},
                  {"method", "PUT"},
                  {"templated", false}};
        return json_answer(200, body.dump());
    }
    if (r == "/resources/copy" && m == "POST") {
        return copy(strip(value(q, "from"), "disk:"), path, value(q, "overwrite") == "true");
    }
    if (r == "/trash/resources" && m == "GET") return trash_listing(number(q, "offset", 0), number(q, "limit", 20));
    if (r == "/trash/resources/restore" && m == "PUT") return restore(path, value(q, "overwrite") == "true");
    if (r == "/public/resources" && m == "GET") return public_resources(call, false);
    if (r == "/public/resources/download" && m == "GET") return public_resources(call, true);
    // 12 is the length of "/operations/", so "/operations/op4" looks up "op4".
    if (r.starts_with("/operations/") && m == "GET") return operation(r.substr(12));
    form_faults_.push_back("no route: " + m + " " + r);
    return not_found();
}

// Builds one listing entry, bent by the current `fault_`. "name" has to be written first: the
// ordered JSON type keeps that order, and `faulted` searches for an object that opens with it.
std::string DiskFake::entry_json(const std::string& path, const Node& node, bool with_prefix) const {
    Json e;
    e["name"] = name_of(path);
    // With this fault "/a/b.jpg" is given as "disk:a/b.jpg" instead of "disk:/a/b.jpg".
    if (fault_ == ListingFault::RelativePath) {
        e["path"] = (with_prefix ? "disk:" : "") + path.substr(1);
    } else {
        e["path"] = (with_prefix ? "disk:" : "") + path;
    }
    if (fault_ == ListingFault::NullType) {
        e["type"] = nullptr;
    } else if (fault_ != ListingFault::NoType) {
        e["type"] = node.dir ? "dir" : "file";
    }
    e["created"] = "2024-01-01T00:00:00+00:00";
    e["modified"] = fault_ == ListingFault::BadDate ? "yesterday" : node.modified;
    if (!node.dir) {
        e["mime_type"] = mime_of(path);
        e["media_type"] = "image";
        if (fault_ == ListingFault::NegativeSize) {
            e["size"] = -1;
        } else {
            e["size"] = node.size;
        }
        if (!node.md5.empty()) e["md5"] = node.md5;
        e["revision"] = 1714546800000000LL;
    }
    std::string text = e.dump();
    return text;
}

// Applies the faults that concern the text as a whole, which a JSON value could not hold: a second
// value after the end, or a member given twice. The duplicate goes into the first entry, so
// `{"name":"x"` becomes `{"name":"twice","name":"x"`. A page without entries stays as it is.
std::string DiskFake::faulted(std::string body) const {
    if (fault_ == ListingFault::TrailingText) body += " {}";
    if (fault_ == ListingFault::DuplicateMember) {
        const std::size_t at = body.find("{\"name\":");
        if (at != std::string::npos) body.insert(at + 1, "\"name\":\"twice\",");
    }
    return body;
}

// Pages through the direct children in map order. `total` counts them all while entries are
// written just for the window: with 45 children, offset 20 and limit 20, positions 20 to 39 are
// sent and the total is 45.
FakeAnswer DiskFake::listing_answer(const std::string& folder, std::uint64_t offset, std::uint64_t limit) {
    if (fault_ == ListingFault::PlainText502) return {502, {{"Content-Type", "text/plain"}}, "  Bad Gateway\n"};
    std::string items;
    std::uint64_t total = 0;
    // Everything below the folder sorts after it and shares its prefix, so the walk can end at the
    // first key without it. Neighbours such as "/a b" share the prefix of "/a" too and even sort
    // before "/a/x"; they are skipped, not taken as the end.
    for (auto it = nodes_.upper_bound(folder); it != nodes_.end() && (folder == "/" || it->first.starts_with(folder));
         ++it) {
        if (!direct_child(it->first, folder)) continue;
        if (total >= offset && total < offset + limit) {
            if (!items.empty()) items.push_back(',');
            items += entry_json(it->first, it->second, true);
        }
        ++total;
    }
    const Node& node = nodes_.at(folder);
    // Doubled braces are literal ones for fmt. `items` is finished JSON and goes in unquoted,
    // while the name is dumped as a JSON string and brings its own quotes.
    std::string body = fmt::format(
        R"({{"_embedded":{{"sort":"","items":[{}],"limit":{},"offset":{},"path":"disk:{}","total":{}}},)"
        R"("name":{},"path":"disk:{}","type":"dir","created":"2024-01-01T00:00:00+00:00","modified":"{}"}})",
        items, limit, offset, folder, total, Json(name_of(folder)).dump(), folder, node.modified);
    return json_answer(200, faulted(std::move(body)));
}

FakeAnswer DiskFake::resource_answer(const std::string& path) {
    return json_answer(200, entry_json(path, nodes_.at(path), true));
}

// Creates one level only: the parent must already be a folder. Anything at the path, file or
// folder, gives 409.
FakeAnswer DiskFake::create_folder(const std::string& path) {
    if (nodes_.contains(path)) {
        return service_error(409, "DiskPathPointsToExistentDirectoryError", "Specified path points to existent directory.");
    }
    if (!nodes_.contains(parent_of(path)) || !nodes_.at(parent_of(path)).dir) {
        return service_error(409, "DiskPathDoesntExistsError", "Specified path doesn't exists.");
    }
    nodes_[path] = Node{true, 0, {}, "2024-06-01T00:00:00+00:00"};
    return json_answer(201, link_body(fmt::format("https://{}/v1/disk/resources?path=disk%3A{}", kApiHost, encode(path))));
}

// Called after the change to the nodes is complete, so the operation merely reports progress: a
// status list ending in a failure undoes nothing. An id is used up even when the answer is
// immediate.
FakeAnswer DiskFake::operation_started(std::uint16_t done_status) {
    const std::string id = fmt::format("op{}", next_operation_++);
    const std::string href = fmt::format("https://{}/v1/disk/operations/{}", kApiHost, id);
    switch (operation_answer_) {
        case OperationAnswer::Done:
            return done_status == 204 ? FakeAnswer{204, {}, ""} : json_answer(done_status, link_body(href));
        case OperationAnswer::HeaderLink:
            break;
        case OperationAnswer::BodyLink:
            operations_[id] = {operation_statuses_.begin(), operation_statuses_.end()};
            return json_answer(202, link_body(href));
        // The link names the media host in both the body and the header, and no operation is
        // stored under the id. It lets a test see whether a client follows a monitor link to a
        // host outside the API.
        case OperationAnswer::ForeignLink: {
            const std::string foreign = fmt::format("https://{}/v1/disk/operations/{}", kMediaHost, id);
            FakeAnswer a = json_answer(202, link_body(foreign));
            a.headers.emplace_back("Link", "<" + foreign + ">; rel=\"monitor\"");
            return a;
        }
    }
    // Reached for HeaderLink, whose answer carries the address in the Link header as well as in
    // the body.
    operations_[id] = {operation_statuses_.begin(), operation_statuses_.end()};
    FakeAnswer a = json_answer(202, link_body(href));
    a.headers.emplace_back("Link", "<" + href + ">; rel=\"monitor\"");
    return a;
}

// Each poll takes the next status and the last one repeats: {"in-progress", "success"} gives
// "in-progress" once and "success" from then on. An empty list reports success at once.
FakeAnswer DiskFake::operation(const std::string& id) {
    const auto it = operations_.find(id);
    if (it == operations_.end()) return not_found();
    std::string status = it->second.empty() ? "success" : it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return json_answer(200, Json{{"status", status}}.dump());
}

// Moves a node and all below it out of the map into one trash entry. The root cannot be trashed.
FakeAnswer DiskFake::trash(const std::string& path) {
    if (path == "/" || !nodes_.contains(path)) return not_found();
    Trashed t;
    t.name = name_of(path);
    for (const Trashed& other : trash_) {
        // Entries are restored by name, so a name already in the trash gets a number: a second
        // "a.jpg" becomes "a.jpg_5" if `next_id_` is 5. The origin keeps the real path.
        if (other.name == t.name) t.name += fmt::format("_{}", next_id_++);
    }
    t.origin = path;
    t.node = nodes_.at(path);
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (it->first == path || below(it->first, path)) {
            // Children are kept relative to the trashed folder: with "/a" trashed, "/a/b/c.jpg" is
            // stored as "/b/c.jpg", and `restore` puts the origin back in front.
            if (it->first != path) t.children[it->first.substr(path.size())] = it->second;
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    trash_.push_back(std::move(t));
    return operation_started(204);
}

FakeAnswer DiskFake::copy(const std::string& from, const std::string& to, bool overwrite) {
    if (!nodes_.contains(from)) return not_found();
    if (nodes_.contains(to) && !overwrite) {
        return service_error(409, "DiskResourceAlreadyExistsError", "Resource already exists");
    }
    if (!nodes_.contains(parent_of(to))) return service_error(409, "DiskPathDoesntExistsError", "No parent");
    // Collected first and inserted afterwards. Inserting during the walk could lead it into its
    // own copies, for instance when "/a" is copied to "/a/b".
    std::vector<std::pair<std::string, Node>> copied;
    for (const auto& [p, n] : nodes_) {
        // The source itself leaves an empty rest and lands on `to`; from "/a" to "/b", "/a/x.jpg"
        // becomes "/b/x.jpg".
        if (p == from || below(p, from)) copied.emplace_back(to + p.substr(from.size()), n);
    }
    for (auto& [p, n] : copied) nodes_[p] = n;
    return operation_started(201);
}

// Accepts "trash:/a.jpg", "/a.jpg" or "a.jpg" and puts the entry back at its origin, whatever its
// name in the trash was.
FakeAnswer DiskFake::restore(const std::string& trashed, bool overwrite) {
    const std::string name = strip(strip(trashed, "trash:"), "/");
    const auto it = std::find_if(trash_.begin(), trash_.end(), [&](const Trashed& t) { return t.name == name; });
    if (it == trash_.end()) return not_found();
    if (nodes_.contains(it->origin) && !overwrite) {
        return service_error(409, "DiskResourceAlreadyExistsError", "Resource already exists");
    }
    // The parents may have been trashed in the meantime, so they are created again. This repeats
    // the loop of `add_folder`, which would take the lock that is already held.
    for (std::string p = parent_of(it->origin); p != "/" && !nodes_.contains(p); p = parent_of(p)) {
        nodes_[p] = Node{true, 0, {}, "2024-01-01T00:00:00+00:00"};
    }
    nodes_[it->origin] = it->node;
    for (const auto& [rel, n] : it->children) nodes_[it->origin + rel] = n;
    // Erased last, as the origin, node and children above are read through this iterator.
    trash_.erase(it);
    return operation_started(201);
}

// A flat list of the images on the whole disk, in path order. Folders and other files do not
// advance `index`, so offsets count images alone. Unlike a folder listing, the answer has no
// total.
FakeAnswer DiskFake::stream(std::uint64_t offset, std::uint64_t limit) {
    if (fault_ == ListingFault::PlainText502) return {502, {{"Content-Type", "text/plain"}}, "  Bad Gateway\n"};
    std::string items;
    std::uint64_t index = 0;
    for (const auto& [p, n] : nodes_) {
        if (n.dir || !mime_of(p).starts_with("image/")) continue;
        if (index >= offset && index < offset + limit) {
            if (!items.empty()) items.push_back(',');
            items += entry_json(p, n, true);
        }
        ++index;
    }
    return json_answer(200, faulted(fmt::format(R"({{"items":[{}],"limit":{},"offset":{}}})", items, limit, offset)));
}

// Entries come in the order they were trashed, and offsets are positions in that order. Past the
// end the page is empty but still 200 with the total.
FakeAnswer DiskFake::trash_listing(std::uint64_t offset, std::uint64_t limit) {
    if (fault_ == ListingFault::PlainText502) return {502, {{"Content-Type", "text/plain"}}, "  Bad Gateway\n"};
    std::string items;
    for (std::uint64_t i = offset; i < trash_.size() && i < offset + limit; ++i) {
        const Trashed& t = trash_[i];
        Json e;
        e["name"] = t.name;
        e["path"] = (fault_ == ListingFault::RelativePath ? "trash:" : "trash:/") + t.name;
        e["origin_path"] = "disk:" + t.origin;
        if (fault_ != ListingFault::NoType) e["type"] = t.node.dir ? "dir" : "file";
        e["deleted"] = fault_ == ListingFault::BadDate ? "yesterday" : "2024-06-01T12:00:00+00:00";
        if (!t.node.dir) e["size"] = t.node.size;
        if (!items.empty()) items.push_back(',');
        items += e.dump();
    }
    return json_answer(200, faulted(fmt::format(
                                R"({{"_embedded":{{"items":[{}],"limit":{},"offset":{},"path":"trash:/","total":{}}},)"
                                R"("name":"trash","path":"trash:/","type":"dir"}})",
                                items, limit, offset, trash_.size())));
}

// Serves a shared folder as if it were a disk of its own: paths come in and go out relative to the
// share. `download` asks for a link to one file and answers 404 for a folder.
FakeAnswer DiskFake::public_resources(const Logged& call, bool download) {
    const auto share = shares_.find(value(call.query, "public_key"));
    if (share == shares_.end()) return not_found();
    const std::string inner = value(call.query, "path").empty() ? "/" : value(call.query, "path");
    const std::string root = share->second;
    // For a share of "/a", "/b" means "/a/b" and "/" means "/a". A share of the root adds nothing
    // in front, which would give "//b", a key no node has.
    const std::string full = inner == "/" ? root : (root == "/" ? "" : root) + inner;
    const auto it = nodes_.find(full);
    if (it == nodes_.end()) return not_found();
    if (download) {
        if (it->second.dir) return not_found();
        return json_answer(200, link_body(fmt::format("https://{}/public{}", kMediaHost, encode(full))));
    }
    if (fault_ == ListingFault::PlainText502) return {502, {{"Content-Type", "text/plain"}}, "  Bad Gateway\n"};
    std::string items;
    const std::uint64_t offset = number(call.query, "offset", 0);
    const std::uint64_t limit = number(call.query, "limit", 20);
    std::uint64_t total = 0;
    for (const auto& [p, n] : nodes_) {
        if (!direct_child(p, full)) continue;
        if (total >= offset && total < offset + limit) {
            if (!items.empty()) items.push_back(',');
            // Cuts the share's own path off again: "/a/b/x.jpg" in a share of "/a" is reported as
            // "/b/x.jpg", without "disk:".
            items += entry_json(root == "/" ? p : p.substr(root.size()), n, false);
        }
        ++total;
    }
    return json_answer(200, faulted(fmt::format(
                                R"({{"_embedded":{{"items":[{}],"limit":{},"offset":{},"path":{},"total":{}}},)"
                                R"("name":{},"path":{},"type":"dir"}})",
                                items, limit, offset, Json(inner).dump(), total, Json(name_of(full)).dump(),
                                Json(inner).dump())));
}

// Gets its text by sending a real request through `handle`, so it has the same form as a served
// listing. The limit equals `count`, which puts all files on one page. With a count of 0 nothing
// creates the folder, so any but "/" yields the 404 body.
std::string disk_listing_json(const std::string& folder, std::size_t count) {
    DiskFake fake;
    for (std::size_t i = 0; i < count; ++i) {
        // Sizes differ from file to file: number 2 has 3'000'000 + 2 * 7919 = 3'015'838 bytes. The
        // minute is taken modulo 60 to keep the date valid for large counts.
        fake.add_file(fmt::format("{}/Отпуск на море {:04}.jpg", folder == "/" ? "" : folder, i), 3'000'000 + i * 7919,
                      fmt::format("{:032x}", 0x9e3779b97f4a7c15ULL * (i + 1)),
                      fmt::format("2024-05-02T11:{:02}:31.000+03:00", i % 60));
    }
    FakeAnswer answer = fake.handle({"GET",
                                     fmt::format("/v1/disk/resources?path={}&limit={}&offset=0", encode("disk:" + folder),
                                                 count),
                                     {{"Authorization", std::string("OAuth ") + DiskFake::kToken},
                                      {"Accept", "application/json"},
                                      {"Content-Type", "application/json"}},
                                     {}});
    return answer.body;
}

// The transport needs the port of a running server. Members are built in the order the class
// declares them, so `server_` has to stand before `transport_` there.
DiskServer::DiskServer() : transport_(std::make_shared<RoutingTransport>(server_.port())) {
    const std::string prefix = "/disk";
    // Cuts the loopback prefix and keeps the query: "/disk/v1/disk/resources?path=x" reaches the
    // fake as "/v1/disk/resources?path=x". The handler holds its own copy of `fake_` and not
    // `this`.
    const Handler handler = [fake = fake_, prefix](const LoggedRequest& request) {
        FakeRequest r{request.method, request.target.substr(prefix.size()),
                      {request.headers.begin(), request.headers.end()}, request.body};
        return as_reply(fake->handle(r));
    };
    // The server answers a method and path not in this table with its own 404, before the fake
    // sees it, so a new resource in `route` needs an entry here too.
    const std::pair<const char*, const char*> routes[] = {
        {"GET", "/resources"},         {"PUT", "/resources"},
        {"DELETE", "/resources"},      {"GET", "/resources/files"},
        {"GET", "/resources/download"}, {"GET", "/resources/upload"},
        {"POST", "/resources/copy"},   {"GET", "/trash/resources"},
        {"PUT", "/trash/resources/restore"}, {"GET", "/public/resources"},
        {"GET", "/public/resources/download"},
    };
    for (const auto& [method, resource] : routes) server_.route(method, prefix + "/v1/disk" + resource, handler);
    // Routes match whole paths, so each id needs one of its own. Over HTTP the fake can be polled
    // for op1 up to `kOperationRoutes`; the upload ids below have the same limit.
    for (int i = 1; i <= kOperationRoutes; ++i) {
        server_.route("GET", fmt::format("{}/v1/disk/operations/op{}", prefix, i), handler);
    }
    const Handler upload = [fake = fake_](const LoggedRequest& request) {
        // Passes the path without a query, since `receive_upload` takes all after the last '/' as
        // the id.
        return as_reply(fake->receive_upload(
            {request.method, request.path(), {request.headers.begin(), request.headers.end()}, request.body}));
    };
    for (int i = 1; i <= kOperationRoutes; ++i) server_.route("PUT", fmt::format("/up/upload/up{}", i), upload);
}

// Makes a download take two steps: the first address redirects to another host, which serves
// `file`. A client therefore has to follow the redirect to get the content. The server ignores
// queries when matching, so "?sig=1" needs no route.
void DiskServer::serve_media(const std::string& path, ScriptedReply file) {
    const std::string name = encode(path);
    server_.route("GET", "/dl/get/" + name,
                  ScriptedReply::text(302, "", {{"Location", "https://dl2.fake.test/file/" + name + "?sig=1"}}));
    server_.route("GET", "/dl2/file/" + name, std::move(file));
}

}  // namespace kavelon_http_testing
