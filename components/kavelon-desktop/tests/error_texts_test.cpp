// Every failure the user reads from the Disk, the sign-in, public links,
// delivery (the LAN server and the internet runs), the site and the local
// catalogue, kind by kind: the English text holds no Russian
// letter and the Russian one is no English text left as it was. The kinds
// are walked by their numbers up to the first that has no text, so a kind
// added later fails here until both languages have it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "kavelon_auth/error.hpp"
#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/p2p/file_transfer.hpp"
#include "kavelon_desktop/delivery/internet.hpp"
#include "kavelon_domain/oauth_token.hpp"
#include "kavelon_domain/photo_repository.hpp"
#include "kavelon_domain/share_link.hpp"
#include "kavelon_http/transport_error.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_site_client/error.hpp"
#include "kavelon_storage/storage_error.hpp"

namespace {

using i18n::Lang;
using i18n::ScopedLang;

// Looks for UTF-8 lead bytes: "о" is D0 BE, so D0 is enough. Continuation bytes lie between 80 and
// BF and cannot be taken for a lead. Writing the bound as i + 1 keeps an empty text from wrapping
// around.
bool has_cyrillic(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0xD0 || lead == 0xD1) return true;  // U+0400 to U+047F
    }
    return false;
}

// Takes a function and not a finished string, because the text must be built while the language is
// set. Anything the caller translates beforehand would be the same in both runs.
void expect_both_languages(const std::string& what, const std::function<std::string()>& text) {
    std::string ru, en;
    {
        // The language holds until the end of this block, so each text is built entirely under its
        // own setting.
        const ScopedLang in(Lang::Ru);
        ru = text();
    }
    {
        const ScopedLang in(Lang::En);
        en = text();
    }
    EXPECT_FALSE(has_cyrillic(en)) << what << ": " << en;
    EXPECT_TRUE(has_cyrillic(ru)) << what << ": " << ru;
}

// Kinds 0, 1, … until one has no text; `at_least` guards the walk itself.
template <class Kind>
void walk_kinds(const std::string& type, unsigned at_least, const std::function<std::string(Kind)>& text) {
    unsigned kinds = 0;
    // The walk needs kinds numbered from 0 without gaps: an empty text in the middle ends it, and
    // the kinds after that go unchecked. The limit of 256 stops a type that has a text for every
    // number.
    for (unsigned v = 0; v < 256; ++v) {
        const auto kind = static_cast<Kind>(v);
        if (text(kind).empty()) break;
        expect_both_languages(type + " kind " + std::to_string(v), [&] { return text(kind); });
        ++kinds;
    }
    // Without this, a type whose kind 0 gave an empty text would pass with nothing checked.
    EXPECT_GE(kinds, at_least) << type;
}

TEST(ErrorTexts, EveryDiskErrorKind) {
    using kavelon_domain::RepositoryError;
    using Kind = kavelon_domain::RepositoryErrorKind;
    // The detail "x" is a Latin letter on purpose: it cannot trip the check of the English text,
    // nor satisfy that of the Russian one.
    walk_kinds<Kind>("RepositoryError", 7, [](Kind kind) { return RepositoryError{kind, 500, "x"}.message(); });
}

TEST(ErrorTexts, EverySignInErrorKind) {
    using kavelon_auth::AuthError;
    using kavelon_auth::LoginError;
    using kavelon_domain::TokenStoreError;
    walk_kinds<AuthError::Kind>("AuthError", 7, [](AuthError::Kind kind) { return AuthError{kind, i18n::Message::verbatim("x")}.display_text(); });
    walk_kinds<TokenStoreError::Kind>("TokenStoreError", 3,
                                      [](TokenStoreError::Kind kind) { return TokenStoreError{kind, i18n::Message::verbatim("x")}.display_text(); });
    // A new way for the sign-in to fail must be added here.
    static_assert(std::variant_size_v<decltype(LoginError::value)> == 3);
    // LoginError holds a variant and has no numbered kinds to walk, so these two cases are written
    // out. The inner storage message is built inside the lambda and so follows the language too.
    expect_both_languages("LoginError::Storage", [] {
        return LoginError::storage(TokenStoreError::read("x").message()).display_text();
    });
    expect_both_languages("LoginError::Cancelled", [] { return LoginError::cancelled().display_text(); });
}

TEST(ErrorTexts, EveryLinkRefusalKind) {
    using kavelon_domain::ShareLinkError;
    using Kind = kavelon_domain::ShareLinkErrorKind;
    walk_kinds<Kind>("ShareLinkError", 5,
                     [](Kind kind) { return kavelon_domain::share::display_text(ShareLinkError{kind, "x"}); });
}

TEST(ErrorTexts, EveryDeliveryErrorKind) {
    using kavelon_delivery::DeliveryError;
    walk_kinds<DeliveryError::Kind>("DeliveryError", 14,
                                    [](DeliveryError::Kind kind) { return DeliveryError::of(kind).display_text(); });
}

TEST(ErrorTexts, EverySiteErrorKind) {
    using kavelon_site_client::SiteError;
    walk_kinds<SiteError::Kind>("SiteError", 5,
                                [](SiteError::Kind kind) { return SiteError{kind, "x", 500}.display_text(); });
}

TEST(ErrorTexts, EveryInternetRunFailureKind) {
    using kavelon_delivery::DriverError;
    walk_kinds<DriverError::Kind>("DriverError", 8, [](DriverError::Kind kind) {
        DriverError error = DriverError::of(kind);
        // This kind is described together with a nested cause, so a default one is put in before
        // describe() is called.
        if (kind == DriverError::Kind::SignalingClient) error.cause = kavelon_delivery::SignalingClientError{};
        return kavelon_desktop::internet::describe(error);
    });
    using kavelon_delivery::TransferError;
    walk_kinds<TransferError::Kind>("TransferError", 16, [](TransferError::Kind kind) {
        return TransferError::of(kind, "x", 1, 2).display_text();
    });
}

// The transport's own texts stand inside the network failures of the Disk,
// the sign-in and the site.
TEST(ErrorTexts, TransportTextsInsideNetworkFailures) {
    // The transport's messages come in both languages. Since the whole English result may hold no
    // Cyrillic letter, the Russian ones among them have to be translated inside the surrounding
    // text, numbers and all. The sizes sit just past a limit where it matters: 268435457 is one
    // byte over 268435456.
    const char* messages[] = {
        "builder error",
        "error sending request",
        "error decoding response body",
        "the HTTP client could not start",
        "media download: redirect loop ended without an answer",
        "ответ объёмом 9000000 байт превышает лимит 8388608",
        "ответ превышает лимит 8388608 байт",
        "медиа-ссылка должна использовать https (схема «http»)",
        "файл объёмом 268435457 байт превышает лимит 268435456 байт",
        "файл превышает лимит 268435456 байт",
    };
    for (const char* message : messages) {
        const kavelon_http::TransportError error{message};
        expect_both_languages(message, [&] {
            // display_text() is called inside the lambda, so the transport text and the wrapper
            // around it are made under the same language.
            return kavelon_domain::RepositoryError::network(error.display_text()).message();
        });
        expect_both_languages(message,
                              [&] { return kavelon_auth::AuthError::network(error.display_text()).display_text(); });
        expect_both_languages(message, [&] {
            return kavelon_site_client::SiteError::request(error.display_text()).display_text();
        });
    }
}

TEST(ErrorTexts, EveryCatalogueErrorKind) {
    using kavelon_storage::StorageError;
    using Kind = kavelon_storage::StorageErrorKind;
    // Each kind has its own factory with its own arguments, so a number alone cannot make an
    // error. A new kind needs a case here; until then it falls through to nullopt.
    const auto made = [](Kind kind) -> std::optional<StorageError> {
        switch (kind) {
            case Kind::Sqlite: return StorageError::sqlite(1, "x");
            case Kind::Io: return StorageError::io(std::make_error_code(std::errc::io_error));
            case Kind::Corrupt: return StorageError::corrupt(i18n::Message::verbatim("x"));
            case Kind::NoDataDir: return StorageError::no_data_dir();
            case Kind::InvalidBackup: return StorageError::invalid_backup("x");
            case Kind::Recipe: return StorageError::recipe("x");
        }
        return std::nullopt;
    };
    walk_kinds<Kind>("StorageError", 6, [&](Kind kind) {
        const auto error = made(kind);
        // A number with no factory becomes an empty text, which is the sign walk_kinds stops at.
        return error ? error->display() : std::string();
    });
}

}  // namespace
