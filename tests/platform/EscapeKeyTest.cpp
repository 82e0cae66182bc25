#include "platform/EscapeKey.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>

// Keys go where the window system sends them: to the window under the
// keyboard, which is an open popup's own window while it is open.
TEST(EscapeKey, AnOpenPopupTakesTheFirstEscapeAndTheNextOneCancels)
{
    QWidget window;
    auto* list = new QComboBox(&window);
    list->addItems({"off", "v3", "TLS"});
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    auto* menu = new QMenu(&window);
    menu->addAction(QStringLiteral("Copy"));
    int cancelled = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelled; });
    platform::cancelOnEscape(&window, cancel);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const std::pair<const char*, std::function<void()>> popups[] = {
        {"drop-down list", [&] { list->showPopup(); }},
        {"menu", [&] { menu->popup(window.mapToGlobal(QPoint(5, 5))); }},
    };
    for (const auto& [what, open] : popups) {
        SCOPED_TRACE(what);
        cancelled = 0;
        open();
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(cancelled, 0);

        // The window keeps the keyboard under X; the offscreen platform
        // leaves it with the closed popup.
        QApplication::setActiveWindow(&window);
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        EXPECT_EQ(cancelled, 1);
    }

    // A disabled Cancel is not pressed.
    cancelled = 0;
    cancel->setEnabled(false);
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 0);
}
