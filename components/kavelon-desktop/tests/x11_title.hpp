#pragma once
// The title of an X11 window as the window manager reads it (_NET_WM_NAME,
// UTF-8). Include after every other header: Xlib defines plain words.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace kavelon_test {

inline std::string x11_title(Display* display, Window w) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

}  // namespace kavelon_test
