#pragma once

// The interface text table: every user-visible text in Russian and English,
// looked up by numbered key in the calling thread's current language.
// All functions are thread-safe; the table is read-only and the current
// language is private to each thread.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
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
    // The language a browser's Accept-Language value prefers most of the
    // two ("ru-RU,ru;q=0.9,en;q=0.8"); none when it names neither.
    [[nodiscard]] static std::optional<Lang> from_accept_language(std::string_view header);

    // Stored code: "ru" or "en".
    [[nodiscard]] constexpr std::string_view code() const { return value_ == En ? "en" : "ru"; }
    [[nodiscard]] constexpr std::size_t index() const { return value_; }

private:
    Value value_ = Ru;
};

inline constexpr std::size_t KEY_COUNT = 1101;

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

// Sets the calling thread's language while it lives, then puts the one
// before back.
class ScopedLang {
public:
    explicit ScopedLang(Lang lang) : before_(current_lang()) { set_current_lang(lang); }
    ~ScopedLang() { set_current_lang(before_); }
    ScopedLang(const ScopedLang&) = delete;
    ScopedLang& operator=(const ScopedLang&) = delete;

private:
    Lang before_;
};

// `job` made to run in the language the calling thread has now, on
// whichever thread it later runs: for work that forms user-visible texts.
template <class Job>
[[nodiscard]] auto in_current_lang(Job job) {
    return [job = std::move(job), lang = current_lang()]() mutable {
        set_current_lang(lang);
        return job();
    };
}

// The key's text in the current language, borrowed from the table; never
// allocates. A key out of range gives an empty text.
[[nodiscard]] std::string_view tr(Key key);

class Message;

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
    // A text of the table inside another one, said in the language the outer
    // text is said in (kavelon_i18n/message.hpp).
    [[nodiscard]] static Arg said(Message message);

    // Appends the rendering in the current language.
    void render_to(std::string& out) const;

    using Value = std::variant<std::string, std::int64_t, DecimalValue, std::shared_ptr<const Message>>;
    [[nodiscard]] const Value& value() const { return value_; }

    friend bool operator==(const Arg& a, const Arg& b);

private:
    template <class T>
    explicit Arg(T value) : value_(std::move(value)) {}

    Value value_;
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
// `text` in the current language: said again when it is a text of the table
// in the other one, else as it is. For a text a worker formed before it
// knew the interface language.
[[nodiscard]] std::string in_current_lang_text(std::string text);

// The same for one key: `shown` read as its text in `from` and said in `to`
// (unchanged when the two are one language); none when it does not read so.
[[nodiscard]] std::optional<std::string> retranslate(Key key, std::string_view shown, Lang from, Lang to);

// The three texts of a counted noun, "{count}" the number: Russian picks by
// the last digits (1 файл, 2 файла, 5 файлов), English one for 1 and the
// many form otherwise.
struct PluralKeys {
    Key one;
    Key few;
    Key many;

    friend constexpr bool operator==(const PluralKeys&, const PluralKeys&) = default;
};
[[nodiscard]] std::string tr_plural(const PluralKeys& keys, std::int64_t count);

// A byte count as the windows show it: bytes below 1 KiB, then KB and MB
// with one decimal and GB with two (1024-based), in the current language.
[[nodiscard]] std::string format_size(std::uint64_t bytes);

// Integer with groups of three digits: ',' in English, U+00A0 in Russian.
[[nodiscard]] std::string format_int(std::int64_t value);
void format_int_to(std::string& out, std::int64_t value, Lang lang);

// Fixed notation with exactly `decimals` digits, correctly rounded from the
// exact binary value with ties to even; decimal separator ',' in Russian and
// '.' in English, no grouping. NaN, inf and -inf are spelled as such.
[[nodiscard]] std::string format_decimal(double value, std::uint16_t decimals);
void format_decimal_to(std::string& out, double value, std::uint16_t decimals, Lang lang);

}  // namespace i18n
