#pragma once
// Fakes and helpers for the trash tests: a deletion backend that moves
// files into a folder of its own, a Disk trash in memory, and a click on a
// window's button through the pointer.

#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavelon_domain/disk_source.hpp"
#include "kavelon_tags/deletion_backend.hpp"
#include "kavelon_tags/held_jobs.hpp"
#include "support.hpp"

namespace app_test {

using kavelon_tags::HeldJobs;

// Moves a target's file into `bin` unless its id is refused or the file no
// longer matches its snapshot; records the ids it was handed.
class FolderTrash final : public kavelon_tags::DeletionBackend {
public:
    explicit FolderTrash(std::filesystem::path bin) : bin_(std::move(bin)) {}
    std::set<std::string> refuse;
    std::vector<std::string> calls;

    std::vector<kavelon_tags::TrashOutcome> move_to_trash(const std::optional<kavelon_domain::PhotoSource>&,
                                                          std::span<const kavelon_tags::RejectTarget> targets) override {
        std::vector<kavelon_tags::TrashOutcome> out;
        for (const auto& t : targets) {
            std::lock_guard lock(mutex_);
            calls.push_back(t.id.text());
            if (refuse.contains(t.id.text()) || !t.snapshot || !t.snapshot->verify()) {
                out.push_back(kavelon_tags::TrashOutcome::failed(
                    kavelon_tags::TrashFailure(kavelon_tags::TrashFailure::Case::IdentityChanged)));
                continue;
            }
            std::filesystem::create_directories(bin_);
            std::filesystem::rename(t.snapshot->path, bin_ / t.snapshot->path.filename());
            out.push_back(kavelon_tags::TrashOutcome::moved());
        }
        return out;
    }

private:
    std::filesystem::path bin_;
    std::mutex mutex_;
};

// A Disk trash of `count` items named f0.jpg, f1.jpg …, from /Photos.
class MemoryDiskTrash final : public kavelon_domain::DiskSourceBackend {
public:
    std::size_t count = 3;
    bool has_trash = true;
    std::optional<std::string> list_error;
    std::map<std::string, std::string> restore_errors;
    std::vector<std::string> restored;
    int listings = 0;

    static kavelon_domain::TrashedResource item(std::size_t i) {
        kavelon_domain::TrashedResource r;
        r.name = "f" + std::to_string(i) + ".jpg";
        r.path = *kavelon_domain::RemotePath::parse("/trash/" + r.name);
        r.origin_path = *kavelon_domain::RemotePath::parse("/Photos/" + r.name);
        r.size = 2048;
        r.deleted = kavelon_domain::Timestamp(1'700'000'000);
        return r;
    }

    std::expected<kavelon_domain::RemotePage, std::string> list_folder(const kavelon_domain::RemotePath&,
                                                                       std::uint64_t, std::uint64_t) override {
        return std::unexpected("unused");
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const kavelon_domain::RemotePath&) override {
        return std::unexpected("unused");
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(
        const kavelon_domain::RemotePath&) override {
        return std::unexpected("unused");
    }
    std::expected<kavelon_domain::RemotePage, std::string> list_stream(std::uint64_t, std::uint64_t) override {
        return std::unexpected("unused");
    }
    bool supports_trash() const override { return has_trash; }
    std::expected<std::vector<kavelon_domain::TrashedResource>, std::string> list_trash(std::uint64_t offset,
                                                                                        std::uint64_t limit) override {
        if (offset == 0) ++listings;
        if (list_error) return std::unexpected(*list_error);
        std::vector<kavelon_domain::TrashedResource> page;
        for (std::uint64_t i = offset; i < count && i < offset + limit; ++i) page.push_back(item(i));
        return page;
    }
    std::expected<void, std::string> restore_from_trash(const kavelon_domain::RemotePath& trashed) override {
        restored.push_back(trashed.text());
        if (const auto e = restore_errors.find(trashed.text()); e != restore_errors.end()) {
            return std::unexpected(e->second);
        }
        return {};
    }
};

inline ImGuiWindow* window_by_id(const char* id) {
    return ImGui::FindWindowByID(ImHashStr((std::string("###") + id).c_str()));
}

// Points the pointer at each place of the window until the button is under
// it, then presses and releases it there. False when no such button shows.
inline bool click_button(kavelon_ui::HeadlessUi& ui, const std::function<void()>& frame, const char* window_id,
                         const std::string& label) {
    // A window that just opened takes a frame or two to find its size.
    for (int i = 0; i < 3; ++i) frame();
    ImGuiWindow* w = window_by_id(window_id);
    if (w == nullptr) return false;
    const ImGuiID id = w->GetID(label.c_str());
    const ImVec2 min = w->Pos;
    const ImVec2 max(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
    for (float y = min.y + 2.0f; y < max.y; y += 4.0f) {
        for (float x = min.x + 2.0f; x < max.x; x += 8.0f) {
            ui.set_mouse(ImVec2(x, y), false);
            frame();
            if (GImGui->HoveredId != id) continue;
            ui.set_mouse(ImVec2(x, y), true);
            frame();
            ui.set_mouse(ImVec2(x, y), false);
            frame();
            ui.set_pointer(std::nullopt);
            return true;
        }
    }
    ui.set_pointer(std::nullopt);
    return false;
}

}  // namespace app_test
