#pragma once
// A sign-in backend whose workers the test plays: every session it hands
// out keeps its worker's ends here.

#include <string>
#include <vector>

#include "kavelon_app/backends/auth_backend.hpp"

namespace app_test {

using kavelon_domain::AuthEvent;
using kavelon_domain::AuthSession;
using kavelon_domain::AuthWorkerEnds;

// Hands out sessions whose worker ends the test drives.
class FakeAuth final : public kavelon_app::AuthBackend {
public:
    AuthSession restore() override { return make("restore", false); }
    AuthSession start_login() override { return make("login", code_flow); }
    AuthSession start_logout() override { return make("logout", false); }

    void send(AuthEvent event) { (void)workers.back().events.send(std::move(event)); }
    void end() { workers.back().events = kavelon_domain::ChannelSender<AuthEvent>(nullptr); }

    bool code_flow = false;
    std::vector<std::string> calls;
    std::vector<AuthWorkerEnds> workers;

private:
    AuthSession make(const char* what, bool code) {
        calls.emplace_back(what);
        auto [session, ends] = AuthSession::create(code);
        workers.push_back(std::move(ends));
        return std::move(session);
    }
};

}  // namespace app_test
