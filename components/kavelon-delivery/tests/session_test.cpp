/*
 * Exercises TransferSession from start to revocation: planning ranges, opening objects,
 * acknowledging, cancelling, counting whole sends and reporting. A test builds a Fixture, whose
 * session, reader and hand-moved clock belong together, calls the session, and then reads an
 * item's status and attempts back through the locked queue. Where a test needs an item in some
 * status, it writes that status into the queue instead of walking the session there. Expiry is
 * reached by advancing the clock, so no test waits for it. The threaded tests share one session
 * and join their threads before the fixture goes away.
 */
#include "kavelon_delivery/session.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "lan_support.hpp"

namespace kavelon_delivery {
namespace {

using testing::FixedClock;
using testing::RangeReader;
using testing::entry;
using Kind = DeliveryError::Kind;
using St = DeliveryStatus;

// Start time of the sessions; created_at and the tail of session_key are compared with it.
constexpr std::uint64_t kNow = 1'700'000'000;

// Member order matters: the session's initialiser calls start(), which uses clock and reader, so
// both must be declared, and therefore built, before session.
struct Fixture {
    FixedClock clock{kNow};
    std::shared_ptr<RangeReader> reader = std::make_shared<RangeReader>(16);
    TransferSession session;

    // The default pair is an ordinary object of 100 bytes and an empty one, so totals come to two
    // items and 100 bytes.
    explicit Fixture(std::vector<ManifestEntry> entries = {entry("a", "a.jpg", 100), entry("z", "z.jpg", 0)})
        : session(start(entries)) {}

    // Gives the reader as many 'x' bytes as the manifest promises for an entry, so plans made from
    // the manifest match what the reader can serve.
    TransferSession start(const std::vector<ManifestEntry>& entries) {
        for (const auto& e : entries) reader->put(e.id.str(), std::string(e.size, 'x'));
        return TransferSession::start(clock, std::make_shared<Manifest>(*Manifest::create(1, entries)), reader,
                                      TransferLimits{});
    }
    // The temporary from queue_lock lives to the end of the return expression, and the status is
    // copied out before it goes. The id must be in the queue, since the result of get is
    // dereferenced.
    St status(const std::string& id) { return session.queue_lock()->get(id)->status; }
    std::uint32_t attempts(const std::string& id) { return session.queue_lock()->get(id)->attempts; }
    // Bypasses the session's own transitions, so attempts stays as it was: an item forced to
    // Transferring still shows 0. An id that is not queued changes nothing.
    void set_status(const std::string& id, St s) {
        auto q = session.queue_lock();
        for (auto& item : q->items) {
            if (item.id.str() == id) item.status = s;
        }
    }
    // A failed ASSERT here leaves this helper but not the calling test, which goes on with an
    // unpaired session.
    void pair() { ASSERT_TRUE(session.pair(session.pairing_token(), "phone", clock)); }
};

// Items are Ready right after start, before any pairing or open, and have no attempts counted.
TEST(TransferSession, StartMakesEveryItemReadyForTheLan) {
    Fixture f;
    auto q = f.session.queue_lock();
    ASSERT_EQ(q->items.size(), 2u);
    for (const auto& item : q->items) {
        EXPECT_EQ(item.status, St::Ready);
        EXPECT_EQ(item.transport, DeliveryTransport::DirectLan);
        EXPECT_EQ(item.ttl_seconds, 1800u);
        EXPECT_EQ(item.created_at, static_cast<std::int64_t>(kNow));
        EXPECT_EQ(item.attempts, 0u);
    }
}

// A range's end is exclusive: {10, 20} is ten bytes, and {0, 100} is the whole of "a".
TEST(TransferSession, PlansRangesAgainstTheEntrySize) {
    Fixture f;
    EXPECT_EQ(*f.session.plan_range("a", std::nullopt), (RangePlan{0, 100, 100}));
    // With no range asked for, an empty object gives a valid plan of zero bytes; an explicit empty
    // range, as {20, 20} below, is refused.
    EXPECT_EQ(*f.session.plan_range("z", std::nullopt), (RangePlan{0, 0, 0}));
    EXPECT_EQ(*f.session.plan_range("a", ByteRange{10, 20}), (RangePlan{10, 20, 100}));
    EXPECT_EQ(f.session.plan_range("a", ByteRange{20, 20}).error().kind(), Kind::RangeNotSatisfiable);
    // The end 101 is one past what a 100-byte object allows, and the error carries the real length
    // for the reply.
    EXPECT_EQ(f.session.plan_range("a", ByteRange{0, 101}).error().length(), 100u);
    EXPECT_EQ(f.session.plan_range("nope", std::nullopt).error().kind(), Kind::UnknownObject);
}

// Both entries have the id "a"; a lookup must give the later one, so name and size come from the
// same entry.
TEST(TransferSession, LaterDuplicateIdentifiersReplaceEarlierOnes) {
    Fixture f({entry("a", "first.jpg", 10), entry("a", "second.jpg", 20)});
    EXPECT_EQ(f.session.find("a")->name, "second.jpg");
}

// Reads until the stream ends or yields an error. An error is not reported, so it shows up as text
// shorter than the caller expected.
std::string drain(ByteStream& s) {
    std::string out;
    while (auto item = s.next()) {
        if (!*item) break;
        out.append(item->value().begin(), item->value().end());
    }
    return out;
}

TEST(TransferSession, OpenRangeMovesAReadyItemOnceAndServesTheSpan) {
    Fixture f;
    // The span 45 to 55 straddles the change of letter at 50, giving five of each; a start or end
    // off by one would change the counts.
    f.reader->put("a", std::string(50, 'a') + std::string(50, 'b'));
    auto first = f.session.open_range("a", ByteRange{45, 55}, f.clock);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->plan, (RangePlan{45, 55, 100}));
    EXPECT_EQ(drain(*first->stream), "aaaaabbbbb");
    // This open finds the item already Transferring, so it serves the bytes without counting
    // another attempt.
    auto second = f.session.open_range("a", std::nullopt, f.clock);
    ASSERT_TRUE(second);
    EXPECT_EQ(f.status("a"), St::Transferring);
    EXPECT_EQ(f.attempts("a"), 1u);
}

TEST(TransferSession, ParallelOpensOfAReadyItemCountOneAttempt) {
    Fixture f;
    // With the reader stalling for 50 ms, the two opens are likely to overlap, which is when both
    // could see the item as Ready.
    f.reader->set_behaviour("a", RangeReader::Behaviour::stalling(std::chrono::milliseconds(50)));
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 2; ++i) {
        // has_value gives a bool, added atomically as 0 or 1. Both opens must succeed although one
        // of them alone moves the item.
        threads.emplace_back([&] { ok += f.session.open_range("a", std::nullopt, f.clock).has_value(); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 2);
    EXPECT_EQ(f.attempts("a"), 1u);
    EXPECT_EQ(f.status("a"), St::Transferring);
}

TEST(TransferSession, FailedOpenRollsBackOnlyItsOwnMove) {
    Fixture f;
    // The item is moved to Transferring before the reader is asked, so a failing reader makes the
    // session put it back to Ready. The attempt stays counted.
    f.reader->set_behaviour("a", RangeReader::Behaviour::failing(DeliveryError::io(IoError::from_errno(EIO))));
    auto r = f.session.open_range("a", std::nullopt, f.clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Kind::Io);
    EXPECT_EQ(f.status("a"), St::Ready);
    EXPECT_EQ(f.attempts("a"), 1u);

    // Stands for an item that another request has already moved. A failed open must leave it
    // alone, because going back to Ready would undo that other request's move.
    f.set_status("a", St::Transferring);
    ASSERT_FALSE(f.session.open_range("a", std::nullopt, f.clock));
    EXPECT_EQ(f.status("a"), St::Transferring);
}

// Finished items cannot be opened, and the refusal is the same UnknownObject as for an id that was
// never there. A head request still gets its plan.
TEST(TransferSession, OpenRangeRefusesFinishedItemsWhileHeadStillPlans) {
    for (const St s : {St::Delivered, St::Cancelled, St::Expired}) {
        Fixture f;
        f.set_status("a", s);
        EXPECT_EQ(f.session.open_range("a", std::nullopt, f.clock).error().kind(), Kind::UnknownObject);
        // Zero opens shows that the status is checked before the reader is touched.
        EXPECT_EQ(f.reader->opens(), 0);
        EXPECT_EQ(*f.session.head_range("a", ByteRange{0, 10}, f.clock), (RangePlan{0, 10, 100}));
    }
}

TEST(TransferSession, NothingOpensOnceTheSessionEnded) {
    Fixture f;
    // The lifetime is 1800 seconds and its last moment is excluded: at exactly 1800 elapsed
    // seconds the session has expired.
    f.clock.advance(1800);
    EXPECT_EQ(f.session.open_range("a", std::nullopt, f.clock).error().kind(), Kind::SessionExpired);
    EXPECT_EQ(f.session.head_range("a", std::nullopt, f.clock).error().kind(), Kind::SessionExpired);
    // The clock is still past the lifetime here, so the changed error shows that revocation is
    // tested before expiry.
    f.session.revoke();
    EXPECT_EQ(f.session.open_range("a", std::nullopt, f.clock).error().kind(), Kind::SessionRevoked);
    EXPECT_EQ(f.reader->opens(), 0);
    EXPECT_EQ(f.status("a"), St::Ready);
}

// A repeated or late call on a finished item succeeds and changes nothing, so a device may retry.
// Ack needs a started transfer, hence the conflict from Ready; Failed refuses both calls.
TEST(TransferSession, AckAndCancelInEveryStatus) {
    struct Case {
        St from;
        bool ack_ok;
        St after_ack;
        bool cancel_ok;
        St after_cancel;
    };
    const Case cases[] = {
        {St::Pending, false, St::Pending, true, St::Cancelled},
        {St::Preparing, false, St::Preparing, true, St::Cancelled},
        {St::Ready, false, St::Ready, true, St::Cancelled},
        {St::Transferring, true, St::Delivered, true, St::Cancelled},
        {St::Delivered, true, St::Delivered, true, St::Delivered},
        {St::Failed, false, St::Failed, false, St::Failed},
        {St::Cancelled, true, St::Cancelled, true, St::Cancelled},
        {St::Expired, true, St::Expired, true, St::Expired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(stored_name(c.from)));
        for (const bool ack : {true, false}) {
            // A new fixture for each call keeps the result of ack from becoming the starting
            // status of cancel.
            Fixture f;
            f.set_status("a", c.from);
            auto r = ack ? f.session.ack("a") : f.session.cancel("a");
            EXPECT_EQ(r.has_value(), ack ? c.ack_ok : c.cancel_ok);
            if (!r) {
                // The conflict names the status the item is in and the one that was asked for, in
                // that order.
                EXPECT_EQ(r.error(), DeliveryError::state_conflict(std::string(message_name(c.from)),
                                                                   ack ? "Delivered" : "Cancelled"));
            }
            EXPECT_EQ(f.status("a"), ack ? c.after_ack : c.after_cancel);
        }
    }
    Fixture f;
    EXPECT_EQ(f.session.ack("nope").error().kind(), Kind::UnknownObject);
    EXPECT_EQ(f.session.cancel("nope").error().kind(), Kind::UnknownObject);
}

// Until count_whole_sends is called, a whole send leaves the item as it was. After it, Ready
// becomes Delivered with one attempt, while Transferring becomes Delivered with none added, since
// opening had its own count; it reads 0 here because set_status skipped the open.
TEST(TransferSession, WholeSendsCountOnlyForADeviceThatNeverAcknowledges) {
    struct Case {
        St from;
        St counted;
        std::uint32_t attempts;
    };
    const Case cases[] = {
        {St::Ready, St::Delivered, 1},         {St::Transferring, St::Delivered, 0},
        {St::Delivered, St::Delivered, 0},     {St::Cancelled, St::Cancelled, 0},
        {St::Expired, St::Expired, 0},         {St::Failed, St::Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(stored_name(c.from)));
        for (const bool counting : {false, true}) {
            Fixture f;
            f.set_status("a", c.from);
            if (counting) f.session.count_whole_sends();
            f.session.sent_whole("a");
            EXPECT_EQ(f.status("a"), counting ? c.counted : c.from);
            EXPECT_EQ(f.attempts("a"), counting ? c.attempts : 0u);
        }
    }
    Fixture f;
    // Counting is still off, so this call must leave "a" Ready.
    f.session.sent_all_whole();
    EXPECT_EQ(f.status("a"), St::Ready);
    f.session.count_whole_sends();
    f.set_status("z", St::Cancelled);
    // An unknown id is ignored: the call reports nothing and the items keep their statuses.
    f.session.sent_whole("nope");
    f.session.sent_all_whole();
    EXPECT_EQ(f.status("a"), St::Delivered);
    EXPECT_EQ(f.status("z"), St::Cancelled);
}

// With counting on, a send marks the item Delivered without the device's word, so a repeated
// request must still be served. Without it, Delivered is final.
TEST(TransferSession, ADeliveredObjectOpensAgainOnlyWhereWholeSendsCount) {
    for (const bool counting : {false, true}) {
        Fixture f;
        if (counting) f.session.count_whole_sends();
        f.set_status("a", St::Delivered);
        f.set_status("z", St::Cancelled);
        auto again = f.session.open_range("a", std::nullopt, f.clock);
        EXPECT_EQ(again.has_value(), counting);
        if (again) {
            EXPECT_EQ(drain(*again->stream), std::string(100, 'x'));
        }
        // Serving the object again does not take it back to Transferring. Cancelled stays closed
        // in both modes.
        EXPECT_EQ(f.status("a"), St::Delivered);
        EXPECT_EQ(f.session.open_range("z", std::nullopt, f.clock).error().kind(), Kind::UnknownObject);
    }
}

TEST(TransferSession, ViewAndSnapshotThroughEveryStatus) {
    Fixture f;
    // View and snapshot must agree on the status at the same clock reading.
    auto expect = [&](SessionStatusView s) {
        EXPECT_EQ(f.session.view(f.clock).status, s);
        EXPECT_EQ(f.session.snapshot(f.clock).status, s);
    };
    expect(SessionStatusView::AwaitingPairing);
    auto v = f.session.view(f.clock);
    EXPECT_EQ(v.device, std::nullopt);
    EXPECT_EQ(v.total, 2u);
    EXPECT_EQ(v.total_bytes, 100u);
    EXPECT_EQ(v.remaining_seconds, 1800u);
    f.pair();
    expect(SessionStatusView::Paired);
    // The empty object needs an open and an ack as well: ack from Ready is a conflict, and
    // Completed waits for both items.
    for (const char* id : {"a", "z"}) {
        ASSERT_TRUE(f.session.open_range(id, std::nullopt, f.clock));
        ASSERT_TRUE(f.session.ack(id));
    }
    expect(SessionStatusView::Completed);
    v = f.session.view(f.clock);
    EXPECT_EQ(v.delivered, 2u);
    EXPECT_EQ(v.delivered_bytes, 100u);
    EXPECT_EQ(v.to_json(), "{\"fingerprint\":\"" + f.session.fingerprint() +
                               "\",\"status\":\"completed\",\"device\":\"phone\",\"total\":2,\"delivered\":2,"
                               "\"total_bytes\":100,\"delivered_bytes\":100,\"remaining_seconds\":1800}");
    // Expired outranks Completed, although both items stay delivered, and Revoked below outranks
    // Expired.
    f.clock.advance(1800);
    expect(SessionStatusView::Expired);
    EXPECT_EQ(f.session.view(f.clock).remaining_seconds, 0u);
    f.session.revoke();
    expect(SessionStatusView::Revoked);

    const auto snap = f.session.snapshot(f.clock);
    EXPECT_EQ(snap.session_key, snap.fingerprint + "-" + std::to_string(kNow));
    // One hyphen joins the fingerprint to the start time, so the fingerprint itself must hold
    // exactly one.
    EXPECT_EQ(std::count(snap.session_key.begin(), snap.session_key.end(), '-'), 2);
    EXPECT_EQ(snap.ttl_seconds, 1800u);
    EXPECT_EQ(f.session.elapsed(f.clock), 1800u);
}

// With no items, "all are delivered" would hold trivially; the status must stay Paired instead.
TEST(TransferSession, AnEmptyQueueIsNeverCompleted) {
    Fixture f;
    f.pair();
    f.session.queue_lock()->items.clear();
    EXPECT_EQ(f.session.view(f.clock).status, SessionStatusView::Paired);
}

TEST(TransferSession, ConcurrentUseEndsWithoutADeadlock) {
    std::vector<ManifestEntry> entries;
    for (int i = 0; i < 8; ++i) entries.push_back(entry("e" + std::to_string(i), "f.jpg", 64));
    Fixture f(entries);
    f.pair();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Threads meet on the same items at different steps: thread 1 opens e2 and e6,
                // which thread 0 acknowledges.
                const std::string id = "e" + std::to_string((t + i) % 8);
                switch (i % 4) {
                    case 0: (void)f.session.view(f.clock); break;
                    case 1: if (auto r = f.session.open_range(id, std::nullopt, f.clock)) drain(*r->stream); break;
                    // Results are dropped on purpose: an ack may come before its open, and opens
                    // fail once the session is revoked.
                    case 2: (void)f.session.ack(id); break;
                    default: (void)f.session.snapshot(f.clock); break;
                }
            }
        });
    }
    threads.emplace_back([&] {
        // The short sleep lets the workers start, so that revocation tends to land among their
        // calls.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        f.session.revoke();
    });
    // A deadlock would show as a join that never returns. The final status is Revoked whichever
    // thread finishes last.
    for (auto& t : threads) t.join();
    EXPECT_EQ(f.session.view(f.clock).status, SessionStatusView::Revoked);
}

}  // namespace
}  // namespace kavelon_delivery
