/*
 * Builds messages from a key or a fixed text and forms their letters on request. The factories set
 * the kind and the fields that go with it, and str_in later reads the kind to decide which of them
 * count. Comparison works on these stored parts, not on the resulting text.
 */
#include "kavelon_i18n/message.hpp"

#include <ostream>

#include "internal.hpp"

namespace i18n {

namespace {

struct SameValue {
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(std::int64_t a, std::int64_t b) const { return a == b; }
    bool operator()(const Arg::DecimalValue& a, const Arg::DecimalValue& b) const {
        return a.value == b.value && a.decimals == b.decimals;
    }
    bool operator()(const std::shared_ptr<const Message>& a, const std::shared_ptr<const Message>& b) const {
        // Two null pointers are equal; a null and a message are not. Past this line both can be
        // read.
        if (!a || !b) return a == b;
        return *a == *b;
    }
    // Catches values of different types, so the number 5 and the text "5" differ.
    template <class A, class B>
    bool operator()(const A&, const B&) const {
        return false;
    }
};

}  // namespace

Arg Arg::said(Message message) { return Arg(std::make_shared<const Message>(std::move(message))); }

bool operator==(const Arg& a, const Arg& b) { return std::visit(SameValue{}, a.value_, b.value_); }

Message::Message(Key key, std::span<const Placeholder> args) : kind_(Kind::Keyed), key_(key) { keep(args); }

void Message::keep(std::span<const Placeholder> args) {
    args_.reserve(args.size());
    // A placeholder only borrows its name, so the name is copied to outlive the caller's string.
    for (const Placeholder& p : args) args_.push_back({std::string(p.name), p.value});
}

Message Message::verbatim(std::string text) {
    Message m;
    m.kind_ = Kind::Verbatim;
    m.text_ = std::move(text);
    return m;
}

Message Message::plural(const PluralKeys& keys, std::int64_t count, std::initializer_list<Placeholder> args) {
    Message m;
    m.kind_ = Kind::Counted;
    m.plural_ = keys;
    m.count_ = count;
    m.keep(std::span<const Placeholder>(args.begin(), args.size()));
    return m;
}

std::optional<Message> Message::placed(Key key, std::string_view name) const {
    if (kind_ != Kind::Keyed || !(key_ == key)) return std::nullopt;
    for (const Named& n : args_) {
        if (n.name != name) continue;
        if (const auto* text = std::get_if<std::string>(&n.value.value())) return Message::verbatim(*text);
        if (const auto* said = std::get_if<std::shared_ptr<const Message>>(&n.value.value())) {
            if (*said) return **said;
        }
        // The first pair with the name decides, even if it holds a number and so gives none.
        return std::nullopt;
    }
    return std::nullopt;
}

std::string Message::str() const { return str_in(detail::current); }

std::string Message::str_in(Lang lang) const {
    if (kind_ == Kind::Empty) return {};
    if (kind_ == Kind::Verbatim) return text_;
    // Must come before the template is filled, or the original spelling would be lost.
    if (written_ && written_->first == lang) return written_->second;
    std::vector<Placeholder> args;
    args.reserve(args_.size() + 1);
    Key key = key_;
    if (kind_ == Kind::Counted) {
        // The form depends on the language asked for: a count of 2 takes `few` in Russian and
        // `many` in English.
        key = plural_form(plural_, count_, lang);
        // Placed ahead of the stored pairs, so it wins over one that is also named "count".
        args.push_back({"count", Arg::integer(count_)});
    }
    for (const Named& n : args_) args.push_back({n.name, n.value});
    return fill_placeholders(tr_in(key, lang), args, lang);
}

bool Message::empty() const { return kind_ == Kind::Empty || (kind_ == Kind::Verbatim && text_.empty()); }

bool operator==(const Message& a, const Message& b) {
    // A default message and an empty verbatim one differ in kind but count as equal.
    if (a.empty() && b.empty()) return true;
    return a.kind_ == b.kind_ && a.text_ == b.text_ && a.key_ == b.key_ && a.plural_ == b.plural_ &&
           a.count_ == b.count_ && a.args_ == b.args_ && a.written_ == b.written_;
}

std::ostream& operator<<(std::ostream& out, const Message& message) { return out << message.str(); }

}  // namespace i18n
