/*
 * Tests that a Message holds what is said rather than finished words, so the same object can be
 * read in either language. str uses the reader's current language and str_in a given one; nested
 * messages, plurals and numbers follow that choice. Exceptions are verbatim text, and a reread
 * message in the language it was read from.
 */
#include "kavelon_i18n/message.hpp"

#include "kavelon_i18n/keys.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

using i18n::Arg;
using i18n::Key;
using i18n::Lang;
using i18n::Message;
namespace k = i18n::keys;

// A message made while one language was current reads in the one current
// when it is read: words, grouped numbers and decimal separators alike.
TEST(Message, IsSaidInTheLanguageCurrentWhenRead) {
    const i18n::ScopedLang russian(Lang::Ru);
    const Message entries(Key{900}, {{"arg0", Arg::integer(1234)}});
    // 1258291 bytes is just under 1.2 * 1048576, so it rounds to 1.2 in megabytes.
    const Message size = i18n::size_message(1258291);
    const Message plain(k::retry);
    EXPECT_EQ(entries.str(), "Записей: 1\u00a0234");
    EXPECT_EQ(size.str(), "1,2 МБ");
    EXPECT_EQ(plain.str(), "Повторить");
    // This scope lies on top of the Russian one, and the messages above are read again without
    // being rebuilt.
    const i18n::ScopedLang english(Lang::En);
    EXPECT_EQ(entries.str(), "Entries: 1,234");
    EXPECT_EQ(size.str(), "1.2 MB");
    EXPECT_EQ(plain.str(), "Retry");
    EXPECT_EQ(entries.str_in(Lang::Ru), "Записей: 1\u00a0234");
}

TEST(Message, ATextInsideATextFollowsTheOuterLanguage) {
    const Message inner(Key{900}, {{"arg0", Arg::integer(1000)}});
    // The inner message goes in as a message, not as text, so its words and the grouping of 1000
    // are settled when the outer one is read.
    const Message outer(Key{19}, {{"error", Arg::said(inner)}});
    const Message sized(Key{19}, {{"error", Arg::said(i18n::size_message(1536))}});
    EXPECT_EQ(outer.str_in(Lang::En), "Could not read the Disk trash: Entries: 1,000");
    EXPECT_EQ(outer.str_in(Lang::Ru), "Не удалось прочитать корзину Диска: Записей: 1\u00a0000");
    EXPECT_EQ(sized.str_in(Lang::En), "Could not read the Disk trash: 1.5 KB");
    EXPECT_EQ(sized.str_in(Lang::Ru), "Не удалось прочитать корзину Диска: 1,5 КБ");
}

TEST(Message, ACountPicksItsFormInTheLanguageItIsSaidIn) {
    // 22 ends in 2 and is not 12, so Russian takes the "few" form; English uses its plural.
    const Message files = Message::plural({k::count_file_one, k::count_files_few, k::count_files_many}, 22);
    EXPECT_EQ(files.str_in(Lang::Ru), "22 файла");
    EXPECT_EQ(files.str_in(Lang::En), "22 files");
}

TEST(Message, AMessageMadeOnAWorkerReadsInTheReadersLanguage) {
    Message made;
    std::thread([&] { made = Message(k::retry); }).join();
    const i18n::ScopedLang english(Lang::En);
    EXPECT_EQ(made.str(), "Retry");
}

TEST(Message, AVerbatimTextIsTheSameInBothLanguagesAndValuesAreOwned) {
    Message kept;
    {
        std::string name = "cache.db: disk I/O error";
        kept = Message(Key{19}, {{"error", Arg::text(std::string_view(name))}});
        // Overwrites the buffer before the string is destroyed. A message that had kept a view of
        // it would now show x's in place of the error.
        name.assign(name.size(), 'x');
    }
    EXPECT_EQ(kept.str_in(Lang::En), "Could not read the Disk trash: cache.db: disk I/O error");
    // Braces in a verbatim text are plain characters and are not filled in.
    const Message verbatim = Message::verbatim("{arg0} stays");
    EXPECT_EQ(verbatim.str_in(Lang::En), "{arg0} stays");
    EXPECT_EQ(verbatim.str_in(Lang::Ru), "{arg0} stays");
}

TEST(Message, ARereadTextReadsAsWrittenInItsLanguageAndAnewInTheOther) {
    const auto read = i18n::reread(k::the_answer_exceeds_the_limit_bytes, "ответ превышает лимит 8388608 байт", Lang::Ru);
    ASSERT_TRUE(read);
    // Russian returns the stored wording, still ungrouped, while English is built from the
    // captured number and groups it.
    EXPECT_EQ(read->str_in(Lang::Ru), "ответ превышает лимит 8388608 байт");
    EXPECT_EQ(read->str_in(Lang::En), "the answer exceeds the limit of 8,388,608 bytes");
    EXPECT_FALSE(i18n::reread(k::the_answer_exceeds_the_limit_bytes, "something else", Lang::Ru));
}

TEST(Message, EmptinessEqualityAndPrinting) {
    EXPECT_TRUE(Message().empty());
    EXPECT_TRUE(Message::verbatim("").empty());
    EXPECT_EQ(Message(), Message::verbatim(""));
    Message status(k::retry);
    EXPECT_FALSE(status.empty());
    EXPECT_EQ(status, Message(k::retry));
    EXPECT_NE(Message(Key{900}, {{"arg0", Arg::integer(1)}}), Message(Key{900}, {{"arg0", Arg::integer(2)}}));
    // Messages compare by what they hold, so a keyed one differs from a verbatim one even where
    // the Russian wording is the same. Comparing with a string, as below, uses the text in the
    // current language.
    EXPECT_NE(Message(k::retry), Message::verbatim("Повторить"));
    const i18n::ScopedLang english(Lang::En);
    EXPECT_EQ(status, "Retry");
    std::ostringstream printed;
    printed << status;
    EXPECT_EQ(printed.str(), "Retry");
    status.clear();
    EXPECT_TRUE(status.empty());
}

}  // namespace
