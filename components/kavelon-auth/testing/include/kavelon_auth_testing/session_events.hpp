/*
 * Turns a session's event channel into plain values a test can compare. Draining polls the session
 * on the calling thread until the channel closes or time runs out, and the resulting list can then
 * be turned into strings, one for an event.
 */
#pragma once
// Collects a session's events until its worker closed the channel.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kavelon_domain/auth_event.hpp"

namespace kavelon_auth_testing {

// Every event in order; stops after `timeout` if the channel stays open.
inline std::vector<kavelon_domain::AuthEvent> drain_session(kavelon_domain::AuthSession& session,
                                                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::vector<kavelon_domain::AuthEvent> events;
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The limit is tested before a poll, so a zero timeout returns an empty list without asking
    // the session.
    while (std::chrono::steady_clock::now() < deadline) {
        kavelon_domain::AuthEvent event;
        const auto got = session.try_next(event);
        if (got == kavelon_domain::RecvStatus::Closed) break;
        if (got == kavelon_domain::RecvStatus::Item) {
            events.push_back(std::move(event));
        } else {
            // Only an empty poll pauses; events already waiting are taken one after another
            // without delay.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A closed channel and a timeout return alike, so a caller that must tell them apart has to
    // look at the last event.
    return events;
}

// A short readable form for comparing event lists.
inline std::string describe(const kavelon_domain::AuthEvent& event) {
    using E = kavelon_domain::AuthEvent;
    if (const auto* codes = std::get_if<E::Codes>(&event.value)) {
        return fmt::format("Codes({}, {}, {})", codes->user_code, codes->verification_url, codes->expires_in);
    }
    if (std::holds_alternative<E::AwaitingCode>(event.value)) return "AwaitingCode";
    if (std::holds_alternative<E::Authorized>(event.value)) return "Authorized";
    if (std::holds_alternative<E::SignedOut>(event.value)) return "SignedOut";
    if (const auto* failed = std::get_if<E::Failed>(&event.value)) return "Failed(" + failed->message.str() + ")";
    // Reached by whatever alternative was not tested above, so a newly added kind of event would
    // also read as "Cancelled" until it gets its own branch.
    return "Cancelled";
}

inline std::vector<std::string> describe(const std::vector<kavelon_domain::AuthEvent>& events) {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(describe(event));
    return out;
}

}  // namespace kavelon_auth_testing
