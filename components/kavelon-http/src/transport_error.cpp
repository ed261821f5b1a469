#include <kavelon_http/transport_error.hpp>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_i18n/message.hpp"

namespace kavelon_http {
namespace {

namespace k = i18n::keys;
using i18n::Lang;

// The transport's texts, each as its message is written: the client's
// failures in English, the limits in Russian with their numbers.
struct Known {
    i18n::Key key;
    std::string_view english;  // the message's own text; empty when it is the key's Russian
};

constexpr Known KNOWN[] = {
    {k::the_request_could_not_be_built, "builder error"},
    {k::the_request_could_not_be_sent, "error sending request"},
    {k::the_answer_broke_off, "error decoding response body"},
    {k::the_http_client_could_not_start, "the HTTP client could not start"},
    {k::the_file_redirects_ended_without_an_answer, "media download: redirect loop ended without an answer"},
    {k::the_answer_of_size_exceeds_the_limit, {}},
    {k::the_answer_exceeds_the_limit_bytes, {}},
    {k::a_media_link_must_use_https, {}},
    {k::the_file_of_size_exceeds_the_limit, {}},
    {k::the_file_exceeds_the_limit_bytes, {}},
};

}  // namespace

i18n::Message TransportError::said() const {
    for (const Known& known : KNOWN) {
        if (!known.english.empty()) {
            if (message == known.english) return i18n::Message(known.key);
        } else if (auto read = i18n::reread(known.key, message, Lang::Ru)) {
            return std::move(*read);
        }
    }
    return i18n::Message::verbatim(message);
}

std::string TransportError::display_text() const { return said().str(); }

std::string TransportError::debug_string() const { return fmt::format("TransportError {{ message: {:?} }}", message); }

}  // namespace kavelon_http
