/*
 * Checks a pairing session from its tokens to expiry and revocation, and the link and QR code that
 * carry the pairing token to a device. Time comes from a `FixedClock` handed to each call, so
 * tests step over the expiry boundary with `set` instead of waiting. A session moves from unpaired
 * to paired once, through `pair`; access tokens count only after that, while the WebDAV password
 * works without it. The QR test closes the loop by drawing the matrix as a PNG and having a
 * separate reader decode it.
 */
#include "kavelon_delivery/pairing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <png.h>

#include "kavelon_base/run_tool.hpp"
#include "kavelon_base/sha256.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_delivery/qr.hpp"
#include "lan_support.hpp"

namespace kavelon_delivery {
namespace {

using testing::FixedClock;
using Kind = DeliveryError::Kind;

constexpr std::uint64_t kNow = 1'700'000'000;

PairingSession fresh(FixedClock& clock) { return PairingSession(clock, std::chrono::seconds(1800)); }

// Reads the error straight away, so it is for results that are expected to have failed.
Kind kind_of(const auto& result) { return result.error().kind(); }

TEST(PairingSession, TokensAreDistinctUrlSafeAndExpiryIsWholeSeconds) {
    FixedClock clock(kNow);
    // The lifetime is a nanosecond short of 1801 seconds. The expiry must still be 1800 seconds
    // after creation, so the fraction is dropped, not rounded up.
    PairingSession s(clock, std::chrono::seconds(1800) + std::chrono::nanoseconds(999'999'999));
    for (const std::string& t : {s.pairing_token(), s.access_token(), s.webdav_password()}) {
        // 43 characters are what 32 bytes take in unpadded base64: 42 characters carry 252 bits
        // and the last one the remaining 4.
        ASSERT_EQ(t.size(), 43u);
        EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    EXPECT_NE(s.pairing_token(), s.access_token());
    EXPECT_NE(s.access_token(), s.webdav_password());
    EXPECT_EQ(s.created_at(), static_cast<std::int64_t>(kNow));
    EXPECT_EQ(s.expires_at(), static_cast<std::int64_t>(kNow) + 1800);
}

TEST(PairingSession, ExpiryAdditionSaturates) {
    FixedClock clock(kNow);
    // The longest lifetime is about 9.2e18 nanoseconds, and the clock's time in that unit is
    // already 1.7e18. A 64-bit sum in nanoseconds would overflow and could put the expiry before
    // the creation.
    PairingSession s(clock, std::chrono::nanoseconds::max());
    EXPECT_GT(s.expires_at(), s.created_at());
}

TEST(PairingSession, FingerprintFollowsTheDigestOfThePairingToken) {
    FixedClock clock(kNow);
    // Each round makes a new session with its own token, so the rule is tried on many digests.
    for (int round = 0; round < 20; ++round) {
        PairingSession s = fresh(clock);
        const auto digest = kavelon_base::sha256(s.pairing_token());
        const std::string alphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
        std::string expected;
        for (int i = 0; i < 6; ++i) {
            if (i == 3) expected += '-';
            expected += alphabet[digest[static_cast<std::size_t>(i)] % 32];
        }
        EXPECT_EQ(s.fingerprint(), expected);
        EXPECT_EQ(s.fingerprint().find_first_of("01IO"), std::string::npos);
    }
}

TEST(PairingSession, PairsOnceBeforeTheExpiryBoundary) {
    struct Case {
        std::uint64_t at;
        bool ok;
    };
    // The expiry second itself is already too late: with 1800 seconds of life, 1799 is the last
    // second that pairs.
    for (const Case c : {Case{kNow + 1799, true}, Case{kNow + 1800, false}, Case{kNow + 5000, false}}) {
        FixedClock clock(kNow);
        PairingSession s = fresh(clock);
        clock.set(c.at);
        auto r = s.pair(s.pairing_token(), "phone", clock);
        EXPECT_EQ(r.has_value(), c.ok) << c.at;
        if (c.ok) {
            EXPECT_EQ(*r, s.access_token());
        } else {
            EXPECT_EQ(kind_of(r), Kind::SessionExpired);
            EXPECT_FALSE(s.device());
        }
    }
}

TEST(PairingSession, SecondPairingIsRejectedAndTheFirstDeviceKeepsTheSession) {
    FixedClock clock(kNow);
    PairingSession s = fresh(clock);
    ASSERT_TRUE(s.pair(s.pairing_token(), "first", clock));
    // The token is the right one and still in time, so the refusal comes from the session being
    // paired already. The first device's name must survive the attempt.
    auto again = s.pair(s.pairing_token(), "second", clock);
    ASSERT_FALSE(again);
    EXPECT_EQ(kind_of(again), Kind::TokenRejected);
    EXPECT_EQ(s.device(), "first");
}

TEST(PairingSession, DeviceNameIsTrimmedAndCutToCharactersNotBytes) {
    struct Case {
        std::string name;
        std::optional<std::string> stored;
    };
    const std::string ascii130(130, 'a');
    std::string cyrillic120;
    // This letter takes two bytes in UTF-8, so the name is 120 characters but 240 bytes. A limit
    // counted in bytes would cut it in half.
    for (int i = 0; i < 120; ++i) cyrillic120 += "ж";
    // Trimming covers Unicode spaces too: a name of only a no-break and an ideographic space
    // counts as blank. Blank names are refused, while names over 120 characters are shortened and
    // accepted.
    const Case cases[] = {
        {"   \t ", std::nullopt},
        {"", std::nullopt},
        {"\u00a0\u3000", std::nullopt},
        {"  Pixel 8 \n", "Pixel 8"},
        {ascii130, std::string(120, 'a')},
        {cyrillic120, cyrillic120},
        {cyrillic120 + "ж", cyrillic120},
    };
    for (const auto& c : cases) {
        FixedClock clock(kNow);
        PairingSession s = fresh(clock);
        auto r = s.pair(s.pairing_token(), c.name, clock);
        EXPECT_EQ(r.has_value(), c.stored.has_value()) << c.name;
        if (!r) {
            EXPECT_EQ(kind_of(r), Kind::TokenRejected);
        }
        EXPECT_EQ(s.device(), c.stored) << c.name;
    }
}

TEST(PairingSession, PresentedTokensAreComparedWhole) {
    FixedClock clock(kNow);
    PairingSession s = fresh(clock);
    const std::string t = s.pairing_token();
    std::string other_case = t;
    // Flips the case of each letter and leaves digits, "-" and "_" alone. The result has the right
    // length and differs only in case, so a comparison that ignores case would accept it.
    for (char& ch : other_case) ch = static_cast<char>(std::islower(static_cast<unsigned char>(ch)) ? std::toupper(ch) : std::tolower(ch));
    for (const std::string& bad : {t + "\n", " " + t, other_case, t.substr(0, 42), std::string(), s.access_token()}) {
        auto r = s.pair(bad, "phone", clock);
        ASSERT_FALSE(r);
        EXPECT_EQ(kind_of(r), Kind::TokenRejected);
    }
    EXPECT_FALSE(s.device());
}

TEST(PairingSession, AuthorizeNeedsAPairedDeviceAndTheAccessToken) {
    FixedClock clock(kNow);
    PairingSession s = fresh(clock);
    // Before pairing even the correct access token is refused. After it the same token passes, but
    // the pairing token still gives no access.
    for (const std::string& t : {s.access_token(), s.pairing_token(), std::string()}) {
        EXPECT_EQ(kind_of(s.authorize(t, clock)), Kind::TokenRejected);
    }
    ASSERT_TRUE(s.pair(s.pairing_token(), "phone", clock));
    EXPECT_TRUE(s.authorize(s.access_token(), clock));
    EXPECT_EQ(kind_of(s.authorize(s.pairing_token(), clock)), Kind::TokenRejected);
    EXPECT_EQ(kind_of(s.authorize("", clock)), Kind::TokenRejected);
}

TEST(PairingSession, WebdavNeedsNoPairingAndRevocationWinsOverExpiry) {
    FixedClock clock(kNow);
    PairingSession s = fresh(clock);
    EXPECT_TRUE(s.authorize_webdav(s.webdav_password(), clock));
    EXPECT_EQ(kind_of(s.authorize_webdav(s.access_token(), clock)), Kind::TokenRejected);
    // The steps build up on purpose: the session first expires, then is revoked while expired. The
    // same correct password then changes its answer from expired to revoked, which shows that
    // revocation is checked first.
    clock.set(kNow + 1800);
    EXPECT_EQ(kind_of(s.authorize_webdav(s.webdav_password(), clock)), Kind::SessionExpired);
    s.revoke();
    EXPECT_EQ(kind_of(s.authorize_webdav(s.webdav_password(), clock)), Kind::SessionRevoked);
    EXPECT_EQ(kind_of(s.authorize(s.access_token(), clock)), Kind::SessionRevoked);
    EXPECT_EQ(kind_of(s.pair(s.pairing_token(), "x", clock)), Kind::SessionRevoked);
}

TEST(PairingLink, TrailingSlashesOfTheBaseAreDropped) {
    EXPECT_EQ(pairing_link("http://10.0.0.2:8080//", "tok").text(), "http://10.0.0.2:8080/pair?token=tok");
    EXPECT_EQ(pairing_link("http://h:1", "tok").text(), "http://h:1/pair?token=tok");
}

// Draws the matrix as an 8-bit grey picture. `scale` is the pixels per module and `quiet` the
// white margin in modules on each side: a width of 33 with 4 and 4 gives (33 + 8) * 4 = 164
// pixels.
void write_png(const std::filesystem::path& path, const QrMatrix& qr, unsigned scale, unsigned quiet) {
    const unsigned side = (qr.width + 2 * quiet) * scale;
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE leaves the function with a plain return, which is why this helper returns void.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(side);
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            // Signed so that the margin comes out negative: with 4 and 4, rows 0 to 15 map to -4
            // to -1 and row 16 to module 0. This needs a `long` wider than `unsigned`, as the
            // subtraction would otherwise be unsigned.
            const long my = static_cast<long>(y / scale) - quiet;
            const long mx = static_cast<long>(x / scale) - quiet;
            const bool inside = my >= 0 && mx >= 0 && my < static_cast<long>(qr.width) && mx < static_cast<long>(qr.width);
            // Dark modules become 0, black. The margin fails `inside` first, so the matrix is not
            // indexed outside its bounds.
            row[x] = inside && qr.modules[static_cast<std::size_t>(my) * qr.width + static_cast<std::size_t>(mx)] ? 0 : 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST(QrMatrix, DecodesBackToThePairingLink) {
    FixedClock clock(kNow);
    PairingSession s = fresh(clock);
    const std::string link = pairing_link("http://127.0.0.1:41234/", s.pairing_token()).text();
    auto qr = qr_matrix(link);
    ASSERT_TRUE(qr) << qr.error().to_string();
    // The modules lie row after row in one array. `write_png` indexes it on that assumption, so
    // the size is checked before drawing.
    ASSERT_EQ(qr->modules.size(), std::size_t{qr->width} * qr->width);
    kavelon_base::TempDir dir;
    const auto png = dir.path() / "qr.png";
    write_png(png, *qr, 4, 4);
    // Needs zbarimg on the machine. With --raw it prints the decoded text without the symbol type,
    // and its messages are discarded so that they can't mix with the compared output.
    const auto out = kavelon_base::run_tool("(zbarimg --quiet --raw " + kavelon_base::shell_quoted(png) + " 2>/dev/null)");
    ASSERT_EQ(out.status, 0) << out.output;
    // The reader ends each decoded symbol with a line break, which is not part of the link.
    EXPECT_EQ(out.output, link + "\n");
}

TEST(QrMatrix, TextTooLongForAnyVersionIsAServerError) {
    // The largest QR version holds 2953 bytes at the lowest error correction, so 8000 letters
    // cannot fit any version.
    auto qr = qr_matrix(std::string(8000, 'x'));
    ASSERT_FALSE(qr);
    EXPECT_EQ(qr.error().kind(), Kind::Server);
    EXPECT_TRUE(qr.error().text().starts_with("qr encode failed: ")) << qr.error().text();
}

}  // namespace
}  // namespace kavelon_delivery
