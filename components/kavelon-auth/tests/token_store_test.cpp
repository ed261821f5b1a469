/*
 * Tests KeyringTokenStore over a secret backend in memory, looking at both sides: the token that
 * the store returns and the raw text kept under its entry. Saving writes one compact JSON record,
 * loading parses it back, and clearing removes that entry alone. Planted records and forced faults
 * show how failures are worded in Russian and English.
 */
#include <gtest/gtest.h>

#include "kavelon_auth/store.hpp"
#include "kavelon_auth_testing/memory_secret_backend.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace kavelon_auth {
namespace {

using kavelon_auth_testing::MemorySecretBackend;
using kavelon_domain::OAuthToken;
using kavelon_domain::Timestamp;
using kavelon_domain::TokenStoreError;

// The backend is shared with the store, so a test can plant or read the raw text without going
// through the store.
struct StoreFixture : ::testing::Test {
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    KeyringTokenStore store{backend};
};

TEST_F(StoreFixture, StoredTextIsTheCompactRecordAndReadsBack) {
    struct Case {
        OAuthToken token;
        std::string text;
    };
    // Fields without a value are written as null rather than left out.
    const Case cases[] = {
        {{"acc", "ref", Timestamp{1700000000}, "cloud_api:disk.read"},
         R"({"access_token":"acc","refresh_token":"ref","expires_at":1700000000,"scope":"cloud_api:disk.read"})"},
        {{"acc", {}, {}, {}}, R"({"access_token":"acc","refresh_token":null,"expires_at":null,"scope":null})"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store.save(c.token));
        EXPECT_EQ(backend->entry("yandex-disk"), c.text);
        EXPECT_EQ(store.load().value(), std::optional(c.token));
    }
    // Reading is looser than writing: blanks around the record and missing optional keys are
    // accepted.
    backend->put("yandex-disk", " \n{\"access_token\":\"x\"}\t ");
    EXPECT_EQ(store.load().value(), std::optional(OAuthToken{"x", {}, {}, {}}));
}

TEST_F(StoreFixture, NothingStoredIsNoTokenAndClearingItSucceeds) {
    EXPECT_EQ(store.load().value(), std::optional<OAuthToken>());
    // Clearing is about the end state, so having nothing to remove counts as success.
    EXPECT_TRUE(store.clear());
}

TEST_F(StoreFixture, DamagedRecordIsReportedTwiceAndLeftInPlace) {
    backend->put("yandex-disk", "{\"access_token\":\"secret-abc\",");
    // The second round shows that a failed load neither removes nor repairs the record.
    for (int i = 0; i < 2; ++i) {
        const auto loaded = store.load();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, TokenStoreError::Kind::Read);
        EXPECT_TRUE(loaded.error().display_text().starts_with("не удалось прочитать токен: "));
        // The parser's complaint must not quote the record, because the text at fault can hold the
        // access token.
        EXPECT_EQ(loaded.error().display_text().find("secret-abc"), std::string::npos);
    }
    EXPECT_EQ(backend->entry("yandex-disk"), "{\"access_token\":\"secret-abc\",");
}

// The store's own English description never stands in the user's line:
// each known fault is told in the program's words, in either language.
TEST_F(StoreFixture, BackendFailuresAreToldInTheUsersLanguage) {
    struct Case {
        std::string fault;
        std::string_view ru;
        std::string_view en;
    };
    // Faults are recognised by their text. One that matches nothing known gets the general words
    // for a platform failure, and its own text is not shown.
    const Case cases[] = {
        {std::string(NO_DEFAULT_STORE_TEXT), "системное хранилище паролей недоступно", "the system keyring is not available"},
        {"Couldn't access platform storage: locked", "нет доступа к хранилищу паролей",
         "the keyring could not be reached or refused access"},
        {"Platform failure: boom", "сбой хранилища паролей", "the keyring failed"},
        {std::string(NOT_UTF8_TEXT), "сохранённые данные не являются текстом", "the stored data is not text"},
        {"something else entirely", "сбой хранилища паролей", "the keyring failed"},
    };
    for (const Case& c : cases) {
        backend->fail_get(c.fault);
        backend->fail_set(c.fault);
        backend->fail_remove(c.fault);
        {
            // This block ends the Russian scope before the English one starts.
            const i18n::ScopedLang in(i18n::Lang::Ru);
            EXPECT_EQ(store.load().error().display_text(), "не удалось прочитать токен: " + std::string(c.ru));
            EXPECT_EQ(store.save(OAuthToken{"a", {}, {}, {}}).error().display_text(),
                      "не удалось сохранить токен: " + std::string(c.ru));
            EXPECT_EQ(store.clear().error().display_text(), "не удалось удалить токен: " + std::string(c.ru));
        }
        const i18n::ScopedLang in(i18n::Lang::En);
        EXPECT_EQ(store.load().error().display_text(), "could not read the sign-in token: " + std::string(c.en));
    }
    // Lifts the forced read fault, so that the next load reaches the record itself.
    backend->fail_get({});
    // Valid JSON of the wrong shape is reported as damaged, just as broken text would be.
    backend->put("yandex-disk", "[1]");
    const i18n::ScopedLang in(i18n::Lang::En);
    EXPECT_EQ(store.load().error().display_text(), "could not read the sign-in token: the stored record is damaged");
}

// Both entries are in one backend, and signing out must not give the device a new identity.
TEST_F(StoreFixture, ClearLeavesTheDeviceIdAlone) {
    backend->put("device-id", "2b9e6f3c-0d7a-4c1e-9f5b-8a6d4e3c2b1a");
    ASSERT_TRUE(store.save(OAuthToken{"a", {}, {}, {}}));
    ASSERT_TRUE(store.clear());
    EXPECT_FALSE(backend->entry("yandex-disk"));
    EXPECT_EQ(backend->entry("device-id"), "2b9e6f3c-0d7a-4c1e-9f5b-8a6d4e3c2b1a");
}

}  // namespace
}  // namespace kavelon_auth
