#pragma once
// Native file choosers. The toolkit runs on a dialog thread of its own,
// started on first use; each dialog is handed to it and the caller waits
// for the answer.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavelon_desktop {

struct FileFilter {
    std::string name;                     // "SQLite"
    std::vector<std::string> extensions;  // without the dot: "sqlite", "db"
};

struct SaveFileRequest {
    std::string title;
    std::string suggested_name;
    std::vector<FileFilter> filters;
    std::optional<std::filesystem::path> current_folder;
};

struct OpenFileRequest {
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<std::filesystem::path> current_folder;
};

// Blocking: each call returns once the user has closed the dialog; nothing
// when cancelled or when no dialog can be shown.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Asks before replacing an existing file.
    virtual std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) = 0;
    virtual std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) = 0;
};

// The toolkit's main loop as the dialog thread sees it.
class DialogLoop {
public:
    virtual ~DialogLoop() = default;
    // Dialog thread, once: false when the toolkit cannot start (no display).
    virtual bool init() = 0;
    // Dialog thread: runs posted tasks until quit().
    virtual void run() = 0;
    // Any thread: `task` runs on the dialog thread from an idle callback.
    virtual void post(std::function<void()> task) = 0;
    // Any thread: makes run() return.
    virtual void quit() = 0;
};

// Owns the dialog thread. call() starts it on first use, hands the dialog
// over and waits; it must not be called from the dialog thread itself.
class DialogThread {
public:
    explicit DialogThread(std::unique_ptr<DialogLoop> loop);
    ~DialogThread();
    DialogThread(const DialogThread&) = delete;
    DialogThread& operator=(const DialogThread&) = delete;

    // Nothing when the toolkit failed to start (then every later call too).
    std::optional<std::filesystem::path> call(std::function<std::optional<std::filesystem::path>()> dialog);
    // Hands the task over without waiting for it; false when the toolkit
    // failed to start.
    bool post(std::function<void()> task);

private:
    bool ensure_started();

    std::unique_ptr<DialogLoop> loop_;
    std::mutex mutex_;  // one dialog at a time; guards the start
    std::thread thread_;
    enum class State { NotStarted, Running, Failed } state_ = State::NotStarted;
};

// The GTK 3 choosers over a dialog thread of their own. GTK starts once per
// process: the program uses make_gtk_file_dialogs; a test may make one.
// Every chooser fits the work area of the monitor it opens on.
class GtkFileDialogs final : public FileDialogs {
public:
    GtkFileDialogs();
    std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) override;
    std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) override;
    // Any other toolkit work, on the same thread, without waiting.
    bool post(std::function<void()> task) { return thread_.post(std::move(task)); }
    // The X11 window the choosers belong to: they open centred on it and
    // are kept above it. 0, the default: none. Any thread.
    void set_parent_window(unsigned long x11_window) { parent_ = x11_window; }

private:
    DialogThread thread_;
    std::atomic<unsigned long> parent_{0};
};

// The process's one GtkFileDialogs.
std::shared_ptr<FileDialogs> make_gtk_file_dialogs();
std::shared_ptr<GtkFileDialogs> gtk_dialogs();
// The GTK 3 loop alone (gtk_init_check, gtk_main, g_idle_add).
std::unique_ptr<DialogLoop> make_gtk_dialog_loop();

}  // namespace kavelon_desktop
