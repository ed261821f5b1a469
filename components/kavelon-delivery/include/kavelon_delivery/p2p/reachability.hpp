#pragma once
// Reads the ICE candidates exchanged over signalling and tells why a direct
// connection may have failed. Never fails: unreadable input only lowers the
// counts.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace kavelon_delivery {

enum class CandidateKind : std::uint8_t { Host, ServerReflexive, PeerReflexive, Relay, Unknown };

struct Candidate {
    CandidateKind kind = CandidateKind::Unknown;
    bool tcp = false;
    // IPv4 (4 bytes) or IPv6 (16 bytes).
    std::variant<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 16>> address;
    std::uint16_t port = 0;

    // "candidate:…" with an optional "a=", lower-case transport, an IP
    // literal (host names such as mDNS ones give none) and "typ".
    [[nodiscard]] static std::optional<Candidate> parse(std::string_view text);
    // The transport's candidate JSON: its "candidate" string, parsed.
    [[nodiscard]] static std::optional<Candidate> from_signaling(std::span<const std::uint8_t> bytes);

    friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct CandidateCounts {
    std::uint32_t host = 0;
    std::uint32_t server_reflexive = 0;
    std::uint32_t peer_reflexive = 0;
    std::uint32_t relay = 0;
    std::uint32_t unknown = 0;
    std::uint32_t global_ipv6 = 0;
    bool carrier_grade_nat = false;

    friend bool operator==(const CandidateCounts&, const CandidateCounts&) = default;
};

enum class Diagnosis : std::uint8_t { DirectPlausible, BehindCarrierGradeNat, RelayOnly, NoCandidates };

namespace reachability {

[[nodiscard]] CandidateCounts assess_signaling(const std::vector<std::vector<std::uint8_t>>& blobs);
[[nodiscard]] Diagnosis diagnose(const CandidateCounts& counts);

}  // namespace reachability

}  // namespace kavelon_delivery
