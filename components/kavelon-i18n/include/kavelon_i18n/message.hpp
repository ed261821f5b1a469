#pragma once

// A user-visible text kept as its key and values rather than as letters, so
// that it is said in the language current when it is read: a status or an
// error that stays on screen follows a change of language, and one made on
// a worker thread reads in the interface's language once the UI thread
// shows it. A plain value; any thread may make, copy and read one.

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_i18n/i18n.hpp"

namespace i18n {

class Message {
public:
    // The empty text.
    Message() = default;
    explicit Message(Key key) : kind_(Kind::Keyed), key_(key) {}
    // Placeholders as tr_format takes them; names and values are copied.
    Message(Key key, std::initializer_list<Placeholder> args)
        : Message(key, std::span<const Placeholder>(args.begin(), args.size())) {}
    Message(Key key, std::span<const Placeholder> args);

    // A text that is no text of the table (a name, a path, another
    // program's message): shown as it is in either language.
    [[nodiscard]] static Message verbatim(std::string text);
    // A counted noun (tr_plural): the form follows the count in the
    // language it is said in; `args` fill the other placeholders.
    [[nodiscard]] static Message plural(const PluralKeys& keys, std::int64_t count,
                                        std::initializer_list<Placeholder> args = {});

    // The text placed at "{name}" when this is the key's text with it
    // filled by a text; none otherwise.
    [[nodiscard]] std::optional<Message> placed(Key key, std::string_view name) const;

    [[nodiscard]] std::string str() const;
    [[nodiscard]] std::string str_in(Lang lang) const;
    [[nodiscard]] bool empty() const;
    void clear() { *this = Message(); }

    friend bool operator==(const Message& a, const Message& b);
    friend std::optional<Message> reread(Key key, std::string_view shown, Lang from);
    // What it says now, in the calling thread's language.
    friend bool operator==(const Message& message, std::string_view text) { return message.str() == text; }

private:
    enum class Kind : std::uint8_t { Empty, Verbatim, Keyed, Counted };
    struct Named {
        std::string name;
        Arg value;
        friend bool operator==(const Named&, const Named&) = default;
    };

    void keep(std::span<const Placeholder> args);

    Kind kind_ = Kind::Empty;
    std::string text_;    // Verbatim
    Key key_{};           // Keyed
    PluralKeys plural_{};  // Counted, with `count_`
    std::int64_t count_ = 0;
    std::vector<Named> args_;
    // A reread text reads exactly as it was written in its own language.
    std::optional<std::pair<Lang, std::string>> written_;
};

// The message as it reads now; for test output and logs.
std::ostream& operator<<(std::ostream& out, const Message& message);

// `shown` read as the key's text in `from`, its values kept (whole numbers
// as numbers), so that it can be said in either language: as written in
// `from`, anew in the other. None when it does not read so. For a text
// another component wrote in one language.
[[nodiscard]] std::optional<Message> reread(Key key, std::string_view shown, Lang from);

// format_size as a message: the number's separator follows the language.
[[nodiscard]] Message size_message(std::uint64_t bytes);

}  // namespace i18n
