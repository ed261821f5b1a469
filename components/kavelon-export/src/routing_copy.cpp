/*
 * Copies, links or renders the items of a job into folders below its root and reports counts and
 * errors. CopyRun takes one item after another: place resolves the source, ready_folder makes the
 * folder and sets real_folder_, and the placing methods then rely on both. A failed item adds an
 * error and the run goes on; only a root that cannot be made ends it at once. A session runs the
 * same code through SingleReport and shares the cancel flag with it.
 */
#include "kavelon_export/routing_copy.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "kavelon_domain/photo_source.hpp"
#include "kavelon_export/edited_copy.hpp"
#include "kavelon_export/layout.hpp"
#include "kavelon_export/new_file.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/media_source.hpp"

namespace kavelon_export {

namespace fs = std::filesystem;

namespace {

using kavelon_domain::source::display_path;

std::string line(std::string_view subject, std::string_view error) {
    std::string out(subject);
    out += ": ";
    out += error;
    return out;
}

// Only the normal components: the target never leaves the root.
fs::path relative_folder(std::string_view dir) {
    fs::path out;
    // Dot parts are dropped, not resolved: "/a/../b/" becomes "a/b". relative_path removes a
    // leading slash, which would otherwise make the joined path replace the root.
    for (const fs::path& part : fs::path(dir).relative_path()) {
        if (part.empty() || part == "." || part == "..") continue;
        out /= part;
    }
    return out;
}

// Whole components are compared, so /photos2 is not inside /photos, while /photos itself is. Both
// paths must be canonical, as a ".." would be compared as a plain name.
bool inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// Relative from the link's folder to the file; both canonical.
std::string link_text(const fs::path& folder, const fs::path& file) {
    auto f = folder.begin();
    auto t = file.begin();
    while (f != folder.end() && t != file.end() && *f == *t) ++f, ++t;
    fs::path text;
    for (; f != folder.end(); ++f) {
        if (!f->empty()) text /= "..";
    }
    for (; t != file.end(); ++t) text /= *t;
    return text.string();
}

// exists follows links, so a link whose file is gone counts as nothing here, and so does a path
// that cannot be examined.
bool something_at(const fs::path& target) {
    std::error_code ec;
    return fs::exists(target, ec);
}

class CopyRun {
public:
    explicit CopyRun(const RoutingCopyJob& job) : job_(job) {}

    RoutingCopyReport run(const std::atomic<bool>& cancel) {
        std::error_code ec;
        fs::create_directories(job_.root, ec);
        if (ec) {
            report_.errors.push_back(line(display_path(job_.root), ec.message()));
            return std::move(report_);
        }
        if (job_.source_root) {
            auto canonical = fs::canonical(*job_.source_root, ec);
            if (!ec) source_root_ = std::move(canonical);
        }
        for (const RoutingCopyItem& item : job_.items) {
            // Cancelling takes effect between items; what was placed before stays and is in the
            // report.
            if (cancel.load()) break;
            place(item);
        }
        // A member is not moved by a plain return, hence the move. It takes the report out, so a
        // CopyRun serves a single run.
        return std::move(report_);
    }

private:
    void place(const RoutingCopyItem& item) {
        const bool remote = routing::is_remote_source(item.source);
        fs::path read_path;
        std::error_code ec;
        if (remote) {
            read_path = item.source;
        } else {
            // canonical follows links, so the test below judges where the file really lies, and it
            // fails when the file does not exist.
            read_path = fs::canonical(item.source, ec);
            if (ec) {
                report_.errors.push_back(display_path(fs::path(item.source)));
                return;
            }
            if (source_root_ && !inside(read_path, *source_root_)) {
                ++report_.outside;
                return;
            }
        }
        const std::string name = routing::display_name(item.name);
        const fs::path relative = relative_folder(item.dir);
        // Joining an empty path would add a trailing separator, so the root is used as it is.
        const fs::path folder = relative.empty() ? job_.root : job_.root / relative;
        if (!ready_folder(folder)) return;
        bool placed = false;
        if (item.original) placed = remote ? copy_remote(read_path, folder / name, name)
                                           : place_local(read_path, folder, name);
        // render stands left of the || so that it runs even when the original has already been
        // placed. An item may ask for both.
        if (item.recipe) placed = render(read_path, folder, name, *item.recipe) || placed;
        // The first folder that received a file, or already held one, is the one reported.
        if (placed && !report_.folder) report_.folder = folder;
    }

    // Makes the folder once for a run of items that share it, and knows
    // its canonical path.
    bool ready_folder(const fs::path& folder) {
        if (made_ && *made_ == folder) return true;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            report_.errors.push_back(line(display_path(folder), ec.message()));
            return false;
        }
        // Set only after success, so the next item with a folder that failed tries again.
        made_ = folder;
        real_folder_ = fs::canonical(folder, ec);
        // Copies can do without the canonical path; only links need it, and place_local reports an
        // error for them when it is absent.
        if (ec) real_folder_.reset();
        return true;
    }

    bool copy_remote(const fs::path& read_path, const fs::path& target, const std::string& name) {
        // Looking first spares reading a remote file whose name is already taken.
        if (something_at(target)) return kept();
        auto bytes = kavelon_preview::media_source::read(read_path);
        if (!bytes) return failed(name, bytes.error().message());
        return write_new(target, name, [&](NewFile& file) { return file.write_all(**bytes); }, report_.copied);
    }

    // Returns false without a count or an error when the source already lies at the target, so
    // that case alone does not set the reported folder.
    bool place_local(const fs::path& read_path, const fs::path& folder, const std::string& name) {
        const fs::path target = folder / name;
        std::error_code ec;
        // The source file itself, not a link to it: a link made by an
        // earlier run is already there.
        if (real_folder_ && *real_folder_ / name == read_path) return false;
        if (!job_.links) {
            if (something_at(target)) return kept();
            return write_new(target, name, [&](NewFile& file) { return file.copy_from(read_path); },
                             report_.copied);
        }
        // symlink_status looks at the link itself, so a link whose file is gone still holds its
        // name and is kept. something_at would miss it.
        if (fs::exists(fs::symlink_status(target, ec))) return kept();
        if (!real_folder_) return failed(name, std::make_error_code(std::errc::no_such_file_or_directory).message());
        if (::symlink(link_text(*real_folder_, read_path).c_str(), target.c_str()) != 0) {
            // symlink does not replace anything; a name taken since the check above counts as
            // existing, not as an error.
            if (errno == EEXIST) return kept();
            return failed(name, std::error_code(errno, std::generic_category()).message());
        }
        ++report_.linked;
        return true;
    }

    bool render(const fs::path& read_path, const fs::path& folder, const std::string& name,
                const kavelon_domain::EditRecipe& recipe) {
        const std::string edited_name = routing::edited_file_name(name);
        const fs::path target = folder / edited_name;
        if (something_at(target)) return kept();
        auto written = routing::write_edited_new(read_path.native(), target, recipe, job_.quality);
        if (!written) return failed(edited_name, written.error());
        // The name can be taken while the copy is being rendered, after the check above, so the
        // result has to be asked too.
        if (*written == Placement::Taken) return kept();
        ++report_.edited;
        return true;
    }

    // Fills a temporary beside the target and places it without replacing
    // anything.
    template <class Fill>
    bool write_new(const fs::path& target, const std::string& name, Fill fill, std::size_t& counter) {
        auto temp = TempFile::beside(target);
        if (!temp) return failed(name, temp.error().message());
        auto written = fill(temp->file());
        // Closing comes before placing because a write error may show up only then, and a broken
        // file must not get the final name. A failed fill skips the close and keeps its own error.
        if (written) written = temp->file().close();
        if (!written) return failed(name, written.error().message());
        auto placed = place_new(temp->path(), target);
        if (!placed) return failed(name, placed.error().message());
        if (*placed == Placement::Taken) return kept();
        // Reached only when the file has its final name; the earlier returns leave the temporary
        // unreleased.
        temp->release();
        ++counter;
        return true;
    }

    // A file already there counts as placed, so repeating a finished export still reports its
    // folder.
    bool kept() {
        ++report_.existing;
        return true;
    }
    bool failed(std::string_view subject, std::string_view error) {
        report_.errors.push_back(line(subject, error));
        return false;
    }

    // A reference: the job must outlive the run.
    const RoutingCopyJob& job_;
    RoutingCopyReport report_;
    std::optional<fs::path> source_root_;
    std::optional<fs::path> made_;
    std::optional<fs::path> real_folder_;
};

}  // namespace

namespace routing {

bool is_remote_source(std::string_view source) {
    return kavelon_preview::media_source::is_remote(fs::path(source));
}

bool any_remote(const std::vector<RoutingCopyItem>& items) {
    return std::ranges::any_of(items, [](const RoutingCopyItem& item) { return is_remote_source(item.source); });
}

RoutingCopyReport run_copy(const RoutingCopyJob& job, const std::atomic<bool>& cancel) {
    return CopyRun(job).run(cancel);
}

}  // namespace routing

RoutingCopySession RoutingCopySession::spawn(RoutingCopyJob job, std::shared_ptr<kavelon_base::Repainter> ui) {
    // The session and the running task each hold the flag, so it lives as long as either of them.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Must be asked before the job is moved into the task below.
    const bool remote = routing::any_remote(job.items);
    auto reports = SingleReport<RoutingCopyReport>::start(
        [job = std::move(job), cancel] { return routing::run_copy(job, *cancel); }, std::move(ui));
    return RoutingCopySession(std::move(reports), std::move(cancel), remote);
}

std::string export_ended_unexpectedly() { return std::string(i18n::tr(i18n::keys::the_export_ended_unexpectedly)); }

}  // namespace kavelon_export
