#include "kavelon_desktop/delivery/internet.hpp"

#include <algorithm>

namespace kavelon_desktop::internet {

using kavelon_delivery::DriverError;
using kavelon_delivery::SignalingClientError;

std::string describe(const DriverError& error) {
    switch (error.kind) {
        case DriverError::Kind::SignalingClient:
            switch (std::get<SignalingClientError>(error.cause).kind) {
                case SignalingClientError::Kind::Unreachable: return "сервис сигналинга недоступен: проверьте адрес и сеть";
                case SignalingClientError::Kind::Unauthorized: return "сервис отклонил токен: проверьте токен доступа";
                case SignalingClientError::Kind::UnknownSession: return "сессия сигналинга истекла: начните передачу заново";
                case SignalingClientError::Kind::MailboxFull: return "сервис перегружен: попробуйте позже";
                default: return "сервис сигналинга отказал";
            }
        case DriverError::Kind::Signaling: return "рукопожатие отклонено: начните передачу заново";
        case DriverError::Kind::Transport: return "прямой канал оборвался";
        case DriverError::Kind::Relay: return "ретранслятор настроен неверно";
        case DriverError::Kind::Delivery: return "кадр не прошёл проверку подлинности";
        case DriverError::Kind::NotOpen: return "прямой канал не открыт";
        case DriverError::Kind::PeerKeyUnknown: return "второе устройство ещё не ответило";
        case DriverError::Kind::CodeMismatch: return "код не совпал";
    }
    return "прямой канал оборвался";
}

std::string not_connected(const kavelon_delivery::DriverStatus& status) {
    using kavelon_delivery::Diagnosis;
    switch (status.diagnosis.value_or(Diagnosis::DirectPlausible)) {
        case Diagnosis::BehindCarrierGradeNat:
            return "провайдер использует CGNAT: без VPN или ретранслятора прямое соединение невозможно";
        case Diagnosis::RelayOnly: return "прямого пути нет, доступен только ретранслятор";
        case Diagnosis::NoCandidates: return "сеть не дала ни одного кандидата ICE: проверьте подключение";
        case Diagnosis::DirectPlausible: break;
    }
    return "второе устройство не подключилось";
}

std::size_t chunk_bytes(const kavelon_delivery::PeerConnection* peer) {
    const std::size_t limit = peer ? peer->max_message_size() : 0;
    if (limit == 0) return 65512;
    return std::clamp<std::size_t>(limit > 24 ? limit - 24 : 1, 1, 65536);
}

}  // namespace kavelon_desktop::internet
