#pragma once
#include <QPointer>
#include <Qt>

namespace platform {

// The one instance of a window of which at most one exists: instance()
// makes it when none is open; the window is deleted when it closes.
template <class T>
class SingleWindow {
public:
    static T* instance()
    {
        if (live())
            return s_window.data();
        // Asked for again while it is being made (its opening shows a
        // message box, and another window's event asks for it): the window
        // under construction is the one, never a second.
        if (s_building)
            return s_building;
        struct Building {
            ~Building()
            {
                s_making = false;
                s_building = nullptr;
            }
        } building;
        s_making = true;
        T* w = new T();
        w->setAttribute(Qt::WA_DeleteOnClose);
        s_window = w;
        return w;
    }
    static bool isOpen() { return live(); }
    static T* existing() { return live() ? s_window.data() : nullptr; }

protected:
    SingleWindow()
    {
        if (s_making)
            s_building = static_cast<T*>(this);
    }
    ~SingleWindow()
    {
        if (s_building == static_cast<T*>(this))
            s_building = nullptr;
    }

private:
    // A closed window waits for its deferred deletion with the delete-on-
    // close mark already taken off; it counts as gone, so that asking for
    // the window again right after a close makes a new one.
    static bool live() { return !s_window.isNull() && s_window->testAttribute(Qt::WA_DeleteOnClose); }
    static inline QPointer<T> s_window;
    static inline bool s_making = false;
    static inline T* s_building = nullptr;
};

}  // namespace platform
