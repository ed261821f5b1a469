#pragma once
// What became of one frame handed to the trash.

#include <cstdint>
#include <string>

namespace kavelon_tags {

// Why a frame was not moved; nothing was touched.
class TrashFailure {
public:
    enum class Case : std::uint8_t {
        CloudSignedOut,
        MissingSnapshot,
        MissingSourceRoot,
        OutsideSourceRoot,
        IdentityChanged,
        CloudChanged,
        Io,
    };

    explicit TrashFailure(Case c) : case_(c) {}
    static TrashFailure io(std::string text) { return TrashFailure(Case::Io, std::move(text)); }

    [[nodiscard]] Case kind() const { return case_; }
    // The error text an `Io` failure carries; empty otherwise.
    [[nodiscard]] const std::string& detail() const { return detail_; }
    // The reason in the interface language.
    [[nodiscard]] std::string message() const;

    friend bool operator==(const TrashFailure&, const TrashFailure&) = default;

private:
    TrashFailure(Case c, std::string detail) : case_(c), detail_(std::move(detail)) {}
    Case case_;
    std::string detail_;
};

class TrashOutcome {
public:
    static TrashOutcome moved() { return TrashOutcome(true, TrashFailure(TrashFailure::Case::Io)); }
    static TrashOutcome failed(TrashFailure failure) { return TrashOutcome(false, std::move(failure)); }

    [[nodiscard]] bool is_moved() const { return moved_; }
    // Present exactly when the frame was not moved.
    [[nodiscard]] const TrashFailure* failure() const { return moved_ ? nullptr : &failure_; }

    friend bool operator==(const TrashOutcome& a, const TrashOutcome& b) {
        return a.moved_ == b.moved_ && (a.moved_ || a.failure_ == b.failure_);
    }

private:
    TrashOutcome(bool moved, TrashFailure failure) : moved_(moved), failure_(std::move(failure)) {}
    bool moved_;
    TrashFailure failure_;
};

}  // namespace kavelon_tags
