/*
 * Keeps secrets in the desktop keyring through libsecret, each found by its service and account
 * attributes. get, set and remove follow one path: take the shared connection, build the
 * attributes, make a blocking call, then turn a GError into text. The fixed texts and prefixes
 * returned as errors are what cause_of() in the token store compares against to choose the user's
 * message, so both sides must use the same constants.
 */
#include <mutex>

#include <fmt/format.h>
#include <libsecret/secret.h>

#include "kavelon_auth/store.hpp"

namespace kavelon_auth {
namespace {

const SecretSchema* schema() {
    // Static, since callers get a pointer to it; the entry with the null name ends the attribute
    // list.
    static const SecretSchema SCHEMA = {
        "org.kavelon.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &SCHEMA;
}

// The process's one connection to the Secret Service; null when it could
// not be made, which is never retried.
SecretService* service_connection() {
    static std::once_flag once;
    static SecretService* service = nullptr;
    // Threads that arrive during the first attempt wait for its result. The error's text is
    // dropped, as a null service is all the callers test.
    std::call_once(once, [] {
        GError* error = nullptr;
        service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (error != nullptr) g_error_free(error);
    });
    return service;
}

// Unreachable or refused stores are told apart from other failures; the
// text after the colon is the service's own description of the fault.
std::string fault_text(GError* error) {
    // Any error in the D-Bus domain, a refused or cancelled call and a locked keyring count as no
    // access; cause_of() looks at the prefix chosen here, not at the text after it.
    const bool access = error->domain == G_DBUS_ERROR ||
                        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR) ||
                        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED) ||
                        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                        g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
    std::string text(access ? NO_ACCESS_PREFIX : PLATFORM_FAILURE_PREFIX);
    if (error->message != nullptr) text += error->message;
    // Takes ownership of the error: it is freed once its message is copied, and callers must not
    // touch it again.
    g_error_free(error);
    return text;
}

// Owns the attribute table for one call; copying is deleted because two owners would unref the
// same table twice.
struct Attributes {
    GHashTable* table;
    Attributes(const std::string& service, std::string_view account)
        : table(secret_attributes_build(schema(), "service", service.c_str(), "account",
                                        std::string(account).c_str(), nullptr)) {}
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

}  // namespace

std::expected<std::optional<std::string>, std::string> OsSecretBackend::get(std::string_view account) {
    SecretService* service = service_connection();
    if (service == nullptr) return std::unexpected(std::string(NO_DEFAULT_STORE_TEXT));
    const Attributes attributes(service_, account);
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(service, schema(), attributes.table, nullptr, &error);
    if (error != nullptr) return std::unexpected(fault_text(error));
    if (value == nullptr) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> text;
    // The bytes belong to value, so they are copied out before the unref. Validation also rejects
    // an embedded NUL, since the length is given.
    if (g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) text.emplace(bytes, length);
    secret_value_unref(value);
    if (!text) return std::unexpected(std::string(NOT_UTF8_TEXT));
    return text;
}

std::expected<void, std::string> OsSecretBackend::set(std::string_view account, std::string_view secret) {
    SecretService* service = service_connection();
    if (service == nullptr) return std::unexpected(std::string(NO_DEFAULT_STORE_TEXT));
    const Attributes attributes(service_, account);
    const std::string label = fmt::format("{}: {}", service_, account);
    // The explicit size matters: a string_view need not end in a NUL.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    // An item already stored with the same attributes is updated, so an account keeps one secret.
    secret_service_store_sync(service, schema(), attributes.table, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                              nullptr, &error);
    secret_value_unref(value);
    if (error != nullptr) return std::unexpected(fault_text(error));
    return {};
}

std::expected<void, std::string> OsSecretBackend::remove(std::string_view account) {
    SecretService* service = service_connection();
    if (service == nullptr) return std::unexpected(std::string(NO_DEFAULT_STORE_TEXT));
    const Attributes attributes(service_, account);
    GError* error = nullptr;
    // False without an error means there was nothing to remove.
    secret_service_clear_sync(service, schema(), attributes.table, nullptr, &error);
    if (error != nullptr) return std::unexpected(fault_text(error));
    return {};
}

}  // namespace kavelon_auth
