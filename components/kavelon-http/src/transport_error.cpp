#include <kavelon_http/transport_error.hpp>

namespace kavelon_http {

std::string TransportError::debug_string() const { return fmt::format("TransportError {{ message: {:?} }}", message); }

}  // namespace kavelon_http
