#pragma once

class QPushButton;
class QWidget;

namespace platform {

// The Escape key in window presses cancel while it is enabled. A list or
// menu open in the window takes the key for itself: it closes and the
// window's edits stay.
void cancelOnEscape(QWidget* window, QPushButton* cancel);

}  // namespace platform
