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
        if (!live()) {
            T* w = new T();
            w->setAttribute(Qt::WA_DeleteOnClose);
            s_window = w;
        }
        return s_window.data();
    }
    static bool isOpen() { return live(); }
    static T* existing() { return live() ? s_window.data() : nullptr; }

private:
    // A closed window waits for its deferred deletion with the delete-on-
    // close mark already taken off; it counts as gone, so that asking for
    // the window again right after a close makes a new one.
    static bool live() { return !s_window.isNull() && s_window->testAttribute(Qt::WA_DeleteOnClose); }
    static inline QPointer<T> s_window;
};

}  // namespace platform
