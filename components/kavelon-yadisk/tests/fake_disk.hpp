#pragma once
// The Disk fake behind a transport, and clients over it.

#include <memory>

#include "disk_fake.hpp"
#include "kavelon_yadisk/client.hpp"
#include "scripted_transport.hpp"

namespace kavelon_yadisk::testing {

using kavelon_http::testing::DiskFake;

// Hands each request to the fake as the API host would get it.
class FakeDiskTransport final : public kavelon_http::HttpTransport {
public:
    explicit FakeDiskTransport(std::shared_ptr<DiskFake> fake) : fake_(std::move(fake)) {}

    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(
        kavelon_http::HttpRequest request) const override {
        const std::string host = std::string("https://") + DiskFake::kApiHost;
        if (!request.url.starts_with(host + "/")) throw std::logic_error("request outside the API host");
        kavelon_http::testing::FakeRequest r{std::string(kavelon_http::wire_name(request.method)),
                                             request.url.substr(host.size()),
                                             {request.headers.begin(), request.headers.end()},
                                             request.body ? std::string(request.body->begin(), request.body->end())
                                                          : std::string()};
        auto answer = fake_->handle(r);
        kavelon_http::Headers headers(answer.headers.begin(), answer.headers.end());
        return kavelon_http::HttpResponse(answer.status, std::move(headers),
                                          kavelon_http::Bytes(answer.body.begin(), answer.body.end()));
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest) const override {
        throw std::logic_error("not served");
    }

private:
    std::shared_ptr<DiskFake> fake_;
};

struct FakeDiskSetup {
    std::shared_ptr<DiskFake> fake = std::make_shared<DiskFake>();
    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
    std::shared_ptr<const kavelon_http::HttpTransport> transport = std::make_shared<FakeDiskTransport>(fake);

    YandexDisk client(std::string token = DiskFake::kToken, PollPolicy poll = {}) const {
        return YandexDisk(std::move(token), transport, sleeper, {}, poll);
    }
};

}  // namespace kavelon_yadisk::testing
