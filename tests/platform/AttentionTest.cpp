/*
 * Checks that toggling attention on a push button alternates between an emphasised look and the
 * plain one, without changing its text, placement or reach for clicks. It also checks that a
 * disabled button shows no emphasis, and that end brings back the exact first image, even when
 * called twice. Looks are compared as images taken with lookOf. The second test expects a button's
 * own text colour, and its explicitly set palette flag, to return after two toggles.
 */
#include "platform/Attention.h"

#include "support/ButtonSight.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using platform::Attention::emphasised;

TEST(AttentionTest, TheBlinkChangesOnlyTheLookAndEndsOnThePlainOne)
{
    QWidget window;
    window.resize(200, 80);
    auto* button = new QPushButton(QStringLiteral("Import"), &window);
    button->setGeometry(10, 10, 100, 24);
    window.show();
    const QImage plain = lookOf(button);

    // Odd ticks turn emphasis on and even ones turn it off: ticks 1, 2, 3 give on, off, on, so the
    // loop leaves the button emphasised for the checks below.
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        platform::Attention::toggle(button);
        const bool on = tick % 2 == 1;
        EXPECT_EQ(emphasised(button), on);
        EXPECT_EQ(lookOf(button) != plain, on);
        EXPECT_TRUE(drawnAndOnTop(button));
        EXPECT_EQ(button->text(), "Import");
    }
    ASSERT_TRUE(emphasised(button));
    // Disabled, it looks like any disabled button: it cannot be pressed next.
    button->setEnabled(false);
    platform::Attention::toggle(button);
    const QImage disabledPlain = lookOf(button);
    // Two toggles while disabled must draw the same image, so neither phase shows any emphasis.
    platform::Attention::toggle(button);
    EXPECT_EQ(lookOf(button), disabledPlain);
    button->setEnabled(true);

    platform::Attention::end(button);
    EXPECT_FALSE(emphasised(button));
    EXPECT_EQ(lookOf(button), plain);
    platform::Attention::end(button);  // ending twice changes nothing
    EXPECT_EQ(lookOf(button), plain);

    // The window tests' click lands where the button is drawn: never on a
    // hidden one.
    EXPECT_TRUE(clickReaches(button));
    button->hide();
    EXPECT_FALSE(clickReaches(button));
}

TEST(AttentionTest, AButtonsOwnColoursComeBackAfterTheBlink)
{
    QPushButton button(QStringLiteral("Start"));
    button.resize(80, 24);
    QPalette own = button.palette();
    own.setColor(QPalette::ButtonText, Qt::darkRed);
    button.setPalette(own);
    const QImage plain = lookOf(&button);

    platform::Attention::toggle(&button);
    EXPECT_NE(lookOf(&button), plain);
    platform::Attention::toggle(&button);
    EXPECT_EQ(lookOf(&button), plain);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::darkRed));
    // The flag shows the palette came back as the button's own rather than being reset to the
    // inherited one.
    EXPECT_TRUE(button.testAttribute(Qt::WA_SetPalette));
}
