/*
 * Converts the application settings to and from one line of key=value fields. Decoding starts from
 * the default settings and lets each known field replace its own value, so missing keys keep their
 * defaults and one bad number does not spoil the rest. Encoding writes all the fields that
 * read_field knows, and a new setting has to be added in both places to survive a restart.
 */
#include "kavelon_settings/app_settings.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "codecs/fields.hpp"

namespace kavelon_settings {

namespace {

using kavelon_domain::HashAlgorithm;

// One table serves both reading and writing, so the words cannot drift apart; changing a word
// makes text saved with the old one unknown.
constexpr auto kDelivery = fields::words(std::pair{DeliveryContent::Originals, "originals"},
                                         std::pair{DeliveryContent::Edited, "edited"},
                                         std::pair{DeliveryContent::Both, "both"});
constexpr auto kHash = fields::words(std::pair{HashAlgorithm::PointSample, "point"},
                                     std::pair{HashAlgorithm::AreaAverage, "area"});

// 0, 1 or 2 as an 8-bit number; anything else leaves the field.
template <class E>
void take_level(E& field, std::string_view raw) {
    // The upper limit keeps the cast within the three levels; "3" leaves the field as it was and
    // is not lowered to 2.
    if (const auto n = fields::number<std::uint8_t>(raw); n && *n <= 2) field = static_cast<E>(*n);
}

// Unlike take_level, a number outside the range is pulled to the nearest limit: a ttl of 0 becomes
// 1 and 400 becomes 365. Text that is not a number changes nothing.
template <class T>
void take_clamped(T& field, std::string_view raw, T low, T high) {
    if (const auto n = fields::number<T>(raw)) field = std::clamp(*n, low, high);
}

// Keys without a branch are passed over, so text with unknown fields still loads. That includes
// "version", which encode writes but which has no effect here.
void read_field(AppSettings& s, std::string_view key, std::string_view raw) {
    if (key == "detail") take_level(s.detail, raw);
    else if (key == "thumb") take_level(s.thumb, raw);
    else if (key == "cache_encoding") take_level(s.cache_encoding, raw);
    else if (key == "ttl") take_clamped<std::uint32_t>(s.ttl, raw, 1, 365);
    else if (key == "budget") take_clamped<std::uint32_t>(s.budget, raw, 64, 32768);
    else if (key == "quality") take_clamped<std::uint8_t>(s.quality, raw, 1, 100);
    else if (key == "delivery") fields::take(s.delivery, kDelivery.read(raw));
    else if (key == "hash") fields::take(s.hash, kHash.read(raw));
    else if (key == "hide_rejected") s.hide_rejected = fields::flag(raw);
    else if (key == "send_stats") s.send_stats = fields::flag(raw);
    else if (key == "send_exif") s.send_exif = fields::flag(raw);
    else if (key == "frame_timing") s.frame_timing = fields::flag(raw);
    else if (key == "relay") s.relay = fields::flag(raw);
}

}  // namespace

// Every path returns settings, so the error side of the result stays unused; empty text gives the
// defaults.
std::expected<AppSettings, std::string> AppSettings::decode(std::string_view text) {
    AppSettings s;
    fields::for_each(text, [&](std::string_view key, std::string_view raw) { read_field(s, key, raw); });
    return s;
}

std::string AppSettings::encode(const AppSettings& s) {
    using fields::flag_text;
    // The arguments are matched to the placeholders by position, so a field added to the text
    // needs its argument at the same place. The levels are cast to the numbers that take_level
    // reads.
    return fmt::format(
        "version=11;detail={};thumb={};ttl={};budget={};cache_encoding={};hide_rejected={};delivery={};"
        "send_stats={};send_exif={};quality={};frame_timing={};hash={};relay={}",
        static_cast<unsigned>(s.detail), static_cast<unsigned>(s.thumb), s.ttl, s.budget,
        static_cast<unsigned>(s.cache_encoding), flag_text(s.hide_rejected), kDelivery.word(s.delivery),
        flag_text(s.send_stats), flag_text(s.send_exif), static_cast<unsigned>(s.quality),
        flag_text(s.frame_timing), kHash.word(s.hash), flag_text(s.relay));
}

}  // namespace kavelon_settings
