/*
 * Checks the bilingual text table as data: both texts present, the same placeholders, no
 * accidental repeats, and well-formed UTF-8. Most tests walk the ids from zero to KEY_COUNT
 * through Key::text. One test reads the catalogue source instead, because the row numbers stand in
 * comments that the built table does not carry. The last test compares chosen rows with their
 * exact wording.
 */
#include "kavelon_i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

using i18n::Key;

// Names come back as a set, so the two languages may order or repeat their placeholders
// differently and still compare equal. An unclosed brace ends the scan.
std::set<std::string> placeholders(std::string_view text) {
    std::set<std::string> names;
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) break;
        names.emplace(text.substr(open + 1, close - open - 1));
    }
    return names;
}

// Loops count in size_t while a key id has 16 bits, so the narrowing is spelled out once here.
Key key(std::size_t id) { return Key{static_cast<std::uint16_t>(id)}; }

TEST(Catalogue, EveryKeyHasTwoNonEmptyTexts) {
    for (std::size_t id = 0; id < i18n::KEY_COUNT; ++id) {
        const auto [ru, en] = Key::text(key(id));
        EXPECT_FALSE(ru.empty()) << "key " << id;
        EXPECT_FALSE(en.empty()) << "key " << id;
    }
}

TEST(Catalogue, BothLanguagesUseTheSamePlaceholders) {
    for (std::size_t id = 0; id < i18n::KEY_COUNT; ++id) {
        const auto [ru, en] = Key::text(key(id));
        EXPECT_EQ(placeholders(ru), placeholders(en)) << "key " << id;
    }
}

// A row left untranslated shows up here; only names read alike.
TEST(Catalogue, OnlyNamesReadTheSameInBothLanguages) {
    const std::set<std::size_t> names = {4, 924};
    for (std::size_t id = 0; id < i18n::KEY_COUNT; ++id) {
        const auto [ru, en] = Key::text(key(id));
        // The comparison works both ways: an unlisted row with equal texts fails, and so does a
        // listed row whose texts have come to differ.
        EXPECT_EQ(ru == en, names.contains(id)) << "key " << id << ": " << en;
    }
}

// Catches a row pasted twice. A few keys are worded alike on purpose: the
// same label in two different windows.
TEST(Catalogue, NoRowIsRepeated) {
    // Each pair is the first id with the wording, then the later one. Listing a pair permits the
    // repeat but does not require it.
    const std::set<std::pair<std::size_t, std::size_t>> alike = {{281, 724}, {418, 433}, {420, 533}};
    std::map<std::pair<std::string_view, std::string_view>, std::size_t> seen;
    for (std::size_t id = 0; id < i18n::KEY_COUNT; ++id) {
        // On a repeat, emplace leaves the map as it was, so it->second is still the first id that
        // had these texts. For a new row it is the row's own id. A third copy would be paired with
        // the first, not with the second.
        const auto [it, fresh] = seen.emplace(Key::text(key(id)), id);
        if (alike.contains({it->second, id})) continue;
        EXPECT_TRUE(fresh) << "key " << id << " repeats key " << it->second;
    }
}

// The data file holds one row per key, numbered in key order, so a row
// inserted or dropped shows up here rather than as a shifted table.
TEST(Catalogue, DataRowsAreNumberedInKeyOrder) {
    std::ifstream file(KAVELON_SOURCE_ROOT "/components/kavelon-i18n/src/catalogue.inc");
    ASSERT_TRUE(file) << "catalogue data not found";
    std::size_t expected = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.starts_with("/*")) continue;
        const std::size_t close = line.find("*/");
        ASSERT_NE(close, std::string::npos) << line;
        EXPECT_EQ(std::stoul(line.substr(2, close - 2)), expected) << line;
        ++expected;
    }
    // Rows missing at the end leave no wrong number inside the loop; only this final count reveals
    // them.
    EXPECT_EQ(expected, i18n::KEY_COUNT);
}

TEST(Catalogue, TextsAreValidUtf8WithBalancedBraces) {
    for (std::size_t id = 0; id < i18n::KEY_COUNT; ++id) {
        const auto [ru, en] = Key::text(key(id));
        for (std::string_view text : {ru, en}) {
            int depth = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Plain char may be signed, and bytes from 0x80 up would then be negative and fall
                // into the one-byte case below.
                const auto b = static_cast<unsigned char>(text[i]);
                if (b == '{') ++depth;
                if (b == '}') --depth;
                // Checked after each brace, so a nested "{" (depth 2) and a "}" before its "{"
                // (depth -1) both fail, even when the total balances.
                EXPECT_TRUE(depth == 0 || depth == 1) << "key " << id;
                // The lead byte gives the length of the character: 0xD1 starts a two-byte Cyrillic
                // letter. Zero marks a continuation byte, 0x80 to 0xBF, where no character can
                // start.
                const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
                ASSERT_NE(len, 0u) << "key " << id;
                // This has to stop the test before the inner loop, which would otherwise read past
                // the end of a text cut off in mid-character.
                ASSERT_LE(i + len, text.size()) << "key " << id;
                for (std::size_t k = 1; k < len; ++k) {
                    ASSERT_EQ(static_cast<unsigned char>(text[i + k]) & 0xC0, 0x80) << "key " << id;
                }
                // Together with the loop's own ++i this lands on the next lead byte. No brace is
                // skipped, since bytes inside a multibyte character are never ASCII.
                i += len - 1;
            }
            EXPECT_EQ(depth, 0) << "key " << id;
        }
    }
}

// Spot checks that the rows sit at their numbers.
TEST(Catalogue, KnownRowsSitAtTheirKeys) {
    struct Row {
        std::uint16_t id;
        std::string_view ru;
        std::string_view en;
    };
    // Dropping one row and adding another elsewhere keeps the row count but shifts the rows
    // between them. An id listed here within that stretch would then read its neighbour's text.
    const Row rows[] = {
        {0, "1/{arg0} с", "1/{arg0} s"},
        {4, "Yandex Disk", "Yandex Disk"},
        {40, "База данных", "Database"},
        {479, "Резкость оценивайте на масштабе 100% (кнопка «A»).", "Judge sharpness at 100% zoom (the \"A\" button)."},
        {552, "Всего превью: {count}\nМиниатюры: {thumbnails} МБ\nСредние: {medium} МБ\nКрупные: {large} МБ\nПолные: {full} МБ",
         "Previews: {count}\nThumbnails: {thumbnails} MB\nMedium: {medium} MB\nLarge: {large} MB\nFull: {full} MB"},
        {705, "«{action}» уже использует {keys} в разделе «{other}». Заменить это назначение?",
         "“{action}” already uses {keys} in “{other}”. Replace that binding?"},
        {903, "Журнал очищен", "Log cleared"},
        {907, "части пути не могут быть «.» или «..»", "path segments cannot be `.` or `..`"},
        {909, "Показаны только первые {count} фото: список обрывается после {pages} страниц.",
         "Only the first {count} photos are shown: the listing stops after {pages} pages."},
        {910, "янв", "Jan"},
        {921, "дек", "Dec"},
        {922, "файл с именем «{arg0}» уже есть в альбоме", "a file named “{arg0}” is already in the album"},
        {923, "Папка альбома создана: {arg0}. Копирование кадров в неё пока недоступно.",
         "Album folder created: {arg0}. Copying frames into it is not available yet."},
        {924, "GPS", "GPS"},
        {925, "Загрузка корзины Диска…", "Loading the Disk trash…"},
        {926, "В корзине Диска: показано {arg0}, есть ещё", "In the Disk trash: {arg0} shown, there are more"},
        // Russian wordings that the windows using them state word for word.
        {18, "Корзина Диска доступна в настольной версии с входом в Яндекс.",
         "The Disk trash is available in the desktop version signed in to Yandex."},
        {84, "Выйти", "Sign out"},
        {110, "Сканирование каталога…", "Scanning the folder…"},
        {279, "Открыть каталог…", "Open folder…"},
        {385, "Каталоги", "Folders"},
        {420, "Создать", "Create"},
        {454, "Проверка сохранённой сессии…", "Checking the saved session…"},
        {594, "Удаление в корзину", "Move to trash"},
        {724, "Убрать из списка", "Remove from the list"},
        {884, "Открыть по публичной ссылке…", "Open a public link…"},
    };
    for (const Row& row : rows) {
        const auto [ru, en] = Key::text(Key{row.id});
        EXPECT_EQ(ru, row.ru) << "key " << row.id;
        EXPECT_EQ(en, row.en) << "key " << row.id;
    }
}

}  // namespace
