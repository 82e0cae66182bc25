#pragma once
#include <QFont>
#include <QString>

namespace platform {

// The face and sizes the windows' layouts were made for. Every control is
// placed in device-independent pixels, so its font is sized in pixels too:
// neither the screen's dots per inch nor the desktop's own default font
// changes what fits in a label, a heading or a field.
namespace Fonts {

// The size a control has when the layout asks for the platform's default
// ("size 0"): buttons, tab panels, radio buttons, menus, message boxes.
inline constexpr int kDefaultSize = 13;

// The family that stands for the system font: narrow enough for the texts
// the layouts were measured with, and installed with the program's packages.
QString family();

// The system font at a size in pixels (0: the default size).
QFont system(int size = 0, bool bold = false);

// Makes the system font at its default size the application's font, so
// that every control no window sizes itself follows the same face.
void install();

}  // namespace Fonts
}  // namespace platform
