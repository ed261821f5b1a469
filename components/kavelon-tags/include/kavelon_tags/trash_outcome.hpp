#pragma once
// What became of one frame handed to the trash.

#include <cstdint>
#include <optional>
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
    static TrashOutcome moved() { return TrashOutcome(std::nullopt); }
    static TrashOutcome failed(TrashFailure failure) { return TrashOutcome(std::move(failure)); }

    [[nodiscard]] bool is_moved() const { return !failure_; }
    // Present exactly when the frame was not moved.
    [[nodiscard]] const std::optional<TrashFailure>& failure() const { return failure_; }

    friend bool operator==(const TrashOutcome&, const TrashOutcome&) = default;

private:
    explicit TrashOutcome(std::optional<TrashFailure> failure) : failure_(std::move(failure)) {}
    std::optional<TrashFailure> failure_;
};

}  // namespace kavelon_tags
