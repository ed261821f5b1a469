#pragma once
// The desktop's delivery host: LAN sessions over the delivery server and
// the internet runs, on a runtime of its own built on first use. The UI
// thread only polls shared state; the slow work runs on the runtime.
//
// Locks, always in this order: the state mutex, then a prepared session's
// mutex (then the session's own locks), or the state mutex, then an
// internet progress or typed-code mutex. Background tasks never take the
// state mutex.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/ip/address_v4.hpp>

#include "delivery/staging.hpp"
#include "kavelon_app/backends/delivery_backend.hpp"
#include "kavelon_delivery/model.hpp"
#include "kavelon_delivery/runtime.hpp"
#include "kavelon_delivery/session.hpp"

namespace kavelon_desktop::delivery {

// The address other devices on the network reach this one at: the local
// end of a UDP socket "connected" to a documentation address, which sends
// nothing. None for a loopback or unspecified answer, or any failure.
[[nodiscard]] std::optional<boost::asio::ip::address_v4> primary_lan_ipv4();

using LanAddress = std::function<std::optional<boost::asio::ip::address_v4>()>;

// What the internet run shares with the backend.
struct SharedInternetProgress {
    std::mutex mutex;
    kavelon_app::InternetProgress value;
};
struct TypedCode {
    std::mutex mutex;
    std::optional<std::string> value;
};
struct InternetHandles {
    std::shared_ptr<SharedInternetProgress> progress;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<TypedCode> typed_code;
};

// Starts a send or receive on the runtime without waiting for it; the run
// publishes through the handles and ends once `cancel` is set. A send gets
// its staging folder; a receive none.
using InternetRun = std::function<void(kavelon_delivery::Runtime& runtime, kavelon_app::InternetRequest request,
                                       InternetHandles handles, std::shared_ptr<StagingFolder> staging)>;
struct InternetRuns {
    InternetRun send;
    InternetRun receive;
};

struct DeliveryOptions {
    LanAddress lan_address = primary_lan_ipv4;
    kavelon_delivery::TransferLimits limits;  // 4 downloads, 64 requests, 1800 s, 60 s idle
    InternetRuns internet;
};

inline constexpr std::string_view NO_FRAMES = "no frames selected";
inline constexpr std::string_view NO_TRANSFER = "no active transfer";
inline constexpr std::string_view NO_INTERNET_TRANSFER = "no internet transfer is running";
inline constexpr std::string_view NEED_INVITE = "an invite code is required";
inline constexpr std::string_view NEED_FOLDER = "no receive folder selected";
inline constexpr std::string_view NEED_TOKEN = "an access token is required";
// Until the internet runs are attached.
inline constexpr std::string_view NO_INTERNET = "internet transfer is not available";

class DesktopDelivery final : public kavelon_app::DeliveryBackend {
public:
    explicit DesktopDelivery(std::shared_ptr<kavelon_delivery::DeliveryQueueStore> store,
                             DeliveryOptions options = {});
    // Ends what runs (recording a published session), then stops the runtime.
    ~DesktopDelivery() override;
    DesktopDelivery(const DesktopDelivery&) = delete;
    DesktopDelivery& operator=(const DesktopDelivery&) = delete;

    std::expected<void, std::string> start(const std::vector<kavelon_app::DeliveryFile>& files) const override;
    std::expected<kavelon_app::DeliveryProgress, std::string> progress() const override;
    void stop() const override;
    std::expected<void, std::string> start_internet(const kavelon_app::InternetRequest& request) const override;
    std::optional<kavelon_app::InternetProgress> internet_progress() const override;
    std::expected<void, std::string> confirm_internet(const std::string& code) const override;
    void stop_internet() const override;

    // The history store, for the start-up line; locks like any operation.
    void with_store(const std::function<void(kavelon_delivery::DeliveryQueueStore&)>& use) const;

    struct Prepared;
    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace kavelon_desktop::delivery
