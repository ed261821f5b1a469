/*
 * Checks that file dialogs run on one thread of their own while the caller waits for the answer,
 * first with a plain task queue in place of the toolkit, then with real GTK choosers on a private
 * X server. The queue writes what happened into a record the test shares, since DialogThread owns
 * the loop itself. With GTK the test thread is blocked inside the dialog call, so a helper thread
 * started beforehand keeps posting a callback to the GTK loop. That callback notes what the
 * chooser shows, answers it and hands the findings back through a SeenDialog.
 */
#include "kavelon_desktop/file_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <deque>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "xvfb.hpp"
// Last: Xlib's macros (None, Status, Bool) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::DialogLoop;
using kavelon_desktop::DialogThread;

// A loop like GTK's: posted tasks run one by one on the loop's thread.
struct LoopRecord {
    // The loop writes the fields below from its own thread, under this lock.
    std::mutex mutex;
    int inits = 0;
    std::thread::id loop_thread;
    // An id is added before its task runs, so it is there by the time the caller has its answer.
    std::vector<std::thread::id> task_threads;
};

// mutex_ guards tasks_ and quit_, which post() and quit() change while run() waits on another
// thread. The record has a lock of its own.
class QueueLoop final : public DialogLoop {
public:
    QueueLoop(std::shared_ptr<LoopRecord> record, bool can_start)
        : record_(std::move(record)), can_start_(can_start) {}

    // A failed start is counted too, which lets a test tell one attempt from a retry.
    bool init() override {
        std::lock_guard lock(record_->mutex);
        ++record_->inits;
        record_->loop_thread = std::this_thread::get_id();
        return can_start_;
    }
    void run() override {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The condition is tested before sleeping, so a task posted before run() got here is
            // not missed.
            wake_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
            // Quitting wins over waiting tasks: those still queued are dropped without being run.
            if (quit_) return;
            // The task is taken out under the lock but run without it. Otherwise a task that posts
            // or quits would deadlock, and other threads could not post for as long as a dialog is
            // open.
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            {
                std::lock_guard r(record_->mutex);
                record_->task_threads.push_back(std::this_thread::get_id());
            }
            task();
            lock.lock();
        }
    }
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }
    void quit() override {
        std::lock_guard lock(mutex_);
        quit_ = true;
        wake_.notify_one();
    }

private:
    std::shared_ptr<LoopRecord> record_;
    bool can_start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
};

TEST(DialogThread, StartsOnceAndRunsEveryDialogOnItsOwnThreadWhileTheCallerWaits) {
    auto record = std::make_shared<LoopRecord>();
    DialogThread thread(std::make_unique<QueueLoop>(record, true));
    EXPECT_EQ(record->inits, 0);  // nothing starts before the first dialog

    std::atomic<bool> finished{false};
    auto first = thread.call([&] {
        // The pause gives a call that does not wait the time to return early and find finished
        // still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
        return std::optional<fs::path>("/chosen/a.sqlite");
    });
    EXPECT_TRUE(finished);  // the call returned only after the dialog ended
    EXPECT_EQ(first, fs::path("/chosen/a.sqlite"));
    EXPECT_EQ(thread.call([] { return std::optional<fs::path>(); }), std::nullopt);

    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->inits, 1);
    // One task per call, the one that answered nothing included.
    ASSERT_EQ(record->task_threads.size(), 2u);
    for (auto id : record->task_threads) {
        EXPECT_EQ(id, record->loop_thread);
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// Overlapping dialogs would raise inside to 2 and most with it; the sleep in the dialog makes an
// overlap likely if calls were not queued.
TEST(DialogThread, CallersOnSeveralThreadsAreServedOneAtATime) {
    auto record = std::make_shared<LoopRecord>();
    DialogThread thread(std::make_unique<QueueLoop>(record, true));
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> callers;
    // Sized before the threads start: each writes its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<std::optional<fs::path>> answers(4);
    for (int i = 0; i < 4; ++i) {
        // The index is copied, because the loop moves on while the thread is still starting.
        callers.emplace_back([&, i] {
            answers[i] = thread.call([&, i] {
                most = std::max(most.load(), ++inside);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                --inside;
                return std::optional<fs::path>(std::to_string(i));
            });
        });
    }
    for (auto& c : callers) c.join();
    EXPECT_EQ(most, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(answers[i], fs::path(std::to_string(i)));
    EXPECT_EQ(record->inits, 1);
}

TEST(DialogThread, ToolkitThatCannotStartAnswersNothingAndIsNotRetried) {
    auto record = std::make_shared<LoopRecord>();
    DialogThread thread(std::make_unique<QueueLoop>(record, false));
    bool ran = false;
    EXPECT_EQ(thread.call([&] {
        ran = true;
        return std::optional<fs::path>("/x");
    }),
              std::nullopt);
    // The second call gets the same empty answer while inits stays at 1, so the failed start is
    // remembered.
    EXPECT_EQ(thread.call([] { return std::optional<fs::path>("/x"); }), std::nullopt);
    EXPECT_FALSE(ran);
    EXPECT_EQ(record->inits, 1);
}

TEST(DialogThread, DialogThatThrowsIsACancel) {
    DialogThread thread(std::make_unique<QueueLoop>(std::make_shared<LoopRecord>(), true));
    EXPECT_EQ(thread.call([]() -> std::optional<fs::path> { throw std::runtime_error("toolkit"); }),
              std::nullopt);
    // The exception must not end the loop's thread: the next dialog is still served.
    EXPECT_EQ(thread.call([] { return std::optional<fs::path>("/after"); }), fs::path("/after"));
}

// What the answering side saw of the dialog it closed.
struct SeenDialog {
    // Set last on the GTK thread and polled by the helper thread. Being atomic, it also makes the
    // plain fields written before it visible to whoever sees it true.
    std::atomic<bool> done{false};
    std::string title;
    std::string current_name;
    std::string filter;
    std::string cancel, accept;      // the buttons' labels
    std::string started_in;          // the folder it opened in
    // Left empty, the chooser is cancelled.
    std::optional<fs::path> folder;  // set: accept with this folder
    // Set: answered only once the server shows the chooser, at the same
    // place twice in a row.
    bool placed = false;
    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
        // An X window id; 0 when the chooser names no window to stay above.
        unsigned long transient_for = 0;
        friend bool operator==(const Place&, const Place&) = default;
    };
    std::optional<Place> place;
};

// Where the server shows the chooser, and the window it is kept above;
// none before it is mapped.
std::optional<SeenDialog::Place> on_server(GtkWidget* chooser) {
    if (!gtk_widget_get_mapped(chooser)) return std::nullopt;
    GdkWindow* window = gtk_widget_get_window(chooser);
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const Window id = GDK_WINDOW_XID(window);
    XWindowAttributes attributes{};
    // GTK's own mapped flag can run ahead of the server, so the server is asked as well whether
    // the window is viewable.
    if (XGetWindowAttributes(display, id, &attributes) == 0 || attributes.map_state != IsViewable) return std::nullopt;
    SeenDialog::Place place;
    Window child = 0;
    // The attributes give a position relative to the parent window. Translating the corner (0, 0)
    // to the root gives the place on the screen.
    XTranslateCoordinates(display, id, attributes.root, 0, 0, &place.x, &place.y, &child);
    place.width = attributes.width;
    place.height = attributes.height;
    Window parent = 0;
    if (XGetTransientForHint(display, id, &parent) != 0) place.transient_for = parent;
    return place;
}

// The label keeps its mnemonic underscore, as in "_Cancel". A missing button or label gives an
// empty string, since a std::string cannot be built from null.
std::string button_label(GtkDialog* dialog, int response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    const gchar* label = button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
    return label != nullptr ? label : "";
}

// On the GTK thread: closes the first visible file chooser, if any.
gboolean answer_chooser(gpointer data) {
    auto* seen = static_cast<SeenDialog*>(data);
    GList* windows = gtk_window_list_toplevels();
    // Several callbacks may be queued by the time one has answered; done turns the later ones into
    // no-ops.
    for (GList* w = windows; w != nullptr && !seen->done; w = w->next) {
        if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
        if (seen->placed) {
            const auto now = on_server(GTK_WIDGET(w->data));
            // The first place seen differs from the empty one and is just stored. With passes
            // seeing none, A, B, B, the chooser is answered at the fourth; a chooser still being
            // moved or resized starts the count again.
            if (!now || now != seen->place) {
                seen->place = now;
                continue;
            }
        }
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(w->data);
        seen->title = gtk_window_get_title(GTK_WINDOW(w->data));
        // An open chooser has no name field, so current_name stays empty there.
        if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gchar* name = gtk_file_chooser_get_current_name(chooser);
            seen->current_name = name != nullptr ? name : "";
            g_free(name);
        }
        if (GtkFileFilter* f = gtk_file_chooser_get_filter(chooser))
            seen->filter = gtk_file_filter_get_name(f);
        seen->cancel = button_label(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
        seen->accept = button_label(GTK_DIALOG(w->data), GTK_RESPONSE_ACCEPT);
        // Read before the folder is changed below, or it would report the test's folder and not
        // the starting one.
        if (gchar* started = gtk_file_chooser_get_current_folder(chooser)) {
            seen->started_in = started;
            g_free(started);
        }
        if (seen->folder) gtk_file_chooser_set_current_folder(chooser, seen->folder->c_str());
        gtk_dialog_response(GTK_DIALOG(w->data), seen->folder ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        // Comes after all the other fields, because the helper thread stops as soon as it sees
        // this.
        seen->done = true;
    }
    // The list belongs to the caller, the windows in it do not.
    g_list_free(windows);
    // Each callback runs once; the helper thread posts a new one for the next try.
    return G_SOURCE_REMOVE;
}

// Keeps asking the GTK thread to answer until a chooser was closed, for up
// to two minutes: it comes up slowly on a busy machine.
std::thread answerer(SeenDialog& seen) {
    return std::thread([&seen] {
        // 2400 tries 50 ms apart make the 120 seconds.
        for (int i = 0; i < 2400 && !seen.done; ++i) {
            g_idle_add(answer_chooser, &seen);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

TEST(GtkFileDialogs, RealChoosersUnderXvfb) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    kavelon_test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.display()) << "Xvfb did not start";
    kavelon_test::use_for_gtk(xvfb);
    kavelon_base::TempDir dir;
    const kavelon_desktop::FileFilter filter{"SQLite", {"sqlite", "db"}};
    {
        kavelon_desktop::GtkFileDialogs dialogs;

        SeenDialog saved;
        saved.folder = dir.path();
        // Started before the dialog opens, because save_file does not return until the chooser is
        // answered.
        auto t = answerer(saved);
        const auto chosen =
            dialogs.save_file({"Сохранить резервную копию базы", "Kavelon-cache-1.sqlite", {filter}, {}});
        t.join();
        ASSERT_TRUE(saved.done);
        EXPECT_EQ(saved.title, "Сохранить резервную копию базы");
        EXPECT_EQ(saved.current_name, "Kavelon-cache-1.sqlite");
        EXPECT_EQ(saved.filter, "SQLite");
        EXPECT_EQ(saved.cancel, "_Отмена");
        EXPECT_EQ(saved.accept, "_Сохранить");
        // The folder set by the helper joined with the suggested name.
        EXPECT_EQ(chosen, dir / "Kavelon-cache-1.sqlite");

        // The buttons speak the language of the thread that asked.
        const i18n::ScopedLang english(i18n::Lang::En);
        // No folder is set, so this one is cancelled and open_file must answer nothing.
        SeenDialog cancelled;
        auto t2 = answerer(cancelled);
        const auto none = dialogs.open_file({"Choose a backup to restore", {filter}, dir.path()});
        t2.join();
        ASSERT_TRUE(cancelled.done);
        EXPECT_EQ(cancelled.title, "Choose a backup to restore");
        EXPECT_EQ(cancelled.cancel, "_Cancel");
        EXPECT_EQ(cancelled.accept, "_Open");
        EXPECT_EQ(cancelled.started_in, dir.path().string());
        EXPECT_EQ(none, std::nullopt);
    }
}

// A screen smaller than the chooser's own liking: both kinds of chooser,
// the second one after the first left its size behind, stay within it
// whole, centred, and kept above the program's window.
TEST(GtkFileDialogs, ChoosersFitASmallScreenAboveTheProgramsWindow) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // Must match the size in the Xvfb screen string below.
    constexpr int SCREEN_W = 1280;
    constexpr int SCREEN_H = 800;
    kavelon_test::Xvfb xvfb("1280x800x24");
    ASSERT_TRUE(xvfb.display()) << "Xvfb did not start";
    kavelon_test::use_for_gtk(xvfb);
    // A connection apart from GTK's, so the parent is another client's window, known to GTK by its
    // id alone.
    Display* program = XOpenDisplay(xvfb.display()->c_str());
    ASSERT_NE(program, nullptr);
    const Window window =
        XCreateSimpleWindow(program, DefaultRootWindow(program), 0, 0, SCREEN_W, SCREEN_H, 0, 0, 0);
    XMapWindow(program, window);
    // Waits until the server has created the window; GTK refers to it over another connection,
    // where the request could otherwise arrive first.
    XSync(program, False);
    kavelon_base::TempDir dir;
    {
        // The scope ends the dialogs before the window they are kept above is destroyed.
        kavelon_desktop::GtkFileDialogs dialogs;
        dialogs.set_parent_window(window);
        // Both are cancelled, so their answers are dropped.
        const std::function<void()> openings[] = {
            [&] { (void)dialogs.save_file({"Save the archive", "Kavelon.zip", {{"ZIP", {"zip"}}}, dir.path()}); },
            [&] { (void)dialogs.open_file({"Choose a backup to restore", {{"SQLite", {"sqlite"}}}, dir.path()}); },
        };
        for (const auto& open : openings) {
            SeenDialog seen;
            seen.placed = true;
            auto t = answerer(seen);
            open();
            t.join();
            ASSERT_TRUE(seen.done && seen.place);
            const SeenDialog::Place& p = *seen.place;
            EXPECT_GE(p.x, 0);
            EXPECT_GE(p.y, 0);
            // The sum is one past the last column, so 1280 still fits.
            EXPECT_LE(p.x + p.width, SCREEN_W) << p.width << "x" << p.height << " at " << p.x;
            EXPECT_LE(p.y + p.height, SCREEN_H) << p.width << "x" << p.height << " at " << p.y;
            // A chooser 900 wide belongs at x = 190, as 190 + 450 = 640. The tolerance of 2
            // absorbs the rounding of odd sizes.
            EXPECT_NEAR(p.x + p.width / 2, SCREEN_W / 2, 2) << "centred";
            EXPECT_NEAR(p.y + p.height / 2, SCREEN_H / 2, 2);
            EXPECT_EQ(p.transient_for, window);
        }
    }
    XDestroyWindow(program, window);
    XCloseDisplay(program);
}

}  // namespace
