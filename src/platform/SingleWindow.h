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
        if (s_window.isNull()) {
            T* w = new T();
            w->setAttribute(Qt::WA_DeleteOnClose);
            s_window = w;
        }
        return s_window.data();
    }
    static bool isOpen() { return !s_window.isNull(); }
    static T* existing() { return s_window.data(); }

private:
    static inline QPointer<T> s_window;
};

}  // namespace platform
