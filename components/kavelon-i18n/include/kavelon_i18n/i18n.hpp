#pragma once

// The interface text table: every user-visible text in Russian and English,
// looked up by numbered key in the calling thread's current language.
// All functions are thread-safe; the table is read-only and the current
// language is private to each thread.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace i18n {

// Interface language. The number is also the position of the language's text
// in a key's pair of texts.
class Lang {
public:
    enum Value : std::uint8_t { Ru = 0, En = 1 };

    constexpr Lang() = default;
    constexpr Lang(Value value) : value_(value) {}  // NOLINT: implicit by design
    constexpr operator Value() const { return value_; }

    // Language of a system locale value such as "ru_RU.UTF-8" or "en_GB@euro".
    [[nodiscard]] static std::optional<Lang> from_locale(std::string_view locale);
    // Language of a stored code: "ru" or "en", any ASCII case, trimmed.
    [[nodiscard]] static std::optional<Lang> from_code(std::string_view code);

    // Stored code: "ru" or "en".
    [[nodiscard]] constexpr std::string_view code() const { return value_ == En ? "en" : "ru"; }
    [[nodiscard]] constexpr std::size_t index() const { return value_; }

private:
    Value value_ = Ru;
};

inline constexpr std::size_t KEY_COUNT = 933;

// One entry of the text table, 0 to KEY_COUNT - 1.
struct Key {
    std::uint16_t id;

    // Russian and English texts of a key, borrowed from the table. A key out
    // of range gives two empty texts.
    [[nodiscard]] static std::pair<std::string_view, std::string_view> text(Key key);

    friend constexpr bool operator==(Key, Key) = default;
};

// Current language of the calling thread; Ru until the thread sets one.
// Only the user-interface thread is meant to set it; a worker that formats
// user-visible texts reads its own value, so hand it the interface language
// and set it there when the texts must match the interface.
[[nodiscard]] Lang current_lang();
void set_current_lang(Lang lang);

// The key's text in the current language, borrowed from the table; never
// allocates. A key out of range gives an empty text.
[[nodiscard]] std::string_view tr(Key key);

// Value of one placeholder.
class Arg {
public:
    struct DecimalValue {
        double value;
        std::uint16_t decimals;
    };

    [[nodiscard]] static Arg text(std::string value) { return Arg(std::move(value)); }
    [[nodiscard]] static Arg text(std::string_view value) { return Arg(std::string(value)); }
    [[nodiscard]] static Arg text(const char* value) { return Arg(std::string(value)); }
    [[nodiscard]] static Arg integer(std::int64_t value) { return Arg(value); }
    [[nodiscard]] static Arg decimal(double value, std::uint16_t decimals) {
        return Arg(DecimalValue{value, decimals});
    }

    // Appends the rendering in the current language.
    void render_to(std::string& out) const;

    [[nodiscard]] const std::variant<std::string, std::int64_t, DecimalValue>& value() const {
        return value_;
    }

private:
    template <class T>
    explicit Arg(T value) : value_(std::move(value)) {}

    std::variant<std::string, std::int64_t, DecimalValue> value_;
};

// A placeholder name (the text between the braces) and its value.
struct Placeholder {
    std::string_view name;
    Arg value;
};

// The key's text in the current language with its "{name}" placeholders
// filled. The template is read once: inserted values are never scanned for
// placeholders again. A placeholder without a pair stays as it is; when a name
// is given twice the first pair wins.
[[nodiscard]] std::string tr_format(Key key, std::span<const Placeholder> args);
[[nodiscard]] std::string tr_format(Key key, std::initializer_list<Placeholder> args);

// A text of the table as shown in `from`, placeholders filled, said again
// in `to` with the same values (whole numbers regrouped); none when no text
// of the table reads so. For texts already on screen when the language
// changes.
[[nodiscard]] std::optional<std::string> retranslate(std::string_view shown, Lang from, Lang to);

// Integer with groups of three digits: ',' in English, U+00A0 in Russian.
[[nodiscard]] std::string format_int(std::int64_t value);
void format_int_to(std::string& out, std::int64_t value, Lang lang);

// Fixed notation with exactly `decimals` digits, correctly rounded from the
// exact binary value with ties to even; decimal separator ',' in Russian and
// '.' in English, no grouping. NaN, inf and -inf are spelled as such.
[[nodiscard]] std::string format_decimal(double value, std::uint16_t decimals);
void format_decimal_to(std::string& out, double value, std::uint16_t decimals, Lang lang);

}  // namespace i18n
