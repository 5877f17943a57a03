/*
 * Asks the X server for the active XKB group and its name, and locks the following group when that
 * name is a US English one. A query that fails leaves the layout as it is.
 */
#include "KeyboardLayout.h"

#include <QGuiApplication>

#ifdef QUORVEX_HAVE_X11
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XKBstr.h>
#endif

namespace KeyboardLayout {

bool isUsEnglishGroupName(const QString& groupName) {
    const QString name = groupName.trimmed();
    return name == QLatin1String("English (US)") || name == QLatin1String("English (USA)") ||
           name == QLatin1String("us") || name == QLatin1String("English");
}

void leaveUsEnglishLayout() {
#ifdef QUORVEX_HAVE_X11
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return;
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return;
    if (XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
        // Counts groups up to the first one without a name atom; a state.group beyond that count
        // leaves current empty, so nothing is switched.
        int groups = 0;
        while (groups < XkbNumKbdGroups && keyboard->names->groups[groups] != 0)
            ++groups;
        QString current;
        if (state.group < groups) {
            char* name = XGetAtomName(display, keyboard->names->groups[state.group]);
            current = QString::fromUtf8(name ? name : "");
            if (name)
                XFree(name);
        }
        if (groups > 1 && isUsEnglishGroupName(current)) {
            // Wraps round: with two groups and group 1 active, (1 + 1) % 2 gives group 0.
            XkbLockGroup(display, XkbUseCoreKbd, (state.group + 1) % groups);
            // Xlib may hold the lock request in its buffer until a flush.
            XFlush(display);
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
#endif
}

} // namespace KeyboardLayout
