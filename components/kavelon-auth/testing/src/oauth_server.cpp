#include "kavelon_auth_testing/oauth_server.hpp"

namespace kavelon_auth_testing {

namespace {
// Where the routing transport puts the provider's paths.
constexpr std::string_view PREFIX = "/oauth";
}  // namespace

OAuthServer::OAuthServer(kavelon_auth::ClientCredentials registration) : fake(std::move(registration)) {
    for (const char* path : {"/device/code", "/token"}) {
        // Every method reaches the fake, which records a wrong one.
        for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
            server.route(method, std::string(PREFIX) + path, [this, path](const kavelon_http_testing::LoggedRequest& r) {
                const FakeAnswer answer = fake.handle(r.method, path, r.headers, r.body);
                return kavelon_http_testing::ScriptedReply::text(answer.status, answer.body,
                                                                  {{"Content-Type", "application/json"}});
            });
        }
    }
}

std::shared_ptr<const kavelon_http::HttpTransport> OAuthServer::transport() const {
    return std::make_shared<kavelon_http_testing::RoutingTransport>(server.port());
}

}  // namespace kavelon_auth_testing
