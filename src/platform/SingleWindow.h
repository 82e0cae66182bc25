#pragma once
#include "platform/Dialogs.h"

#include <QPointer>
#include <Qt>

#include <stdexcept>

namespace platform {

// The one instance of a window of which at most one exists: instance()
// makes it when none is open; the window is deleted when it closes.
//
// A window is handed out only once its constructor has finished. The
// messages its opening shows wait until it is made (a message box runs
// the event loop, and another window's event could ask for this one while
// it is half-made); asking for it from inside its own making is a fault,
// as there is no window yet to give and a second one must not be made.
template <class T>
class SingleWindow {
public:
    static T* instance()
    {
        if (live())
            return s_window.data();
        if (s_building)
            throw std::logic_error("a window was asked for while it was being made");
        QPointer<T> made;
        {
            const Dialogs::Hold held;
            struct Building {
                Building() { s_building = true; }
                ~Building() { s_building = false; }
            } building;
            made = new T();
            made->setAttribute(Qt::WA_DeleteOnClose);
            s_window = made;
        }
        Dialogs::showHeld();
        // Closed and deleted while its opening's messages were up: it is
        // gone, and asking again makes a new one.
        return made ? made.data() : instance();
    }
    static bool isOpen() { return live(); }
    static T* existing() { return live() ? s_window.data() : nullptr; }

private:
    // A closed window waits for its deferred deletion with the delete-on-
    // close mark already taken off; it counts as gone, so that asking for
    // the window again right after a close makes a new one.
    static bool live() { return !s_window.isNull() && s_window->testAttribute(Qt::WA_DeleteOnClose); }
    static inline QPointer<T> s_window;
    static inline bool s_building = false;
};

}  // namespace platform
