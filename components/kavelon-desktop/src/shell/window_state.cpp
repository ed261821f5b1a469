/*
 * Keeps the window's geometry inside ImGui's settings text and moves that text to and from a file.
 * Registration adds a handler to the current context, and must come before loading so that the
 * section is recognised. On load the file is filtered and then parsed by ImGui, which passes each
 * line to the handler; on save ImGui calls the handler to add its section.
 */
#include "shell/window_state.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <imgui.h>
#include <imgui_internal.h>

#include "kavelon_base/atomic_file.hpp"
#include "kavelon_base/log.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "shell/window_state_filter.hpp"

namespace kavelon_desktop {

namespace {

constexpr const char* TYPE_NAME = "Kavelon";

// Null for another section name makes ImGui skip that section's lines.
void* read_open(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    return std::string_view(name) == "Window" ? handler->UserData : nullptr;
}

void read_line(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    auto* g = static_cast<WindowGeometry*>(entry);
    int a = 0;
    int b = 0;
    // A size must be positive in both parts: "Size=0,600" matches no branch and leaves the earlier
    // size. A place may be negative, as on a monitor left of the primary one.
    if (std::sscanf(line, "Size=%d,%d", &a, &b) == 2 && a > 0 && b > 0) g->size = {a, b};
    else if (std::sscanf(line, "Pos=%d,%d", &a, &b) == 2) g->pos = {a, b};
    else if (std::sscanf(line, "Maximized=%d", &a) == 1) g->maximized = a != 0;
}

void write_all(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    const auto* g = static_cast<const WindowGeometry*>(handler->UserData);
    out->appendf("[%s][Window]\n", TYPE_NAME);
    if (g->size) out->appendf("Size=%d,%d\n", g->size->first, g->size->second);
    if (g->pos) out->appendf("Pos=%d,%d\n", g->pos->first, g->pos->second);
    out->appendf("Maximized=%d\n\n", g->maximized ? 1 : 0);
}

}  // namespace

void register_window_state_handler(WindowGeometry* geometry) {
    ImGuiSettingsHandler handler;
    handler.TypeName = TYPE_NAME;
    // ImGui finds the handler for a section by this hash, so it must be made from the same name.
    handler.TypeHash = ImHashStr(TYPE_NAME);
    handler.ReadOpenFn = read_open;
    handler.ReadLineFn = read_line;
    handler.WriteAllFn = write_all;
    handler.UserData = geometry;
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

void load_window_state(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) return;
    std::ostringstream text;
    bool read = false;
    // Anything but a regular file (a FIFO would block the start) is unusable.
    if (std::filesystem::is_regular_file(status)) {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            text << in.rdbuf();
            // Checks the input stream, not the text: copying an empty file sets the fail bit on
            // the text stream, yet counts as read.
            read = !in.bad();
        }
    }
    if (!read) {
        LOG_WARN("kavelon", "файл состояния окна не читается, окно откроется с начальными размерами ({})",
                 kavelon_domain::photo_key::path_token(file));
        return;
    }
    const FilteredWindowState kept = filter_window_state(text.str());
    if (kept.dropped) {
        LOG_WARN("kavelon", "файл состояния окна повреждён, его неверные записи пропущены ({})",
                 kavelon_domain::photo_key::path_token(file));
    }
    if (!kept.text.empty()) ImGui::LoadIniSettingsFromMemory(kept.text.data(), kept.text.size());
}

bool save_window_state(const std::filesystem::path& file) {
    std::size_t size = 0;
    // The text belongs to the ImGui context and is reused by the next save, so it is written out
    // at once.
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    auto written = kavelon_base::write_file_atomic(file, std::string_view(text, size));
    if (!written) {
        LOG_WARN("kavelon", "состояние окна не сохранено: {}", written.error());
        return false;
    }
    return true;
}

}  // namespace kavelon_desktop
