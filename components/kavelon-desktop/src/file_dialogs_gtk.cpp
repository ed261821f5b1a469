// The GTK 3 file choosers. GTK is initialised once, on the dialog thread,
// and every GTK call below runs there.

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "kavelon_desktop/file_dialogs.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop {

namespace {

class GtkDialogLoop final : public DialogLoop {
public:
    bool init() override { return gtk_init_check(nullptr, nullptr) != FALSE; }
    void run() override { gtk_main(); }
    void post(std::function<void()> task) override {
        // g_idle_add on the default context is safe from any thread.
        g_idle_add(
            [](gpointer data) -> gboolean {
                std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
                (*owned)();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)));
    }
    void quit() override {
        post([] { gtk_main_quit(); });
    }
};

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// The program's window as this toolkit sees it; none on a display of
// another kind (Wayland), where a window of another client cannot be named.
GdkWindow* foreign_parent(GdkDisplay* display, unsigned long x11_window) {
#ifdef GDK_WINDOWING_X11
    if (x11_window != 0 && GDK_IS_X11_DISPLAY(display)) {
        return gdk_x11_window_foreign_new_for_display(display, x11_window);
    }
#endif
    (void)display;
    (void)x11_window;
    return nullptr;
}

// Room left in the work area for the window manager's frame.
constexpr double FRAME_ROOM = 0.9;

// The monitor the program's window is on, else the primary one.
GdkMonitor* monitor_of(GdkDisplay* display, GdkWindow* parent) {
    GdkMonitor* monitor = parent ? gdk_display_get_monitor_at_window(display, parent) : nullptr;
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

// The chooser's own size (its liking, or the last one used) can be larger
// than a small screen: it never grows past the work area of the monitor,
// and stays centred on it as the chooser settles its size after showing.
// It is kept above the program's window.
void fit_and_attach(GtkWidget* dialog, unsigned long parent_window) {
    GdkDisplay* display = gtk_widget_get_display(dialog);
    GdkWindow* parent = foreign_parent(display, parent_window);
    gtk_widget_realize(dialog);
    if (parent) gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
    if (GdkMonitor* monitor = monitor_of(display, parent)) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        GdkGeometry limits{};
        limits.max_width = static_cast<int>(area.width * FRAME_ROOM);
        limits.max_height = static_cast<int>(area.height * FRAME_ROOM);
        gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &limits, GDK_HINT_MAX_SIZE);
    }
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ALWAYS);
    if (parent) g_object_unref(parent);
}

// Runs the chooser to its end and gives the picked file's own bytes.
std::optional<std::filesystem::path> run_chooser(GtkWidget* dialog, unsigned long parent_window) {
    fit_and_attach(dialog, parent_window);
    std::optional<std::filesystem::path> picked;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            picked = std::filesystem::path(std::string(name));
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    // Let the window actually go away before the caller carries on.
    while (gtk_events_pending()) gtk_main_iteration();
    return picked;
}

// The buttons' words in the interface language, read on the calling thread:
// the dialog thread never learns that language.
struct Buttons {
    std::string cancel;
    std::string accept;

    static Buttons with(i18n::Key accept) {
        return {std::string(i18n::tr(i18n::keys::dialog_cancel)), std::string(i18n::tr(accept))};
    }
};

GtkWidget* new_chooser(const std::string& title, GtkFileChooserAction action, const Buttons& buttons) {
    return gtk_file_chooser_dialog_new(title.c_str(), nullptr, action, buttons.cancel.c_str(), GTK_RESPONSE_CANCEL,
                                       buttons.accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
}

void set_folder(GtkWidget* dialog, const std::optional<std::filesystem::path>& folder) {
    if (folder) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder->c_str());
}

}  // namespace

std::unique_ptr<DialogLoop> make_gtk_dialog_loop() { return std::make_unique<GtkDialogLoop>(); }

GtkFileDialogs::GtkFileDialogs() : thread_(make_gtk_dialog_loop()) {}

std::optional<std::filesystem::path> GtkFileDialogs::save_file(const SaveFileRequest& request) {
    return thread_.call([request, buttons = Buttons::with(i18n::keys::dialog_save), parent = parent_.load()] {
        GtkWidget* dialog = new_chooser(request.title, GTK_FILE_CHOOSER_ACTION_SAVE, buttons);
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        set_folder(dialog, request.current_folder);
        if (!request.suggested_name.empty()) {
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), request.suggested_name.c_str());
        }
        add_filters(GTK_FILE_CHOOSER(dialog), request.filters);
        return run_chooser(dialog, parent);
    });
}

std::optional<std::filesystem::path> GtkFileDialogs::open_file(const OpenFileRequest& request) {
    return thread_.call([request, buttons = Buttons::with(i18n::keys::dialog_open), parent = parent_.load()] {
        GtkWidget* dialog = new_chooser(request.title, GTK_FILE_CHOOSER_ACTION_OPEN, buttons);
        set_folder(dialog, request.current_folder);
        add_filters(GTK_FILE_CHOOSER(dialog), request.filters);
        return run_chooser(dialog, parent);
    });
}

std::shared_ptr<GtkFileDialogs> gtk_dialogs() {
    // GTK can be initialised only once per process, so there is one thread.
    static const std::shared_ptr<GtkFileDialogs> dialogs = std::make_shared<GtkFileDialogs>();
    return dialogs;
}

std::shared_ptr<FileDialogs> make_gtk_file_dialogs() { return gtk_dialogs(); }

}  // namespace kavelon_desktop
