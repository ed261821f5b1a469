/*
 * Checks which sign-in events end a flow and how the two halves returned by AuthSession::create
 * talk to each other. Events travel from worker to session, while submitted codes and the cancel
 * flag travel the other way. Several tests destroy one end on purpose, because closing is how the
 * other half learns that its partner is gone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kavelon_domain/auth_event.hpp"

namespace kavelon_domain {
namespace {

using namespace std::chrono_literals;

TEST(AuthEvent, FinalVariants) {
    EXPECT_FALSE((AuthEvent{AuthEvent::Codes{"C", "https://x", 300}}.is_final()));
    EXPECT_FALSE(AuthEvent{AuthEvent::AwaitingCode{"https://x"}}.is_final());
    EXPECT_TRUE(AuthEvent{AuthEvent::Authorized{}}.is_final());
    EXPECT_TRUE(AuthEvent{AuthEvent::SignedOut{}}.is_final());
    EXPECT_TRUE(AuthEvent{AuthEvent::Failed{i18n::Message::verbatim("boom")}}.is_final());
    EXPECT_TRUE(AuthEvent{AuthEvent::Cancelled{}}.is_final());
}

TEST(AuthSession, EventsArriveInOrderThenClose) {
    auto [session, worker] = AuthSession::create(false);
    AuthEvent ev;
    // An open channel with nothing queued reports Empty, which is distinct from the Closed
    // expected at the end.
    EXPECT_EQ(session.try_next(ev), RecvStatus::Empty);
    ASSERT_TRUE(worker.events.send(AuthEvent{AuthEvent::Codes{"ABCD", "https://v", 600}}).has_value());
    ASSERT_TRUE(worker.events.send(AuthEvent{AuthEvent::Authorized{}}).has_value());
    { auto drop = std::move(worker.events); }
    // The sender is already destroyed here, yet both queued events must be delivered before Closed
    // appears.
    ASSERT_EQ(session.try_next(ev), RecvStatus::Item);
    EXPECT_EQ(ev, (AuthEvent{AuthEvent::Codes{"ABCD", "https://v", 600}}));
    ASSERT_EQ(session.try_next(ev), RecvStatus::Item);
    EXPECT_TRUE(ev.is_final());
    EXPECT_EQ(session.try_next(ev), RecvStatus::Closed);
}

TEST(AuthSession, CancelReachesWorkerWhichEndsWithCancelled) {
    auto [session, worker] = AuthSession::create(false);
    // Moving the worker in makes the thread own the sender, so it is gone once join returns and
    // the last try_next can report Closed.
    std::thread t([w = std::move(worker)]() mutable {
        (void)w.events.send(AuthEvent{AuthEvent::Codes{"C", "u", 60}});
        while (!w.cancel->load()) std::this_thread::sleep_for(10ms);
        (void)w.events.send(AuthEvent{AuthEvent::Cancelled{}});
    });
    // This only raises a flag; the worker has to poll it and send Cancelled itself.
    session.cancel();
    EXPECT_TRUE(session.cancel_requested());
    t.join();
    AuthEvent ev;
    ASSERT_EQ(session.try_next(ev), RecvStatus::Item);
    ASSERT_EQ(session.try_next(ev), RecvStatus::Item);
    EXPECT_EQ(ev, AuthEvent{AuthEvent::Cancelled{}});
    EXPECT_EQ(session.try_next(ev), RecvStatus::Closed);
}

TEST(AuthSession, SubmitCodeTrimsAndSkipsEmpty) {
    auto [session, worker] = AuthSession::create(true);
    ASSERT_TRUE(worker.code.has_value());
    EXPECT_EQ(session.submit_code("  1234567 \n"), (std::expected<bool, std::string>(true)));
    // Whitespace alone is no error: the result is false and nothing is queued, as the Empty below
    // confirms.
    EXPECT_EQ(session.submit_code(" \t "), (std::expected<bool, std::string>(false)));
    std::string code;
    ASSERT_EQ(worker.code->recv_for(code, 100ms), RecvStatus::Item);
    EXPECT_EQ(code, "1234567");
    EXPECT_EQ(worker.code->try_recv(code), RecvStatus::Empty);
}

TEST(AuthSession, SubmitCodeFailsWithoutListener) {
    auto [plain, plain_worker] = AuthSession::create(false);
    // The error value hands back the trimmed code, so " 42 " returns as "42".
    EXPECT_EQ(plain.submit_code(" 42 "), (std::expected<bool, std::string>(std::unexpected("42"))));

    auto [session, worker] = AuthSession::create(true);
    worker.code.reset();  // the worker stopped waiting for a code
    EXPECT_EQ(session.submit_code("42"), (std::expected<bool, std::string>(std::unexpected("42"))));
}

TEST(AuthSession, DroppingSessionClosesWorkerEndsWithoutCancelling) {
    auto [session, worker] = AuthSession::create(true);
    {
        auto gone = std::move(session);
    }
    EXPECT_FALSE(worker.events.send(AuthEvent{AuthEvent::Authorized{}}).has_value());
    std::string code;
    EXPECT_EQ(worker.code->recv_for(code, 1ms), RecvStatus::Closed);
    // Losing the session does not count as a cancel, so the worker notices it through the failed
    // send and the Closed receive.
    EXPECT_FALSE(worker.cancel->load());
}

}  // namespace
}  // namespace kavelon_domain
