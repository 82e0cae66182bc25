#pragma once

class QPushButton;
class QWidget;

namespace platform {

// The Escape key in window presses cancel while it is enabled. A list or
// menu open in the window takes the key for itself: the first Escape closes
// it and the window's edits stay; the next one cancels.
void cancelOnEscape(QWidget* window, QPushButton* cancel);

}  // namespace platform
