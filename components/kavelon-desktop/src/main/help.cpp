/*
 * Holds the help text and recognises the flags that choose the kind of launch. The mode comes from
 * exact matches among the arguments after the program name, with a fixed priority between the
 * modes. Clearing the cache is a separate question, because it accompanies a normal run instead of
 * replacing it. Options that take a value are parsed elsewhere, and an argument not recognised
 * here is passed over in silence.
 */
#include "kavelon_desktop/help.hpp"

#include <algorithm>

namespace kavelon_desktop {

namespace {
// Nothing ties this text to the code that reads the options, so a new option or variable has to be
// added here by hand. `run_main` prints one more line feed after it, which leaves an empty line at
// the end. The columns are aligned with spaces; a Cyrillic letter takes two bytes in UTF-8, so
// count characters, not bytes, when aligning.
constexpr std::string_view HELP =
    "Kavelon\n"
    "\n"
    "Использование:\n"
    "  kavelon [--renderer <auto|gpu|opengl>] [--clear-cache] [--self-test]\n"
    "            [--self-test-window] [--self-test-images <каталог>]\n"
    "            [--demo <каталог>]\n"
    "\n"
    "Опции:\n"
    "  --renderer <auto|gpu|opengl>\n"
    "                          Бэкенд рендеринга. auto (по умолчанию) выбирает gpu\n"
    "                          при наличии аппаратной видеокарты и opengl, когда gpu\n"
    "                          остался бы на программном рендеринге (старые GPU без\n"
    "                          DirectX 12); gpu и opengl задают бэкенд явно.\n"
    "  --clear-cache           Очистить кэш превью и запустить приложение с пустым\n"
    "                          кэшем. Удаляются только производные данные (индекс и\n"
    "                          файлы превью); настройки, теги, очередь удаления и\n"
    "                          исходные фотографии не затрагиваются.\n"
    "  --self-test             Прогнать автоматический сценарий без графики\n"
    "                          (интерфейс и конвейер обработки) и записать отчёт\n"
    "                          (текст и JSON) в текущий каталог или в каталог\n"
    "                          KAVELON_SELF_TEST_DIR; код выхода 1, если хотя бы один\n"
    "                          шаг не прошёл.\n"
    "  --self-test-window      Открыть настоящее окно, отрисовать галерею заданное\n"
    "                          число кадров, медленно прокрутить её и закрыть окно,\n"
    "                          записав тот же отчёт с результатом проверки окна,\n"
    "                          рендерера и прокрутки. Требует графического окружения.\n"
    "  --self-test-images <каталог>\n"
    "                          Использовать изображения из указанного каталога в\n"
    "                          обеих проверках вместо встроенных фикстур. Для\n"
    "                          оконного теста каталог обходится на один уровень\n"
    "                          вглубь, поэтому можно указать папку с\n"
    "                          подкаталогами-альбомами.\n"
    "  --demo <каталог>        Открыть указанный каталог и сразу запустить демо-тур:\n"
    "                          приложение само проходит по основным возможностям на\n"
    "                          выбранных фотографиях. Выбранные кадры выгружаются в\n"
    "                          подпапку print внутри этого каталога. То же можно\n"
    "                          запустить кнопкой «Демо-тур» на стартовом экране.\n"
    "  --demo-disk             (только debug) Открыть встроенный демо-Диск вместо\n"
    "                          сети: вход и облачные папки работают без OAuth. То же\n"
    "                          делает переменная KAVELON_DISK_MOCK.\n"
    "  -h, --help              Показать эту справку.\n"
    "\n"
    "Переменные окружения:\n"
    "  KAVELON_CLIENT_ID       OAuth client id Яндекс Диска. Если переменная не\n"
    "                          задана, тот же идентификатор читается из файла\n"
    "                          kavelon-client-id.txt рядом с приложением.\n"
    "  KAVELON_RENDERER        Бэкенд рендеринга (auto|gpu|opengl), если --renderer\n"
    "                          не задан.\n"
    "  KAVELON_SELF_TEST_DIR   Каталог для отчётов self-test-report.* .\n"
    "  KAVELON_SELF_TEST_IMAGES  Каталог с изображениями для проверок.\n"
    "  KAVELON_DISK_MOCK       (только debug) Служить встроенный демо-Диск вместо\n"
    "                          сети; то же делает флаг --demo-disk.\n"
    "  KAVELON_PREVIEW_PROFILE=1  Включить замеры этапов загрузки превью (без путей и\n"
    "                          имён файлов); отключено по умолчанию.\n"
    "  KAVELON_LOG             Уровень логов (error|warn|info|debug|trace), по\n"
    "                          умолчанию warn. Диагностика рендеринга.\n";

// The whole argument must match, case included: `--help` is found, `--help=1` and `--HELP` are
// not. Values are not told from options, so in `--demo -h` the `-h` still counts.
bool has(std::span<const std::string> args, std::string_view option) {
    // Index 0 is the program name and is skipped. An empty span starts at 0 instead, because one
    // step forward would pass its end.
    return std::any_of(args.begin() + (args.empty() ? 0 : 1), args.end(), [&](const std::string& a) { return a == option; });
}
}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::string_view help_text() { return HELP; }

// Priority follows the order of these tests, not of the arguments: `--self-test --help` shows the
// help.
Mode dispatch_mode(std::span<const std::string> args) {
    if (has(args, "-h") || has(args, "--help")) return Mode::Help;
    // Since options match whole, this order matters only when both self-test flags are given: the
    // window test then wins.
    if (has(args, "--self-test-window")) return Mode::SelfTestWindow;
    if (has(args, "--self-test")) return Mode::SelfTest;
    return Mode::Normal;
}

// `run_main` asks this only in normal mode, so `--self-test --clear-cache` does not reach
// `clear_preview_cache`.
bool wants_clear_cache(std::span<const std::string> args) { return has(args, "--clear-cache"); }

}  // namespace kavelon_desktop
