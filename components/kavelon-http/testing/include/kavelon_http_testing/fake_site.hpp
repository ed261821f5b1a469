#pragma once
// The product's site service as a loopback fake: so far its signalling
// mailbox and the ICE servers of a transfer (one STUN entry on loopback,
// never another address). A message posted by one role is filed for the other and returned
// once, in posting order, by that role's next poll. Other services of the
// site add their routes on `server()`.

#include <kavelon_http_testing/loopback_server.hpp>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kavelon_http_testing {

class FakeSite {
public:
    static constexpr std::string_view kLoopbackStun = "stun:127.0.0.1:3478";

    // On 127.0.0.1 and a free port unless told otherwise (site-serve).
    explicit FakeSite(std::string_view address = "127.0.0.1", std::uint16_t port = 0);
    FakeSite(const FakeSite&) = delete;
    FakeSite& operator=(const FakeSite&) = delete;

    [[nodiscard]] std::string base_url() const { return server_.url(); }
    [[nodiscard]] LoopbackServer& server() { return server_; }

    // When set, creating and the desktop side's requests need "Bearer <token>".
    void require_token(std::string token);
    // The next mailbox request is answered with this instead (a status, a
    // delay, `silent` to drop it) and changes nothing.
    void script_next(ScriptedReply reply);

    // Sessions created and not deleted.
    [[nodiscard]] std::size_t open_sessions() const;
    // Messages waiting for `role` ("desktop" or "device") in a session.
    [[nodiscard]] std::size_t waiting(const std::string& session_id, const std::string& role) const;

    struct Mailbox {
        std::deque<std::string> for_desktop;
        std::deque<std::string> for_device;
    };

private:
    ScriptedReply create(const LoggedRequest& request);
    ScriptedReply messages(const std::string& id, const LoggedRequest& request);
    ScriptedReply ice(const LoggedRequest& request) const;
    ScriptedReply remove(const std::string& id, const LoggedRequest& request);
    std::optional<ScriptedReply> take_scripted();
    bool authorized(const LoggedRequest& request) const;

    mutable std::mutex mutex_;
    std::map<std::string, Mailbox> sessions_;
    std::optional<ScriptedReply> scripted_;
    std::string token_;
    std::size_t next_id_ = 1;
    LoopbackServer server_;  // last: stops before the state it calls into goes
};

}  // namespace kavelon_http_testing
