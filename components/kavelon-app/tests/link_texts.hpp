#pragma once
// Texts a user pastes over the gallery or types into the link window, and
// what each comes to. Both roads read a text alike; only a paste ignores
// what names no Disk host, since pasted text may be anything. The reasons are
// the English interface's.

namespace app_test {

struct LinkText {
    const char* text;
    bool disk_host;     // a URL parser finds a Disk host in it
    const char* error;  // the link window's reason; empty: the link opens
};

inline constexpr LinkText LINK_TEXTS[] = {
    {"just some words", false, "invalid public key: just some words"},
    {"DSC_0001", false, ""},  // a bare key: typed it opens, pasted it is a word
    {"https://example.com/d/AbC", false, "unsupported link host: example.com"},
    {"https://disk.yandex.ru/d/AbCdEf", true, ""},
    {"https://disk.yandex.ru/i/AbCdEf", true,
     "The link points at a single file, not a folder: a folder link (…/d/… or …/a/…) is required"},
    {"https://disk.yandex.ru/client/albums/x", true,
     "this is a personal Yandex Disk album, not a public folder: sign in to Disk and open the photos from a regular folder"},
    {"0/?yadi.sk", false, "the link was not recognised"},
    {"0#yadi.sk", false, "invalid public key: 0#yadi.sk"},
    {"0/?u=https://yadi.sk/d/abc", false, "the link was not recognised"},
    {"https://yadi.sk@example.com/d/abc", false, "unsupported link host: yadi.sk@example.com"},
    {"https://someone@yadi.sk/d/abc", true, "unsupported link host: someone@yadi.sk"},
    {"yadi.sk:443/d/abc", true, "unsupported link host: yadi.sk:443"},
};

}  // namespace app_test
