/*
 * Checks the command-line help and the choice of start mode. The help text is cut into lines and
 * one index walks through them: a fixed header, the rows of OPTIONS, a blank line with a heading,
 * then the rows of VARIABLES, with read_entry moving the index past what it has checked. The
 * tables must therefore keep the order in which the help prints its entries. The remaining tests
 * capture what run_main prints and try argument lists against the mode and the cache flag.
 */
#include "kavelon_desktop/entry.hpp"
#include "kavelon_desktop/help.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using kavelon_desktop::Mode;

// The text must end in a line feed, which the calling test asserts first: without one, find gives
// npos, and npos + 1 wraps to 0. The last line feed adds no empty line, but blank lines inside are
// kept, so "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx. Cyrillic
// letters take two bytes each, so size() would overstate widths: "кэш" is 6 bytes but 3
// characters.
std::size_t chars(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Where a description starts. Column27 pads the indented name to 26 characters, NextLine leaves
// the name alone on its line, and AfterTwoSpaces puts two spaces after the name whatever column
// that reaches. KAVELON_PREVIEW_PROFILE=1 takes 27 characters with its indent, so it has no room
// for padding.
enum class Layout { Column27, NextLine, AfterTwoSpaces };

struct Entry {
    const char* name;
    Layout layout;
    // One unbroken line: wrapped lines are joined with single spaces before comparing, so a moved
    // line break passes and a changed word fails.
    const char* description;
};

// The two NextLine names are 28 characters long, 30 with the indent, which is past the 26 that
// Column27 can pad.
const Entry OPTIONS[] = {
    {"--renderer <auto|gpu|opengl>", Layout::NextLine,
     "Бэкенд рендеринга. auto (по умолчанию) выбирает gpu при наличии аппаратной видеокарты и opengl, когда gpu "
     "остался бы на программном рендеринге (старые GPU без DirectX 12); gpu и opengl задают бэкенд явно."},
    {"--clear-cache", Layout::Column27,
     "Очистить кэш превью и запустить приложение с пустым кэшем. Удаляются только производные данные (индекс и "
     "файлы превью); настройки, теги, очередь удаления и исходные фотографии не затрагиваются."},
    {"--self-test", Layout::Column27,
     "Прогнать автоматический сценарий без графики (интерфейс и конвейер обработки) и записать отчёт (текст и JSON) "
     "в текущий каталог или в каталог KAVELON_SELF_TEST_DIR; код выхода 1, если хотя бы один шаг не прошёл."},
    {"--self-test-window", Layout::Column27,
     "Открыть настоящее окно, отрисовать галерею заданное число кадров, медленно прокрутить её и закрыть окно, "
     "записав тот же отчёт с результатом проверки окна, рендерера и прокрутки. Требует графического окружения."},
    {"--self-test-images <каталог>", Layout::NextLine,
     "Использовать изображения из указанного каталога в обеих проверках вместо встроенных фикстур. Для оконного "
     "теста каталог обходится на один уровень вглубь, поэтому можно указать папку с подкаталогами-альбомами."},
    {"--demo <каталог>", Layout::Column27,
     "Открыть указанный каталог и сразу запустить демо-тур: приложение само проходит по основным возможностям на "
     "выбранных фотографиях. Выбранные кадры выгружаются в подпапку print внутри этого каталога. То же можно "
     "запустить кнопкой «Демо-тур» на стартовом экране."},
    {"--demo-disk", Layout::Column27,
     "(только debug) Открыть встроенный демо-Диск вместо сети: вход и облачные папки работают без OAuth. То же "
     "делает переменная KAVELON_DISK_MOCK."},
    {"-h, --help", Layout::Column27, "Показать эту справку."},
};

const Entry VARIABLES[] = {
    {"KAVELON_CLIENT_ID", Layout::Column27,
     "OAuth client id Яндекс Диска. Если переменная не задана, тот же идентификатор читается из файла "
     "kavelon-client-id.txt рядом с приложением."},
    {"KAVELON_RENDERER", Layout::Column27, "Бэкенд рендеринга (auto|gpu|opengl), если --renderer не задан."},
    {"KAVELON_SELF_TEST_DIR", Layout::Column27, "Каталог для отчётов self-test-report.* ."},
    {"KAVELON_SELF_TEST_IMAGES", Layout::AfterTwoSpaces, "Каталог с изображениями для проверок."},
    {"KAVELON_DISK_MOCK", Layout::Column27,
     "(только debug) Служить встроенный демо-Диск вместо сети; то же делает флаг --demo-disk."},
    {"KAVELON_PREVIEW_PROFILE=1", Layout::AfterTwoSpaces,
     "Включить замеры этапов загрузки превью (без путей и имён файлов); отключено по умолчанию."},
    {"KAVELON_LOG", Layout::Column27,
     "Уровень логов (error|warn|info|debug|trace), по умолчанию warn. Диагностика рендеринга."},
};

// All ASCII, so after this prefix byte 26 is also the 27th character and substr(26) cannot split a
// Cyrillic letter.
const std::string INDENT(26, ' ');

// Reads one entry starting at `i`, checking its layout, and returns its
// description with the wrapped lines joined by spaces.
std::string read_entry(const std::vector<std::string>& lines, std::size_t& i, const Entry& e) {
    const std::string head = std::string("  ") + e.name;
    EXPECT_TRUE(lines[i].starts_with(head)) << lines[i];
    std::string description;
    switch (e.layout) {
        case Layout::NextLine:
            EXPECT_EQ(lines[i], head);
            ++i;
            EXPECT_TRUE(lines[i].starts_with(INDENT)) << lines[i];
            description = lines[i].substr(26);
            break;
        case Layout::Column27: {
            const std::string rest = lines[i].substr(head.size());
            // Padding is measured in characters, although the name above was cut off by bytes.
            // "--demo <каталог>" with its indent is 25 bytes but 18 characters, so pad is 8. A
            // head of more than 26 characters would wrap this unsigned subtraction, so such names
            // need another layout.
            const std::size_t pad = 26 - chars(head);
            EXPECT_EQ(rest.substr(0, pad), std::string(pad, ' ')) << e.name;
            EXPECT_NE(rest[pad], ' ') << e.name;
            description = rest.substr(pad);
            break;
        }
        case Layout::AfterTwoSpaces:
            EXPECT_EQ(lines[i].substr(head.size(), 2), "  ");
            EXPECT_NE(lines[i][head.size() + 2], ' ');
            description = lines[i].substr(head.size() + 2);
            break;
    }
    ++i;
    // A wrapped line is one with the full indent. The loop stops at the next entry, which is
    // indented by two, at a blank line, or at the end of the text after the last variable.
    while (i < lines.size() && lines[i].starts_with(INDENT)) {
        EXPECT_NE(lines[i][26], ' ') << "continuations are indented by exactly 26 spaces";
        description += ' ';
        description += lines[i].substr(26);
        ++i;
    }
    return description;
}

TEST(HelpText, LayoutAndEveryDescriptionWordForWord) {
    const std::string_view text = kavelon_desktop::help_text();
    // Has to be fatal and come before lines_of, which relies on the closing line feed.
    ASSERT_TRUE(text.ends_with("рендеринга.\n")) << "one line feed at the end; printing adds the second";
    const auto lines = lines_of(text);
    for (const auto& l : lines) EXPECT_LE(chars(l), 80u) << l;

    const std::vector<std::string> top = {
        "Kavelon",
        "",
        "Использование:",
        "  kavelon [--renderer <auto|gpu|opengl>] [--clear-cache] [--self-test]",
        "            [--self-test-window] [--self-test-images <каталог>]",
        "            [--demo <каталог>]",
        "",
        "Опции:",
    };
    // Keeps the header loop, and the first line read_entry looks at, inside the vector.
    ASSERT_GT(lines.size(), top.size());
    for (std::size_t k = 0; k < top.size(); ++k) EXPECT_EQ(lines[k], top[k]);

    std::size_t i = top.size();
    // The index carries over between entries, so one that is missing or out of order shows as
    // mismatches from that point on.
    for (const auto& e : OPTIONS) EXPECT_EQ(read_entry(lines, i, e), e.description) << e.name;
    // Two lines are read next, so both i and i + 1 must exist.
    ASSERT_LT(i + 1, lines.size());
    EXPECT_EQ(lines[i++], "");
    EXPECT_EQ(lines[i++], "Переменные окружения:");
    for (const auto& e : VARIABLES) EXPECT_EQ(read_entry(lines, i, e), e.description) << e.name;
    // Text after the last known variable would leave i short of the end.
    EXPECT_EQ(i, lines.size());
}

// Help wins over --self-test here, and comparing the whole captured output also catches stray text
// on standard output.
TEST(HelpText, PrintedOnStandardOutputWithOneMoreLineFeed) {
    const std::vector<std::string> args = {"kavelon", "--self-test", "--help"};
    testing::internal::CaptureStdout();
    const int status = kavelon_desktop::run_main(args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, std::string(kavelon_desktop::help_text()) + "\n");
}

TEST(ModeDispatch, PrecedenceOfModes) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
    };
    // Help beats the window test, which beats the plain self-test, in whatever order they are
    // given. Arguments must match whole, so --helpme and --self-test=1 leave Normal. --help counts
    // even right after --renderer, where a value would stand.
    const Case cases[] = {
        {{"kavelon"}, Mode::Normal},
        {{"kavelon", "--self-test", "--help"}, Mode::Help},
        {{"kavelon", "-h", "--self-test-window"}, Mode::Help},
        {{"kavelon", "--self-test", "--self-test-window"}, Mode::SelfTestWindow},
        {{"kavelon", "--self-test"}, Mode::SelfTest},
        {{"kavelon", "--helpme", "--self-test=1", "--demo", "x"}, Mode::Normal},
        {{"kavelon", "--renderer", "--help"}, Mode::Help},
    };
    for (const auto& c : cases) EXPECT_EQ(kavelon_desktop::dispatch_mode(c.args), c.mode) << c.args.size();

    // The flag must match exactly and come after the first argument, which is the place of the
    // program name.
    EXPECT_TRUE(kavelon_desktop::wants_clear_cache(std::vector<std::string>{"kavelon", "--demo", "d", "--clear-cache"}));
    EXPECT_FALSE(kavelon_desktop::wants_clear_cache(std::vector<std::string>{"kavelon", "--clear-cache=1"}));
    EXPECT_FALSE(kavelon_desktop::wants_clear_cache(std::vector<std::string>{"--clear-cache"}));
}

}  // namespace
