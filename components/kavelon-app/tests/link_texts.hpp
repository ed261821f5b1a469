#pragma once
// Texts a user pastes over the gallery or types into the link window, and
// what each comes to. Both roads read a text alike; only a paste ignores
// what names no Disk host, since pasted text may be anything.

namespace app_test {

struct LinkText {
    const char* text;
    bool disk_host;     // a URL parser finds a Disk host in it
    const char* error;  // the link window's reason; empty: the link opens
};

inline constexpr LinkText LINK_TEXTS[] = {
    {"just some words", false, "некорректный публичный ключ: just some words"},
    {"DSC_0001", false, ""},  // a bare key: typed it opens, pasted it is a word
    {"https://example.com/d/AbC", false, "неподдерживаемый хост ссылки: example.com"},
    {"https://disk.yandex.ru/d/AbCdEf", true, ""},
    {"https://disk.yandex.ru/i/AbCdEf", true,
     "The link points at a single file, not a folder: a folder link (…/d/… or …/a/…) is required"},
    {"https://disk.yandex.ru/client/albums/x", true,
     "это личный альбом Яндекс Диска, а не публичная папка: войдите в Диск и откройте фотографии из обычной папки"},
    {"0/?yadi.sk", false, "ссылка не распознана"},
    {"0#yadi.sk", false, "некорректный публичный ключ: 0#yadi.sk"},
    {"0/?u=https://yadi.sk/d/abc", false, "ссылка не распознана"},
    {"https://yadi.sk@example.com/d/abc", false, "неподдерживаемый хост ссылки: yadi.sk@example.com"},
    {"https://someone@yadi.sk/d/abc", true, "неподдерживаемый хост ссылки: someone@yadi.sk"},
    {"yadi.sk:443/d/abc", true, "неподдерживаемый хост ссылки: yadi.sk:443"},
};

}  // namespace app_test
