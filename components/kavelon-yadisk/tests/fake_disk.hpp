#pragma once
// Clients over the Disk fake on a loopback server, reached through a real
// NetworkTransport behind the routing transport.

#include <kavelon_http_testing/disk_fake.hpp>

#include <memory>

#include "kavelon_yadisk/client.hpp"
#include "scripted_transport.hpp"

namespace kavelon_yadisk::testing {

using kavelon_http_testing::DiskFake;

struct FakeDiskSetup {
    std::shared_ptr<kavelon_http_testing::DiskServer> server = std::make_shared<kavelon_http_testing::DiskServer>();
    DiskFake* fake = &server->fake();
    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
    std::shared_ptr<const kavelon_http::HttpTransport> transport = server->transport();

    YandexDisk client(std::string token = DiskFake::kToken, PollPolicy poll = {}) const {
        return YandexDisk(std::move(token), transport, sleeper, {}, poll);
    }
};

}  // namespace kavelon_yadisk::testing
