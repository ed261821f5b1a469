/*
 * Holds the built-in facts about the actions as one compile-time table: stored id, description,
 * default chords, places, gestures, menu flag and search words. detail::row indexes it with the
 * numeric value of an Action, so rows must stay in the order of that enum; a row in the wrong
 * place gives two actions each other's data. The ids are what saved key overrides are matched by,
 * so changing one detaches the overrides stored under it. The table is const, and its external
 * linkage comes from the extern declaration in the included header.
 */
#include "actions/action_table.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_settings::detail {

namespace {

using enum Key;
using Gr = Group;
using Ge = GestureKind;
namespace k = i18n::keys;

// Wraps a gesture that triggers the action when it happens, as the double and middle click do for
// gallery.open_viewer. A row has room for two gestures; a third would index past the inline array
// during constant evaluation and stop the build. Gestures are not part of the key overrides:
// KeyBindings replaces only default chords, and its conflict search compares chords alone.
constexpr Trigger mouse(Ge g) { return Trigger::mouse(g); }
// Wraps a modifier combination that acts while it is held. Four comparison rows use it, for
// example compare.sync_view with Ctrl+Shift next to its V key. These entries share the gestures
// list with the mouse ones, so Action::mouse_gestures returns both kinds, and Action::triggers
// places them after the key chords.
constexpr Trigger hold(Ge g) { return Trigger::temporary_modifier(g); }

// For rows whose keys are read only where their contexts say. This is what lets one key serve two
// actions: G groups by day in Gallery and toggles the grid in Viewer and Comparison, and since the
// two sets do not meet, the conflict search does not report them against each other. Global rows
// use it as well, because key_contexts returns all groups for them before it looks at this field.
constexpr GroupSet NONE{};
constexpr GroupSet VIEWER{Gr::Viewer};
// Used by the two row steps, which list Comparison but are also read in Gallery. Their key set is
// therefore Comparison and Gallery without Viewer, while the page steps spell out Gallery and
// Viewer in the row itself. It affects keys only: Action::available_in looks at the listed
// contexts and does not see this field.
constexpr GroupSet GALLERY{Gr::Gallery};
// Used by the viewer's zoom and fit rows and by the golden-ratio row. With default keys, trying
// plain A for compare.undo reports viewer.actual_size, because that row lists Viewer and gains
// Comparison here. Ctrl+A of gallery.select_all is a different chord and is read only in Gallery,
// so it plays no part in that search.
constexpr GroupSet COMPARISON{Gr::Comparison};

}  // namespace

// The views that read an action beyond its own contexts: the viewer steps
// of the gallery keys page, jump, select and mark with gallery actions, and
// read the rotation, reset and edit keys of the comparison; the gallery
// steps move by rows and pages with the comparison's row and page actions;
// the comparison reads the viewer's zoom keys and the golden-ratio key.
constexpr std::array<ActionRow, Action::COUNT> ACTION_ROWS{{
    {"gallery.select", k::select_or_deselect, {chord(Space)}, {Gr::Gallery}, VIEWER, false,
     {mouse(Ge::ShiftClick)}, true, {"select", "выбрать", "сравнение", "compare"}},
    {"gallery.compare", k::go_to_comparison, {chord(Enter)}, {Gr::Gallery}, NONE, false, {}, true,
     {"compare", "сравнить"}},
    {"gallery.cycle_view", k::switch_view_mode, {chord(V)}, {Gr::Gallery}, NONE, false, {}, false,
     {"view", "вид", "список", "list", "плитка"}},
    {"gallery.open_viewer", k::open_fullscreen, {chord(F)}, {Gr::Gallery}, VIEWER, false,
     {mouse(Ge::DoubleClick), mouse(Ge::MiddleClick)}, true, {"fullscreen", "full-screen", "полный экран", "f11"}},
    {"gallery.toolbar", k::hide_the_panels_full_screen, {chord(T)}, {Gr::Gallery}, NONE, false, {}, false,
     {"toolbar", "панель", "панели", "fullscreen", "полный экран"}},
    {"gallery.group_by_day", k::group_by_date, {chord(G)}, {Gr::Gallery}, NONE, false, {}, false,
     {"group", "date", "группа", "дата", "день"}},
    {"gallery.mark_rejected", k::mark_for_deletion, {chord(Delete), chord(Backspace)}, {Gr::Gallery}, VIEWER, false,
     {}, true, {"delete", "trash", "удалить", "корзина", "удаление"}},
    {"gallery.previous", k::previous_frame, {chord(ArrowLeft)}, {Gr::Gallery}, VIEWER, false, {}, false,
     {"navigate", "листать", "page"}},
    {"gallery.next", k::next_frame, {chord(ArrowRight)}, {Gr::Gallery}, VIEWER, false, {mouse(Ge::Wheel)}, false,
     {"navigate", "листать", "page"}},
    {"gallery.first", k::first_frame, {chord(Home)}, {Gr::Gallery}, VIEWER, false, {}, false,
     {"first", "home", "первый", "начало"}},
    {"gallery.last", k::last_frame, {chord(End)}, {Gr::Gallery}, VIEWER, false, {}, false,
     {"last", "end", "последний", "конец"}},
    {"gallery.row_up", k::previous_row, {chord(ArrowUp)}, {Gr::Comparison}, GALLERY, false, {}, false,
     {"row", "ряд", "стрелка", "arrow"}},
    {"gallery.row_down", k::next_row, {chord(ArrowDown)}, {Gr::Comparison}, GALLERY, false, {}, false,
     {"row", "ряд", "стрелка", "arrow"}},
    {"gallery.page_up", k::previous_page, {chord(PageUp)}, {Gr::Comparison}, {Gr::Gallery, Gr::Viewer}, false, {},
     false, {"page", "страница", "pageup", "pagedown"}},
    {"gallery.page_down", k::next_page, {chord(PageDown)}, {Gr::Comparison}, {Gr::Gallery, Gr::Viewer}, false, {},
     false, {"page", "страница", "pageup", "pagedown"}},
    {"gallery.clear_marks", k::clear_the_tag_marks, {chord(Escape)}, {Gr::Gallery}, NONE, false, {}, true,
     {"clear", "очистить", "сброс"}},
    {"gallery.select_all", k::select_all_frames_in_the_gallery, {ctrl(A)}, {Gr::Gallery}, NONE, false, {}, false,
     {"select all", "выделить все", "все кадры", "ctrl+a"}},
    {"gallery.golden_ratio", k::golden_ratio, {ctrl(Space)}, {Gr::Gallery}, COMPARISON, false, {}, false,
     {"golden", "ratio", "подборка", "золотое", "сечение", "ctrl+space"}},
    {"gallery.cycle_edit_filter", k::edit_filter_all_edited_unedited, {shift(V)}, {Gr::Gallery}, NONE, false, {},
     false, {"edit", "filter", "правк", "фильтр", "изменённые", "исходные"}},
    {"copy_to_folder", k::copy_to_the_routing_folder, {chord(C)}, {Gr::Gallery, Gr::Viewer, Gr::Comparison}, NONE,
     false, {}, false, {"copy", "копировать", "раскладка", "каталог", "folder"}},
    {"gallery.create_album", k::create_an_album_on_yandex_disk_dots, {shift(C)}, {Gr::Gallery}, VIEWER, false, {},
     false, {"album", "disk", "альбом", "диск", "яндекс", "папка"}},
    {"copy_image_to_clipboard", k::copy_image_to_clipboard, {ctrl_shift(C)}, {Gr::Viewer}, NONE, false, {}, false,
     {"clipboard", "буфер", "копировать", "copy", "изображение"}},
    {"view.histogram", k::show_the_histogram, {chord(H)}, {Gr::Viewer, Gr::Comparison}, NONE, false, {}, true,
     {"histogram", "гистограмма", "plot"}},
    {"view.exif", k::show_exif, {chord(I)}, {Gr::Viewer, Gr::Comparison}, NONE, false, {}, true,
     {"exif", "свойства", "properties", "metadata"}},
    {"viewer.grid", k::show_hide_the_composition_grid, {chord(G)}, {Gr::Viewer, Gr::Comparison}, NONE, false, {},
     true, {"grid", "сетка", "composition", "композиция"}},
    {"viewer.zoom_in", k::zoom_in, {chord(Plus), chord(Equals)}, {Gr::Viewer}, COMPARISON, false,
     {mouse(Ge::ShiftWheel)}, false, {"zoom", "зум", "масштаб"}},
    {"viewer.zoom_out", k::zoom_out, {chord(Minus)}, {Gr::Viewer}, COMPARISON, false, {}, false,
     {"zoom", "зум", "масштаб"}},
    {"viewer.actual_size", k::actual_size, {chord(A)}, {Gr::Viewer}, COMPARISON, false, {}, false,
     {"100", "realsize", "реальный размер"}},
    {"viewer.fit", k::fit_to_screen, {chord(B)}, {Gr::Viewer}, COMPARISON, false, {}, false,
     {"fit", "по экрану", "вписать"}},
    {"viewer.close", k::close_the_viewer, {chord(Escape)}, {Gr::Viewer}, NONE, false, {}, false,
     {"close", "закрыть", "выйти"}},
    {"compare.exit", k::leave_comparison, {chord(Escape)}, {Gr::Comparison}, NONE, false, {}, false,
     {"exit", "выйти", "закрыть"}},
    {"compare.edit_panel", k::edit_panel, {chord(E)}, {Gr::Comparison}, VIEWER, false, {}, true,
     {"edit", "правка", "редактор", "editor"}},
    {"compare.rotate_left", k::rotate_left, {chord(OpenBracket)}, {Gr::Comparison}, VIEWER, false, {}, true,
     {"rotate", "поворот", "кв."}},
    {"compare.rotate_right", k::rotate_right, {chord(CloseBracket)}, {Gr::Comparison}, VIEWER, false, {}, true,
     {"rotate", "поворот", "кв."}},
    {"compare.reset", k::reset_edits, {chord(R)}, {Gr::Comparison}, VIEWER, false, {}, true,
     {"reset", "сброс", "вернуть"}},
    {"compare.undo", k::undo, {ctrl(Z)}, {Gr::Comparison}, NONE, false, {}, true, {"undo", "отменить", "назад"}},
    {"compare.redo", k::redo, {ctrl(Y)}, {Gr::Comparison}, NONE, false, {}, true, {"redo", "повторить", "вперёд"}},
    {"compare.show_original", k::before_after, {shift(B)}, {Gr::Comparison}, NONE, false, {hold(Ge::HoldCtrl)},
     true, {"before", "after", "original", "оригинал", "до", "после"}},
    {"compare.panels", k::show_hide_panels_panels_hidden_by_default, {chord(F11), chord(F)}, {Gr::Comparison}, NONE,
     false, {}, true, {"panels", "панели", "панель", "fullscreen"}},
    {"compare.reference", k::set_as_reference, {chord(D)}, {Gr::Comparison}, NONE, false, {}, true,
     {"reference", "эталон", "разность", "difference"}},
    {"compare.difference", k::difference, {shift(D)}, {Gr::Comparison}, NONE, false, {}, true,
     {"difference", "разность", "diff"}},
    {"compare.sync_view", k::sync_view, {chord(V)}, {Gr::Comparison}, NONE, false, {hold(Ge::HoldCtrlShift)}, true,
     {"sync", "синхронный", "вид"}},
    {"compare.sync_edits", k::sync_edits, {chord(P)}, {Gr::Comparison}, NONE, false, {hold(Ge::HoldCtrlAlt)}, true,
     {"sync", "синхронный", "правка"}},
    {"compare.sync_crop", k::sync_crop, {chord(K)}, {Gr::Comparison}, NONE, false, {hold(Ge::HoldAltShift)}, true,
     {"sync", "синхронный", "кадр", "crop", "кадрирование"}},
    {"compare.keeper", k::mark_as_keeper, {chord(W)}, {Gr::Comparison}, NONE, false, {}, true,
     {"keeper", "удачный", "оставить"}},
    {"compare.mark_rejected", k::mark_for_deletion, {chord(Delete)}, {Gr::Comparison}, NONE, false, {}, true,
     {"reject", "удаление", "удалить"}},
    {"compare.remove", k::remove_a_frame_from_comparison, {chord(Backspace)}, {Gr::Comparison}, NONE, false, {},
     true, {"remove", "убрать", "исключить"}},
    {"global.routing_folders", k::routing_folders, {chord(O)}, {Gr::Global}, NONE, true, {}, false,
     {"folders", "routing", "каталог", "разбор", "папки", "раскладка"}},
    {"global.demo_tour", k::demo_tour, {ctrl(D)}, {Gr::Global}, NONE, true, {}, false,
     {"demo", "tour", "демо", "тур", "показ", "демонстрация"}},
    {"gallery.send_to_device", k::send_to_device, {ctrl(E)}, {Gr::Gallery, Gr::Viewer, Gr::Comparison}, NONE, true,
     {}, false, {"send", "device", "transfer", "lan", "qr", "отправить", "устройство", "передача", "телефон"}},
    {"gallery.export_archive", k::export_selected_as_zip_dots, {ctrl_shift(E)},
     {Gr::Gallery, Gr::Viewer, Gr::Comparison}, NONE, true, {}, false,
     {"archive", "zip", "arch", "архив", "заархивировать", "выгрузить"}},
    {"global.open_shortcuts", k::open_the_keyboard_shortcuts_reference, {chord(F1)}, {Gr::Global}, NONE, true, {},
     false, {"help", "shortcuts", "справка", "клавиши", "клавиатура"}},
    {"global.exit", k::exit, {ctrl(Q)}, {Gr::Global}, NONE, true, {}, false,
     {"quit", "exit", "выход", "закрыть", "выйти"}},
    {"dialog.close", k::close_the_active_window, {chord(Escape)}, {Gr::Dialog}, NONE, true, {}, false,
     {"close", "закрыть", "escape", "esc", "диалог"}},
}};

}  // namespace kavelon_settings::detail
