#pragma once
// A throw-away certificate for one TLS listener, made in memory.

#include <openssl/ssl.h>

#include <string>

namespace kavelon_http_testing {

void use_self_signed_certificate(SSL_CTX* context, const std::string& common_name);

}  // namespace kavelon_http_testing
