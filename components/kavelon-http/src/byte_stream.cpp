/*
 * Turns a ready list of chunks or a pull function into one stream read by repeated next() calls.
 * Both factories wrap their input in a private source that the stream owns. ByteStream::next()
 * asks that source for one item at a time and drops it at the end or at the first error, so later
 * calls find no source and report the end again.
 */
#include <kavelon_http/byte_stream.hpp>

#include <deque>
#include <utility>

namespace kavelon_http {

namespace {

class ChunkSource final : public ByteSource {
public:
    explicit ChunkSource(std::vector<Bytes> chunks) : chunks_(std::make_move_iterator(chunks.begin()),
                                                              std::make_move_iterator(chunks.end())) {}
    std::optional<StreamItem> next() override {
        if (chunks_.empty()) return std::nullopt;
        Bytes chunk = std::move(chunks_.front());
        chunks_.pop_front();
        return StreamItem(std::move(chunk));
    }

private:
    std::deque<Bytes> chunks_;
};

class FunctionSource final : public ByteSource {
public:
    explicit FunctionSource(std::function<std::optional<StreamItem>()> pull) : pull_(std::move(pull)) {}
    std::optional<StreamItem> next() override {
        if (!pull_) return std::nullopt;
        auto item = pull_();
        // The end is remembered by dropping the function: it is not called again, and whatever it
        // captured is freed now.
        if (!item) pull_ = nullptr;
        return item;
    }

private:
    std::function<std::optional<StreamItem>()> pull_;
};

}  // namespace

ByteStream ByteStream::from_chunks(std::vector<Bytes> chunks) {
    return ByteStream(std::make_unique<ChunkSource>(std::move(chunks)));
}

ByteStream ByteStream::from_function(std::function<std::optional<StreamItem>()> pull) {
    return ByteStream(std::make_unique<FunctionSource>(std::move(pull)));
}

std::optional<StreamItem> ByteStream::next() {
    if (!source_) return std::nullopt;
    auto item = source_->next();
    // An error ends the sequence as the end does; the source (and the
    // request behind it) is released at once.
    if (!item || !item->has_value()) source_.reset();
    return item;
}

}  // namespace kavelon_http
