/*
 * Pins down the delivery queue's state machine, its totals and its JSON form. Small queues built
 * by `item` are driven through `transition`, then read back through their items, `metrics` or
 * `to_json`. The status table `kAll` is shared by the transition matrix and the JSON round trip,
 * and its order has to match the matrix's rows and columns. Expected texts are compared literally
 * or by fragment, so a change of wording or field order shows up here.
 */
#include "kavelon_delivery/model.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kavelon_delivery {
namespace {

using S = DeliveryStatus;
// The position in this array is the row and column number in the matrix below, and
// `every_value_queue` gives item i the status at i. A new status needs an entry here, a wider
// matrix and larger loop limits.
constexpr std::array<S, 8> kAll = {S::Pending,   S::Preparing, S::Ready,     S::Transferring,
                                   S::Delivered, S::Failed,    S::Cancelled, S::Expired};

// Creation time, lifetime, digest and the enumerations other than status keep their defaults. The
// JSON tests depend on that: they look for a creation time of 0 and a digest of 64 zeros in the
// written text.
DeliveryItem item(std::string id, S status, std::uint64_t size = 10, std::uint32_t attempts = 0) {
    DeliveryItem it;
    it.id = DeliveryId(std::move(id));
    it.name = "a.jpg";
    it.size = size;
    it.status = status;
    it.attempts = attempts;
    return it;
}

TEST(DeliveryQueue, TransitionMatrix) {
    // Rows: from; columns: to, in declaration order.
    const char* allowed[8] = {
        "01100110",  // pending
        "00100110",  // preparing
        "00010111",  // ready
        "00101110",  // transferring
        "00000000",  // delivered
        "00100001",  // failed
        "00000000",  // cancelled
        "00000000",  // expired
    };
    for (std::size_t f = 0; f < 8; ++f) {
        for (std::size_t t = 0; t < 8; ++t) {
            // A fresh queue for each pair keeps an allowed move from affecting the next one.
            // Attempts start at 7, so both an unwanted reset and an unwanted increment would be
            // visible.
            DeliveryQueue q{{item("x", kAll[f], 10, 7)}};
            const DeliveryQueue before = q;
            auto moved = q.transition("x", kAll[t]);
            const bool ok = allowed[f][t] == '1';
            SCOPED_TRACE(std::string(message_name(kAll[f])) + " -> " + std::string(message_name(kAll[t])));
            ASSERT_EQ(moved.has_value(), ok);
            if (ok) {
                EXPECT_EQ((*moved)->status, kAll[t]);
                // An attempt is counted on entering Transferring from Ready, turning 7 into 8. The
                // way back, Transferring to Ready, is allowed too but leaves the count at 7.
                const bool counts = kAll[f] == S::Ready && kAll[t] == S::Transferring;
                EXPECT_EQ((*moved)->attempts, counts ? 8u : 7u);
            } else {
                // A refused move must leave the whole queue as it was, not just the status.
                EXPECT_EQ(q, before);
                EXPECT_EQ(moved.error().kind(), DeliveryError::Kind::Server);
            }
        }
    }
}

TEST(DeliveryQueue, IllegalTransitionTextAndUnknownObject) {
    DeliveryQueue q{{item("x", S::Ready)}};
    auto moved = q.transition("x", S::Delivered);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().to_string(), "delivery server error: illegal delivery transition Ready \u2192 Delivered");
    auto unknown = q.transition("y", S::Ready);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().to_string(), "unknown delivery object");
    EXPECT_EQ(q.items[0].status, S::Ready);
}

TEST(DeliveryQueue, AttemptsStopAtTheLargestValueAndCountRetries) {
    // The counter already holds the largest 32-bit value. The move itself must still succeed, with
    // the count staying put instead of wrapping to 0.
    DeliveryQueue q{{item("x", S::Ready, 1, std::numeric_limits<std::uint32_t>::max())}, };
    ASSERT_TRUE(q.transition("x", S::Transferring));
    EXPECT_EQ(q.items[0].attempts, 4294967295u);

    DeliveryQueue r{{item("y", S::Ready)}};
    ASSERT_TRUE(r.transition("y", S::Transferring));
    // Transferring to Transferring is not an allowed move, so a retry has to pass through Ready.
    // The two entries into Transferring make 2 attempts.
    ASSERT_TRUE(r.transition("y", S::Ready));
    ASSERT_TRUE(r.transition("y", S::Transferring));
    EXPECT_EQ(r.items[0].attempts, 2u);
}

TEST(DeliveryQueue, TwoItemsOfOneIdActOnTheFirst) {
    // The sizes 1 and 2 tell the twins apart: lookup and transition both take the earlier one and
    // leave the later untouched. Ids are also case-sensitive, so "X" finds nothing.
    DeliveryQueue q{{item("x", S::Ready, 1), item("x", S::Ready, 2)}};
    EXPECT_EQ(q.get("x")->size, 1u);
    ASSERT_TRUE(q.transition("x", S::Cancelled));
    EXPECT_EQ(q.items[0].status, S::Cancelled);
    EXPECT_EQ(q.items[1].status, S::Ready);
    EXPECT_EQ(q.get("X"), nullptr);
}

TEST(TransferMetrics, CountsEveryStatusAndSaturates) {
    // Five below the maximum, so adding b's 10 bytes would wrap to 4 in plain 64-bit arithmetic.
    // Both byte totals must stop at the maximum instead.
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max() - 5;
    DeliveryQueue q{{item("a", S::Delivered, big, 4294967295u), item("b", S::Delivered, 10, 3),
                     item("c", S::Failed, 1), item("d", S::Cancelled, 1), item("e", S::Expired, 1),
                     item("f", S::Pending, 1), item("g", S::Preparing, 1), item("h", S::Ready, 1),
                     item("i", S::Transferring, 1)}};
    const TransferMetrics m = q.metrics();
    EXPECT_EQ(m.total, 9u);
    EXPECT_EQ(m.delivered, 2u);
    EXPECT_EQ(m.failed, 1u);
    EXPECT_EQ(m.cancelled, 1u);
    EXPECT_EQ(m.expired, 1u);
    // Pending here means not finished yet: it takes in Pending, Preparing, Ready and Transferring,
    // items f to i. With 2 delivered and one each failed, cancelled and expired, that makes up the
    // 9.
    EXPECT_EQ(m.pending, 4u);
    EXPECT_EQ(m.total_bytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(m.delivered_bytes, std::numeric_limits<std::uint64_t>::max());
    // 4294967295 + 3 no longer fits 32 bits, so the sum of attempts has to be kept in a wider type
    // than each item's own count.
    EXPECT_EQ(m.attempts, 4294967298u);
}

TEST(TransferMetrics, SummaryLines) {
    DeliveryQueue q{{item("a", S::Delivered, 1048576, 1), item("b", S::Delivered, 2097152, 2),
                     item("c", S::Delivered, 2097152, 1)}};
    // 1 + 2 + 2 MiB are 5242880 bytes, shown as 5.0 MiB, and over 2 seconds that gives 2.5 MiB/s.
    // Attempts add up as 1 + 2 + 1.
    EXPECT_EQ(q.metrics().summary_line(std::chrono::seconds(2)),
              "delivered 3/3 files (5.0 MiB), attempts 4, 0 failed, 0 cancelled, 0 expired, 0 pending, 2.5 MiB/s");
    // With no elapsed time there is no rate to divide out, so the line ends in n/a.
    EXPECT_EQ(DeliveryQueue{}.metrics().summary_line(std::chrono::nanoseconds(0)),
              "delivered 0/0 files (0.0 MiB), attempts 0, 0 failed, 0 cancelled, 0 expired, 0 pending, n/a");
    // Nanoseconds count toward the rate.
    DeliveryQueue one{{item("a", S::Delivered, 1048576)}};
    // 1 MiB in half a second is 2.0 MiB/s. Cutting the time to whole seconds would leave 0.
    EXPECT_EQ(one.metrics().summary_line(std::chrono::milliseconds(500)),
              "delivered 1/1 files (1.0 MiB), attempts 0, 0 failed, 0 cancelled, 0 expired, 0 pending, 2.0 MiB/s");
}

// The casts run through sources 0 to 7, variants 0 to 4 and transports 0 to 6, wrapping where an
// enumeration is shorter than eight. Values added to one of them need these ranges widened, or the
// round trip won't cover them.
DeliveryQueue every_value_queue() {
    DeliveryQueue q;
    for (std::size_t i = 0; i < 8; ++i) {
        DeliveryItem it = item("id" + std::to_string(i), kAll[i], 1000 + i, static_cast<std::uint32_t>(i));
        // The first name mixes non-ASCII letters, quotes, a backslash and a line break, so writing
        // and reading must agree on escaping.
        it.name = i == 0 ? "Снимок \"1\"\\\n.jpg" : "IMG_" + std::to_string(i) + ".JPG";
        it.source = static_cast<DeliverySource>(i);
        it.variant = static_cast<DeliveryVariant>(i % 5);
        it.transport = static_cast<DeliveryTransport>(i % 7);
        // Runs from -5 to 2, so negative times and zero are covered as well.
        it.created_at = -5 + static_cast<std::int64_t>(i);
        it.ttl_seconds = 1800;
        it.sha256 = Sha256Digest(std::array<std::uint8_t, 32>{static_cast<std::uint8_t>(i), 0xab});
        q.items.push_back(it);
    }
    q.items[7].transport = DeliveryTransport::TelegramDocument;
    q.items[4].variant = DeliveryVariant::ZipSelection;
    return q;
}

TEST(DeliveryQueueJson, RoundTripOfEveryEnumerationValue) {
    const DeliveryQueue q = every_value_queue();
    const std::string text = to_json(q);
    EXPECT_EQ(text.find(' '), text.find("Снимок") + std::string("Снимок").size());  // only inside the name
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto back = queue_from_json(text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, q);
    EXPECT_EQ(to_json(DeliveryQueue{}), "{\"items\":[]}");
    for (std::size_t i = 0; i < 5; ++i) {
        const auto v = static_cast<SessionStatusView>(i);
        EXPECT_EQ(parse_session_status(stored_name(v)), v);
    }
    EXPECT_EQ(parse_session_status("Paired"), std::nullopt);
}

TEST(DeliveryQueueJson, OneItemLaidOutInFieldOrder) {
    DeliveryQueue q{{item("x", S::Ready, 5, 2)}};
    q.items[0].created_at = 1700000000;
    q.items[0].ttl_seconds = 60;
    EXPECT_EQ(to_json(q),
              "{\"items\":[{\"id\":\"x\",\"name\":\"a.jpg\",\"size\":5,\"sha256\":\"" + std::string(64, '0') +
                  "\",\"source\":\"local_file\",\"variant\":\"original\",\"transport\":\"direct_lan\","
                  "\"status\":\"ready\",\"created_at\":1700000000,\"ttl_seconds\":60,\"attempts\":2}]}");
}

TEST(DeliveryQueueJson, UnreadableItemsFailWhole) {
    const std::string good = to_json(DeliveryQueue{{item("x", S::Ready, 5, 2)}});
    // Swaps the first occurrence of one fragment in a valid document, so each case differs from
    // readable text in a single place. The check on `at` catches a fragment that the written form
    // no longer contains.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const auto at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        std::string error_part;
    };
    // The near misses aim at separate checks: 63 zeros fail on length, while 63 zeros and a "g"
    // have the right length and fail on the digit. 4294967296 is one more than 32 bits hold, and
    // cutting the last brace leaves the text unfinished.
    const Case cases[] = {
        {with(",\"attempts\":2", ""), "missing field `attempts`"},
        {with("\"id\":\"x\"", "\"id\":\"x\",\"id\":\"y\""), "duplicate field `id`"},
        {with("\"size\":5", "\"size\":\"5\""), "invalid type"},
        {with("\"ready\"", "\"Ready\""), "unknown variant `Ready`"},
        {with("\"local_file\"", "\"usb_stick\""), "unknown variant `usb_stick`"},
        {with(std::string(64, '0'), std::string(63, '0')), "sha-256 mismatch: expected 64-char hex digest, got 63 characters"},
        {with(std::string(64, '0'), std::string(63, '0') + "g"), "non-hexadecimal digit"},
        {with("\"attempts\":2", "\"attempts\":4294967296"), "expected u32"},
        {with("\"created_at\":0", "\"created_at\":1.5"), "i64"},
        {good.substr(0, good.size() - 1), "EOF"},
        {"{}", "missing field `items`"},
    };
    for (const auto& c : cases) {
        auto read = queue_from_json(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_NE(read.error().message.find(c.error_part), std::string::npos) << read.error().to_string();
    }
    // An unknown field is skipped together with its nested array and object, and the known fields
    // keep their values.
    auto extra = queue_from_json(with("\"attempts\":2", "\"attempts\":2,\"colour\":[1,{\"a\":null}]"));
    ASSERT_TRUE(extra) << extra.error().to_string();
    EXPECT_EQ(extra->items[0].attempts, 2u);
}

}  // namespace
}  // namespace kavelon_delivery
