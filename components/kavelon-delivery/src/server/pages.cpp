/*
 * Builds the two HTML pages as strings: the start page with its token form, and the transfer page
 * with the file list and its script. Each public builder first sets the language for its scope,
 * and the helpers then read it implicitly, so they must be called within such a scope.
 * Translations and manifest values are escaped as they are put into the markup.
 */
#include "kavelon_delivery/server/pages.hpp"

#include "kavelon_delivery/server/responses.hpp"
#include "kavelon_domain/json_text.hpp"
#include "kavelon_i18n/keys.hpp"
#include "server/page_parts.hpp"

namespace kavelon_delivery::server::pages {
namespace {

namespace k = i18n::keys;
using responses::html_escape;

// The result is ready for element text and quoted attributes; escaping it again would show the
// entities.
std::string text(i18n::Key key) { return html_escape(i18n::tr(key)); }

// Inserts the title as given, so callers pass it already escaped. The head element is left open
// for the caller to add the style and close it.
std::string head(std::string_view title) {
    return "<!doctype html>\n<html lang=\"" + std::string(i18n::current_lang().code()) +
           "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n<title>" +
           std::string(title) + "</title>\n";
}

std::string badge(DeliveryVariant v) {
    switch (v) {
        case DeliveryVariant::Original: return text(k::badge_original);
        case DeliveryVariant::Edited: return text(k::badge_edited);
        case DeliveryVariant::OriginalAndEdited: return text(k::badge_original_and_edited);
        case DeliveryVariant::SourceArchive: return text(k::badge_archive);
        case DeliveryVariant::ZipSelection: return "zip";
    }
    // Reached only by a value outside the listed variants; it falls back to the original's badge.
    return text(k::badge_original);
}

// Writes one list item per manifest entry. The script reads the id and name back from the data
// attributes and finds the buttons, status and bar by class. The retry button starts hidden.
std::string rows_of(const Manifest& manifest) {
    const std::string save = text(k::save_file);
    const std::string retry = text(k::retry);
    std::string rows;
    for (const auto& e : manifest.entries()) {
        const std::string name = html_escape(e.name);
        rows += "<li data-id=\"" + html_escape(e.id.str()) + "\" data-name=\"" + name + "\"><span class=\"name\">" +
                name + "</span><span class=\"badge\">" + badge(e.variant) + "</span><span class=\"size\">" +
                html_escape(i18n::format_size(e.size)) + "</span><button class=\"dl\">" + save +
                "</button><button class=\"rt\" hidden>" + retry +
                "</button><span class=\"st\"></span><div class=\"bar\"><i></i></div></li>";
    }
    return rows;
}

// "Confirmation code: …", the number of files and their size.
std::string note(std::string_view fingerprint, const Manifest& manifest) {
    std::uint64_t bytes = 0;
    // The sum stops at the maximum instead of wrapping: with 5 left below UINT64_MAX, an entry of
    // 10 bytes sets the total to UINT64_MAX.
    for (const auto& e : manifest.entries()) bytes = bytes > UINT64_MAX - e.size ? UINT64_MAX : bytes + e.size;
    const auto count = static_cast<std::int64_t>(manifest.entries().size());
    const std::string files = i18n::tr_plural({k::count_file_one, k::count_files_few, k::count_files_many}, count);
    // The arguments are escaped one by one because the code brings its own strong tags, which
    // escaping the finished sentence would turn into visible text.
    return i18n::tr_format(k::confirmation_code_code_files_size,
                           {{"code", i18n::Arg::text("<strong>" + html_escape(fingerprint) + "</strong>")},
                            {"files", i18n::Arg::text(html_escape(files))},
                            {"size", i18n::Arg::text(html_escape(i18n::format_size(bytes)))}});
}

}  // namespace

// Falls back to English when the header is empty or names no supported language.
i18n::Lang page_lang(std::string_view accept_language) {
    return i18n::Lang::from_accept_language(accept_language).value_or(i18n::Lang::En);
}

// The form sends its field as "token" in the query of /pair, the name that the pairing handler
// looks for.
std::string index_page(i18n::Lang lang) {
    const i18n::ScopedLang in(lang);
    return head("Kavelon") + "</head><body><h1>Kavelon</h1><p>" + text(k::scan_the_qr_code_shown_in_kavelon) +
           "</p><form action=\"/pair\" method=\"get\"><input name=\"token\" placeholder=\"" + text(k::pairing_token) +
           "\" autofocus><button type=\"submit\">" + text(k::pair) + "</button></form><p>" +
           text(k::nothing_is_uploaded_to_a_server) + "</p></body></html>";
}

std::string transfer_page(std::string_view fingerprint, std::string_view access_token, const Manifest& manifest,
                          i18n::Lang lang) {
    const i18n::ScopedLang in(lang);
    std::string token;
    // The quoted JSON string serves directly as the script's literal for TOKEN.
    kavelon_domain::append_json_string(token, access_token);
    std::string page = head(text(k::kavelon_transfer));
    page += parts::kStyle;
    page += "</head>\n<body>\n<h1>Kavelon</h1>\n<p class=\"note\">" + note(fingerprint, manifest) + "</p>\n<p>" +
            text(k::tap_a_file_to_save_it) + "</p>\n<p><button id=\"zip\">" + text(k::download_all_zip) +
            "</button> <span class=\"st\" id=\"zipnote\"></span></p>\n<div class=\"bar\" id=\"zipbar\"><i></i></div>\n<ul>" +
            rows_of(manifest) + "</ul>\n<p><button id=\"revoke\" class=\"no\">" + text(k::finish_and_close_the_session) +
            "</button></p>\n<script>\nconst TOKEN = " + token + ";\nconst T = " + script_texts(lang) + ";\n";
    // The size functions and the main script follow the TOKEN and T constants in the same script
    // element, which is closed only after both.
    page += kSizeScript;
    page += parts::kScript;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace kavelon_delivery::server::pages
