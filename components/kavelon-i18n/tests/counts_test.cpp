/*
 * Tests the parts of the library whose result depends on a chosen or current language: header
 * parsing, plural forms, sizes and retranslation. ScopedLang sets the language for a block and
 * puts the former one back at its end, so nested scopes must close in reverse order. Outside such
 * a scope the tests count on Russian being current.
 */
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace {

using i18n::Lang;
namespace k = i18n::keys;

TEST(Lang, FromAcceptLanguagePicksTheHeavierOfTheTwo) {
    struct Case {
        std::string_view header;
        std::optional<Lang> expected;
    };
    // An entry without q weighs 1, and a weight that is zero or unreadable rules the entry out.
    // Other languages are passed over: in the German header, ru at 0.5 beats en at 0.4.
    const Case cases[] = {
        {"ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7", Lang::Ru},
        {"en-US,en;q=0.9,ru;q=0.8", Lang::En},
        {"de-DE,de;q=0.9,ru;q=0.5,en;q=0.4", Lang::Ru},
        {"ru;q=0.5, en;q=0.5", Lang::Ru},  // the first of equals
        {"ru;q=0.2 , EN;Q=0.8", Lang::En},
        {"ru;q=0,en;q=0.1", Lang::En},
        {"ru;q=0", std::nullopt},
        {"ru;q=x", std::nullopt},
        {"*", std::nullopt},
        {"fr-FR,fr", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Lang::from_accept_language(c.header), c.expected) << c.header;
}

TEST(Plural, RussianFormsFollowTheLastDigits) {
    const i18n::PluralKeys files{k::count_file_one, k::count_files_few, k::count_files_many};
    struct Case {
        std::int64_t count;
        std::string_view ru;
        std::string_view en;
    };
    // In Russian, a last digit of 1 takes the first form and 2 to 4 the second, but 11 to 14 take
    // the third. So 111 reads "файлов", while 1001 ends in 01 and reads "файл". English has a
    // singular for 1 alone.
    const Case cases[] = {
        {0, "0 файлов", "0 files"},     {1, "1 файл", "1 file"},         {2, "2 файла", "2 files"},
        {4, "4 файла", "4 files"},      {5, "5 файлов", "5 files"},      {11, "11 файлов", "11 files"},
        {12, "12 файлов", "12 files"},  {14, "14 файлов", "14 files"},   {21, "21 файл", "21 files"},
        {22, "22 файла", "22 files"},   {111, "111 файлов", "111 files"}, {1001, "1\u00a0001 файл", "1,001 files"},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the Russian scope before the English one begins.
            const i18n::ScopedLang in(Lang::Ru);
            EXPECT_EQ(i18n::tr_plural(files, c.count), c.ru);
        }
        const i18n::ScopedLang in(Lang::En);
        EXPECT_EQ(i18n::tr_plural(files, c.count), c.en);
    }
}

TEST(FormatSize, UnitsAndDecimalsPerLanguage) {
    const i18n::ScopedLang in(Lang::En);
    // 494563 / 1024 is about 482.97, which rounds to 483.0. Below 1024 the count stays in bytes
    // and is grouped like other whole numbers.
    EXPECT_EQ(i18n::format_size(494563), "483.0 KB");
    EXPECT_EQ(i18n::format_size(1023), "1,023 B");
    const i18n::ScopedLang ru(Lang::Ru);
    EXPECT_EQ(i18n::format_size(494563), "483,0 КБ");
    // The ull suffix makes the last product 64-bit; 3 * 1024^3 would overflow a 32-bit int.
    EXPECT_EQ(i18n::format_size(3 * 1024 * 1024 * 1024ull / 2), "1,50 ГБ");
}

TEST(InCurrentLang, AJobRunsInTheLanguageOfTheThreadThatMadeIt) {
    std::string said;
    {
        const i18n::ScopedLang in(Lang::En);
        // in_current_lang runs here, on the calling thread, and so picks up English before the new
        // thread starts. The join makes `said` ready to read.
        std::thread(i18n::in_current_lang([&] { said = std::string(i18n::tr(k::retry)); })).join();
    }
    EXPECT_EQ(said, "Retry");
    EXPECT_EQ(i18n::current_lang(), Lang::Ru) << "the scope put the language back";
}

TEST(Retranslate, OneKeyReadsItsOwnTextOnly) {
    const i18n::Key limit = k::the_answer_exceeds_the_limit_bytes;
    // The number was shown without grouping, is read as a whole number, and is grouped anew in
    // English. With equal languages, the next check gets the text back untouched.
    EXPECT_EQ(i18n::retranslate(limit, "ответ превышает лимит 8388608 байт", Lang::Ru, Lang::En),
              "the answer exceeds the limit of 8,388,608 bytes");
    EXPECT_EQ(i18n::retranslate(limit, "ответ превышает лимит 8388608 байт", Lang::Ru, Lang::Ru),
              "ответ превышает лимит 8388608 байт");
    EXPECT_EQ(i18n::retranslate(limit, "файл превышает лимит 8 байт", Lang::Ru, Lang::En), std::nullopt);
    EXPECT_EQ(i18n::retranslate(k::retry, "Повторить", Lang::Ru, Lang::En), "Retry");
}

TEST(Retranslate, ATextOfTheOtherLanguageComesInTheCurrentOne) {
    const i18n::ScopedLang english(Lang::En);
    EXPECT_EQ(i18n::in_current_lang_text("сеть недоступна: не удалось отправить запрос"),
              "network unavailable: the request could not be sent");
    EXPECT_EQ(i18n::in_current_lang_text("network unavailable: x"), "network unavailable: x");
    EXPECT_EQ(i18n::in_current_lang_text("no table text"), "no table text");
    const i18n::ScopedLang russian(Lang::Ru);
    EXPECT_EQ(i18n::in_current_lang_text("Retry"), "Повторить");
}

}  // namespace
