#include "kavelon_auth/error.hpp"

#include <ostream>

namespace kavelon_auth {

std::string AuthError::display_text() const {
    switch (kind) {
        case Kind::Network: return "сеть недоступна: " + detail;
        case Kind::InvalidClient: return "приложение не найдено, заблокировано или неверный секрет" + detail;
        case Kind::BadRequest: return "неверный запрос OAuth: " + detail;
        case Kind::AccessDenied: return "доступ отклонён пользователем";
        case Kind::Expired: return "код подтверждения истёк, начните заново";
        case Kind::BadResponse: return "некорректный ответ OAuth: " + detail;
        case Kind::Other: break;
    }
    return "ошибка OAuth: " + detail;
}

std::ostream& operator<<(std::ostream& os, const AuthError& error) { return os << error.display_text(); }

std::string LoginError::display_text() const {
    if (const auto* auth = std::get_if<AuthError>(&value)) return auth->display_text();
    if (const auto* storage = std::get_if<Storage>(&value)) return storage->text;
    return "авторизация отменена пользователем";
}

std::ostream& operator<<(std::ostream& os, const LoginError& error) { return os << error.display_text(); }

}  // namespace kavelon_auth
