#pragma once
// What a user sees of a button and where a click on it lands.
#include <QAbstractButton>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

// The button is shown and is the widget drawn at its own centre.
inline bool drawnAndOnTop(QAbstractButton* b)
{
    QWidget* top = b->window();
    return b->isVisible() && top->childAt(b->mapTo(top, b->rect().center())) == b;
}

// The button's pixels as the style draws them now.
inline QImage lookOf(QAbstractButton* b) { return b->grab().toImage(); }

// A mouse click at the button's centre, given to its window as the user's
// mouse gives it, so that it lands on whatever is drawn there; true when
// the button took it (its handlers hang on clicked).
inline bool clickReaches(QAbstractButton* b)
{
    QWidget* top = b->window();
    QWindow* handle = top->windowHandle();
    if (!handle)
        return false;
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, b->mapTo(top, b->rect().center()));
    return clicked.count() == 1;
}
