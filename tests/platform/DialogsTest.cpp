// The application's own message boxes: a question asked with the caution
// icon shows it, a plain question does not, and Cancel answers false.
#include "platform/Dialogs.h"
#include "support/Recorders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

TEST(MessageBoxes, CautionQuestionsShowTheCautionIcon)
{
    // The handler is cleared so real message boxes are shown; the last line restores dialogs().
    platform::Dialogs::setHandler(nullptr);
    struct Case {
        bool caution;
        QMessageBox::StandardButton answer;
        QMessageBox::Icon icon;
        bool result;
    } cases[] = {{true, QMessageBox::Cancel, QMessageBox::Warning, false},
                 {true, QMessageBox::Ok, QMessageBox::Warning, true},
                 {false, QMessageBox::Ok, QMessageBox::Question, true}};
    for (const Case& c : cases) {
        QMessageBox::Icon seen = QMessageBox::NoIcon;
        // A zero-delay timer fires inside the box's own event loop, after the box has become the
        // active modal widget. It records the icon and clicks the case's answer, which ends the
        // blocking call.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = box->icon();
            EXPECT_EQ(box->windowTitle(), "Quorvane");
            box->button(c.answer)->click();
        });
        // Each case pairs the call with its expected icon: a caution question gives Warning, a
        // plain one gives Question, and Cancel yields false.
        const bool result = c.caution ? platform::Dialogs::cautionOkCancel("Delete A?", "Quorvane")
                                      : platform::Dialogs::okCancel("Go on?", "Quorvane");
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen, c.icon);
    }
    platform::Dialogs::setHandler(&dialogs());
}
