/*
 * Reads ICE candidate lines from signaling messages and estimates whether a direct connection is
 * likely. assess_signaling passes each message through Candidate::from_signaling, which takes the
 * line out of the JSON and hands it to Candidate::parse, and adds up the results by kind. diagnose
 * then turns those counts into one verdict without seeing the candidates again. Messages that
 * cannot be read are left out of the counts, as if they had not arrived.
 */
#include "kavelon_delivery/p2p/reachability.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <string>

#include <kavelon_base/json_reader.hpp>
#include <kavelon_base/unicode.hpp>

namespace kavelon_delivery {

namespace {

// The next run of non-white characters, or empty at the end.
std::string_view next_word(std::string_view& rest) {
    const auto start = rest.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \t\r\n");
    const auto word = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return word;
}

bool parse_address(std::string_view word, Candidate& out) {
    const std::string text(word);
    std::array<std::uint8_t, 4> v4{};
    // inet_pton takes only numeric addresses and resolves nothing, so a candidate with a host name
    // is refused. The length of the stored array later tells IPv4 from IPv6.
    if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) {
        out.address = v4;
        return true;
    }
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) {
        out.address = v6;
        return true;
    }
    return false;
}

CandidateKind kind_of(std::string_view word) {
    if (word == "host") return CandidateKind::Host;
    if (word == "srflx") return CandidateKind::ServerReflexive;
    if (word == "prflx") return CandidateKind::PeerReflexive;
    if (word == "relay") return CandidateKind::Relay;
    return CandidateKind::Unknown;
}

}  // namespace

std::optional<Candidate> Candidate::parse(std::string_view text) {
    text = kavelon_base::trim_white_space(text);
    if (text.starts_with("a=")) text.remove_prefix(2);
    constexpr std::string_view prefix = "candidate:";
    if (!text.starts_with(prefix)) return std::nullopt;
    std::string_view rest = text.substr(prefix.size());
    Candidate c;
    // Each next_word call consumes a word, so the order of the calls is the field order of the
    // line: candidate:1 1 udp 99 ADDRESS 5000 typ host. Words after the type are not read.
    if (next_word(rest).empty() || next_word(rest).empty()) return std::nullopt;  // foundation, component
    const auto transport = next_word(rest);
    if (transport != "udp" && transport != "tcp") return std::nullopt;
    c.tcp = transport == "tcp";
    if (next_word(rest).empty()) return std::nullopt;  // priority
    if (!parse_address(next_word(rest), c)) return std::nullopt;
    const auto port = next_word(rest);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end test refuses trailing characters, as in 50x, and the range test keeps the cast to 16
    // bits from cutting the value. Port 0 passes.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) return std::nullopt;
    c.port = static_cast<std::uint16_t>(value);
    if (next_word(rest) != "typ") return std::nullopt;
    const auto type = next_word(rest);
    if (type.empty()) return std::nullopt;
    c.kind = kind_of(type);
    return c;
}

std::optional<Candidate> Candidate::from_signaling(std::span<const std::uint8_t> bytes) {
    kavelon_base::JsonReader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (reader.peek() != kavelon_base::JsonKind::Object || !reader.begin_object("a candidate")) return std::nullopt;
    std::optional<std::string> line;
    std::string_view key;
    while (reader.next_member(key)) {
        // The first string under this key counts; a repeated key, or one with another type of
        // value, is skipped like other members.
        if (key == "candidate" && !line && reader.peek() == kavelon_base::JsonKind::String) {
            std::string value;
            if (!reader.read_string(value)) return std::nullopt;
            line = std::move(value);
        } else if (!reader.skip_value()) {
            return std::nullopt;
        }
    }
    if (!reader.ok() || !reader.finish() || !line) return std::nullopt;
    return parse(*line);
}

CandidateCounts reachability::assess_signaling(const std::vector<std::vector<std::uint8_t>>& blobs) {
    CandidateCounts counts;
    for (const auto& blob : blobs) {
        const auto c = Candidate::from_signaling(blob);
        if (!c) continue;
        switch (c->kind) {
            case CandidateKind::Host: ++counts.host; break;
            case CandidateKind::ServerReflexive: ++counts.server_reflexive; break;
            case CandidateKind::PeerReflexive: ++counts.peer_reflexive; break;
            case CandidateKind::Relay: ++counts.relay; break;
            case CandidateKind::Unknown: ++counts.unknown; break;
        }
        if (const auto* v6 = std::get_if<std::array<std::uint8_t, 16>>(&c->address)) {
            // A first byte of 0x20 to 0x3f means 2000::/3, the range for global unicast addresses.
            if ((*v6)[0] >= 0x20 && (*v6)[0] <= 0x3f) ++counts.global_ipv6;
        }
        const bool reflexive = c->kind == CandidateKind::ServerReflexive || c->kind == CandidateKind::PeerReflexive;
        if (const auto* v4 = std::get_if<std::array<std::uint8_t, 4>>(&c->address); v4 && reflexive) {
            // A second byte of 64 to 127 after 100 is the shared range set aside for carrier-grade
            // NAT. It counts only on reflexive candidates, which carry the address as seen from
            // outside.
            if ((*v4)[0] == 100 && (*v4)[1] >= 64 && (*v4)[1] <= 127) counts.carrier_grade_nat = true;
        }
    }
    return counts;
}

Diagnosis reachability::diagnose(const CandidateCounts& c) {
    if (c.host + c.server_reflexive + c.peer_reflexive + c.relay + c.unknown == 0) return Diagnosis::NoCandidates;
    // One host or reflexive candidate is enough, even beside relays: one host and two relays give
    // DirectPlausible unless the NAT flag is set. Relay or unknown kinds alone fall through to
    // RelayOnly.
    if (c.host + c.server_reflexive + c.peer_reflexive > 0)
        return c.carrier_grade_nat ? Diagnosis::BehindCarrierGradeNat : Diagnosis::DirectPlausible;
    return Diagnosis::RelayOnly;
}

}  // namespace kavelon_delivery
