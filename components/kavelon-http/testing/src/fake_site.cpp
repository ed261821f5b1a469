/*
 * Plays a signaling site over HTTP: clients open a session, leave messages for the other side,
 * collect their own and delete the session. The constructor sets up the two fixed paths, and
 * create adds the routes of each new session under its id. Handlers run on the server's thread
 * while a test calls the public methods from its own, so the token, scripted reply and sessions
 * are guarded by mutex_. A reply set with script_next is used up by the next create, messages or
 * remove call, ahead of the token check; ice does not look at it.
 */
#include <kavelon_http_testing/fake_site.hpp>

#include <fmt/format.h>

namespace kavelon_http_testing {

namespace {

constexpr std::string_view kSessions = "/api/v1/signaling/sessions";
constexpr std::string_view kIce = "/api/v1/delivery/ice";

std::string role_of(const LoggedRequest& request) {
    const auto q = request.target.find("?role=");
    // Takes all that follows "?role=", whose length is the 6. "/messages?role=desktop" gives
    // "desktop", but "?role=desktop&x=1" gives "desktop&x=1", which messages answers with 400.
    return q == std::string::npos ? std::string() : request.target.substr(q + 6);
}

ScriptedReply json(std::uint16_t status, std::string body) {
    return ScriptedReply::text(status, std::move(body), {{"Content-Type", "application/json"}});
}

}  // namespace

FakeSite::FakeSite(std::string_view address, std::uint16_t port) : server_(Listener::Http, port, address) {
    server_.route("POST", std::string(kSessions), [this](const LoggedRequest& r) { return create(r); });
    server_.route("GET", std::string(kIce), [this](const LoggedRequest& r) { return ice(r); });
}

void FakeSite::require_token(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

void FakeSite::script_next(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    scripted_ = std::move(reply);
}

std::size_t FakeSite::open_sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

std::size_t FakeSite::waiting(const std::string& session_id, const std::string& role) const {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(session_id);
    if (it == sessions_.end()) return 0;
    // Any role other than "desktop" is counted as the device.
    return role == "desktop" ? it->second.for_desktop.size() : it->second.for_device.size();
}

std::optional<ScriptedReply> FakeSite::take_scripted() {
    std::lock_guard lock(mutex_);
    auto reply = std::move(scripted_);
    // A moved-from optional still holds a value, so without the reset the same reply would be
    // served again.
    scripted_.reset();
    return reply;
}

bool FakeSite::authorized(const LoggedRequest& request) const {
    std::lock_guard lock(mutex_);
    // An empty token_ switches the check off. A request without the header yields nullopt, which
    // never equals the expected text.
    return token_.empty() || request.header("authorization") == "Bearer " + token_;
}

ScriptedReply FakeSite::create(const LoggedRequest& request) {
    if (auto scripted = take_scripted()) return *scripted;
    if (!authorized(request)) return json(401, R"({"error":"unauthorized"})");
    std::string id;
    {
        std::lock_guard lock(mutex_);
        // The suffix is the low 16 bits of the product in hex: number 1 gives "sess-1_9e37",
        // number 2 gives "sess-2_3c6e".
        id = fmt::format("sess-{}_{:04x}", next_id_, (next_id_ * 40503u) & 0xffffu);
        ++next_id_;
        sessions_[id];
    }
    // Routes are taken out of the server before a handler runs, so adding
    // more from inside one is safe.
    const std::string base = fmt::format("{}/{}", kSessions, id);
    server_.route("POST", base + "/messages", [this, id](const LoggedRequest& r) { return messages(id, r); });
    server_.route("GET", base + "/messages", [this, id](const LoggedRequest& r) { return messages(id, r); });
    // These routes stay after the session is removed; later calls still reach the handlers, which
    // find no mailbox and answer 404.
    server_.route("DELETE", base, [this, id](const LoggedRequest& r) { return remove(id, r); });
    return json(201, fmt::format(R"({{"session_id":"{}","ttl_seconds":120}})", id));
}

ScriptedReply FakeSite::ice(const LoggedRequest& request) const {
    if (!authorized(request)) return json(401, R"({"error":"unauthorized"})");
    return json(200, fmt::format(R"({{"ice_servers":[{{"urls":["{}"]}}],"ttl_seconds":600}})", kLoopbackStun));
}

ScriptedReply FakeSite::messages(const std::string& id, const LoggedRequest& request) {
    if (auto scripted = take_scripted()) return *scripted;
    const std::string role = role_of(request);
    if (role != "desktop" && role != "device") return json(400, R"({"error":"role"})");
    if (role == "desktop" && !authorized(request)) return json(401, R"({"error":"unauthorized"})");
    // Locked only here because take_scripted and authorized each lock mutex_ themselves.
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(id);
    if (it == sessions_.end()) return json(404, R"({"error":"unknown session"})");
    Mailbox& box = it->second;
    if (request.method == "POST") {
        (role == "desktop" ? box.for_device : box.for_desktop).push_back(request.body);
        return json(202, "{}");
    }
    auto& mine = role == "desktop" ? box.for_desktop : box.for_device;
    std::string body = R"({"messages":[)";
    // Bodies are joined unquoted, so each must be valid JSON itself: {"a":1} and {"b":2} become
    // {"messages":[{"a":1},{"b":2}]}. Reading empties the box, so a message is handed out once.
    for (std::size_t i = 0; i < mine.size(); ++i) body += (i ? "," : "") + mine[i];
    mine.clear();
    return json(200, body + "]}");
}

ScriptedReply FakeSite::remove(const std::string& id, const LoggedRequest& request) {
    if (auto scripted = take_scripted()) return *scripted;
    if (!authorized(request)) return json(401, R"({"error":"unauthorized"})");
    std::lock_guard lock(mutex_);
    if (sessions_.erase(id) == 0) return json(404, R"({"error":"unknown session"})");
    return ScriptedReply::text(204, "");
}

}  // namespace kavelon_http_testing
