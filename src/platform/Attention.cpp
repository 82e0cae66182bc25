#include "platform/Attention.h"

#include <QAbstractButton>
#include <QPalette>
#include <QVariant>

namespace platform::Attention {

namespace {

constexpr const char* kEmphasised = "qvAttentionEmphasised";
// The palette the button had set on itself before the emphasis; an invalid
// value when it inherited its parent's.
constexpr const char* kPlainPalette = "qvAttentionPlainPalette";

void emphasise(QAbstractButton* button)
{
    const bool ownPalette = button->testAttribute(Qt::WA_SetPalette);
    button->setProperty(kPlainPalette, ownPalette ? QVariant::fromValue(button->palette()) : QVariant());
    QPalette p = button->palette();
    // A disabled button keeps its disabled look: only a button that can be
    // pressed calls for attention.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Button, p.color(g, QPalette::Highlight));
        p.setColor(g, QPalette::ButtonText, p.color(g, QPalette::HighlightedText));
    }
    button->setPalette(p);
    button->setProperty(kEmphasised, true);
}

void plain(QAbstractButton* button)
{
    const QVariant stored = button->property(kPlainPalette);
    button->setPalette(stored.isValid() ? stored.value<QPalette>() : QPalette());
    button->setProperty(kPlainPalette, QVariant());
    button->setProperty(kEmphasised, false);
}

}  // namespace

bool emphasised(const QAbstractButton* button) { return button && button->property(kEmphasised).toBool(); }

void toggle(QAbstractButton* button)
{
    if (!button)
        return;
    if (emphasised(button))
        plain(button);
    else
        emphasise(button);
}

void end(QAbstractButton* button)
{
    if (emphasised(button))
        plain(button);
}

}  // namespace platform::Attention
