#pragma once
// Two real peers in one process on loopback: SDP and candidates handed over
// in memory. Used inside a private network namespace only.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_delivery/p2p/transport.hpp"

namespace kavelon_delivery::testing {

inline TransportConfig loopback_config(std::string label = "kavelon") {
    TransportConfig config;
    config.label = std::move(label);
    config.local_udp_addresses = {"127.0.0.1:0"};
    return config;
}

struct LoopbackPair {
    std::unique_ptr<DirectPeer> host;
    std::unique_ptr<DirectPeer> joiner;
    std::vector<std::vector<std::uint8_t>> payloads;  // every local candidate handed over
    std::string failure;                              // why a step failed

    static LoopbackPair make(std::string host_label = "kavelon") {
        LoopbackPair p;
        auto host = DirectPeer::build(loopback_config(std::move(host_label)));
        auto joiner = DirectPeer::build(loopback_config());
        if (host) p.host = std::move(*host); else p.failure = host.error().display_text();
        if (joiner) p.joiner = std::move(*joiner); else p.failure = joiner.error().display_text();
        return p;
    }

    // Offer, answer, then candidates both ways until `done` or the limit.
    template <class Done>
    bool negotiate(std::chrono::milliseconds limit, Done done) {
        const auto offer = host->offer();
        if (!offer) return fail(offer.error());
        const auto answer = joiner->answer(*offer);
        if (!answer) return fail(answer.error());
        if (auto accepted = host->accept_answer(*answer); !accepted) return fail(accepted.error());
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!trade(*host, *joiner) || !trade(*joiner, *host)) return false;
            if (done()) return true;
        }
        failure = "the peers did not get there in time";
        return false;
    }

    // Until both channels are open: the connection may report connected
    // first. The limit is reached only when they never open.
    bool connect(std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        return negotiate(limit, [&] {
            (void)host->next_event(std::chrono::milliseconds(10));
            (void)joiner->next_event(std::chrono::milliseconds(10));
            return host->shared()->is_open() && joiner->shared()->is_open();
        });
    }

    bool trade(DirectPeer& from, DirectPeer& to) {
        for (auto& bytes : from.take_local_candidates()) {
            const auto record = transport::decode_candidate(bytes);
            if (!record) return fail(record.error());
            if (auto added = to.add_remote_candidate(*record); !added) return fail(added.error());
            payloads.push_back(std::move(bytes));
        }
        return true;
    }

    bool fail(const transport::TransportError& e) {
        failure = e.display_text();
        return false;
    }
};

// The next message, skipping open notices.
inline std::optional<std::vector<std::uint8_t>> next_message(DirectPeer& peer, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto event = peer.receive(std::chrono::milliseconds(100));
        if (!event) continue;
        if (event->kind == Incoming::Kind::Message) return event->bytes;
        if (event->kind != Incoming::Kind::Open) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kavelon_delivery::testing
