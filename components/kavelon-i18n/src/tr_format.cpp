/*
 * Fills the "{name}" placeholders of a table text with values written in a given language.
 * tr_format reads the current language once and uses it for both template and values, so the two
 * cannot disagree. fill_placeholders scans for braces, match picks the argument, and render writes
 * it according to the type it holds.
 */
#include "kavelon_i18n/i18n.hpp"

#include "internal.hpp"
#include "kavelon_i18n/message.hpp"

namespace i18n {
namespace {

void render(std::string& out, const Arg& arg, Lang lang) {
    struct Visitor {
        std::string& out;
        Lang lang;
        void operator()(const std::string& text) const { out.append(text); }
        void operator()(std::int64_t number) const { format_int_to(out, number, lang); }
        void operator()(const Arg::DecimalValue& d) const { format_decimal_to(out, d.value, d.decimals, lang); }
        void operator()(const std::shared_ptr<const Message>& said) const {
            // A nested message is said in the outer text's language, not the current one; a null
            // pointer adds nothing.
            if (said) out.append(said->str_in(lang));
        }
    };
    std::visit(Visitor{out, lang}, arg.value());
}

// The first pair whose "{name}" starts at the front of `rest`, or null.
const Placeholder* match(std::string_view rest, std::span<const Placeholder> args) {
    for (const Placeholder& p : args) {
        // The size test keeps the index in range. Requiring '}' right after the name's length
        // stops "co" from matching "{count}".
        if (rest.size() >= p.name.size() + 2 && rest[p.name.size() + 1] == '}' &&
            rest.substr(1, p.name.size()) == p.name) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace

void Arg::render_to(std::string& out) const { render(out, *this, detail::current); }

// One pass over the template: text copied into the result is never looked at
// again, so a value holding "{count}" stays as it is.
std::string fill_placeholders(std::string_view text, std::span<const Placeholder> args, Lang lang) {
    std::string out;
    out.reserve(text.size() + 16 * args.size());
    std::size_t copied = 0;
    for (std::size_t pos = text.find('{'); pos != std::string_view::npos; pos = text.find('{', pos)) {
        const Placeholder* p = match(text.substr(pos), args);
        if (p == nullptr) {
            // `copied` stays put, so a brace without an argument goes out unchanged with the next
            // literal stretch.
            ++pos;
            continue;
        }
        out.append(text.substr(copied, pos - copied));
        render(out, p->value, lang);
        pos += p->name.size() + 2;
        copied = pos;
    }
    out.append(text.substr(copied));
    return out;
}

std::string tr_format(Key key, std::span<const Placeholder> args) {
    const Lang lang = detail::current;
    return fill_placeholders(tr_in(key, lang), args, lang);
}

std::string tr_format(Key key, std::initializer_list<Placeholder> args) {
    return tr_format(key, std::span<const Placeholder>(args.begin(), args.size()));
}

}  // namespace i18n
