#pragma once

class QAbstractButton;

namespace platform {

// The blink that draws a new user's eye to the button to press next. Each
// tick alternates the button's look between plain and emphasised (the
// palette's highlight colours behind its caption). The button is never
// hidden and its caption never changes, so it is drawn in both phases and
// takes every click.
namespace Attention {

// One tick: a plain button becomes emphasised, an emphasised one plain.
void toggle(QAbstractButton* button);
// The blink is over: the button's plain look, whatever the phase.
void end(QAbstractButton* button);
bool emphasised(const QAbstractButton* button);

}  // namespace Attention

}  // namespace platform
