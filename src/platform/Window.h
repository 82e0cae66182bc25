#pragma once
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMenuBar;

namespace platform {

// The base of the application's windows. Controls go on body() at
// positions from its top left; a window that carries the application's
// menu bar shows it above the body. Files dropped on the window (and not
// taken by one of its controls) go to the application's document routing.
class Window : public QWidget {
    Q_OBJECT
public:
    enum Kind { Document, Floating };
    explicit Window(Kind kind = Document, bool withMenuBar = false, QWidget* parent = nullptr);

    QWidget* body() const { return body_; }
    // The size of the content area; fixed or a minimum.
    void setContentSize(int width, int height, bool resizable);
    QMenuBar* menuBar() const { return menuBar_; }

    // The window's own handler of a menu item; true when it served it.
    virtual bool menuHandler(const QString& name);

    // Where dropped documents go, and where menu bars come from.
    static void setDocumentRouter(std::function<void(const QString& path)> router);
    static void routeDocument(const QString& path);
    static void setMenuBarFactory(std::function<QMenuBar*(QWidget* parent)> factory);

    // Centred on the main screen, or over another window.
    void centreOnScreen();
    void centreOver(QWidget* other);
    // Where it covers none of the application's shown windows, as near to
    // `near` as the screen allows (with no window in front, as high up as there
    // is room); else where it covers `near` alone; centred over it when no
    // such place is left.
    // Room in `reserved` (kept for windows still to come) is used only when
    // there is no other.
    void placeClear(QWidget* near, const QList<QRect>& reserved = {});

    // A window placed by the program (not left to the window manager) is
    // kept wholly on the screen as it is shown.
    void setVisible(bool visible) override;

protected:
    virtual void Event_Activate() {}
    virtual void Event_Deactivate() {}
    // The body has a new size (the window was resized).
    virtual void bodyResized(const QSize&) {}

    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* body_;
    QMenuBar* menuBar_ = nullptr;
};

// A window position and size as stored, made fit to show: a top of less
// than 1 becomes 70, a left of less than 0 becomes 10, and the size is at
// least minimum.
QRect correctedGeometry(int left, int top, int width, int height, QSize minimum);

// The screen area windows are placed in: the available area of the screen
// that holds `at` (the primary screen when none does). A test may set the
// area; a null rect gives the real screens back.
QRect screenArea(QPoint at = QPoint(-1, -1));
void setScreenArea(const QRect& area);

// The frame a window manager puts around a window's inside: what the
// application's shown windows have, or, before the window manager has shown
// one, room for a tall title bar and a bottom border (side borders are a
// pixel or none, and a window at the screen's left edge stays there).
QMargins frameAllowance();
inline constexpr QMargins kUsualFrame{0, 38, 0, 4};

// An inside rectangle moved, and when it is larger than the area made
// smaller (never below minimum), so that with its frame it lies wholly in
// the area.
QRect keptInside(const QRect& inside, QSize minimum, const QRect& area, const QMargins& frame);

// The frames of the application's shown windows, those in `except` left
// out; a frame the window manager has not reported yet counts with the
// allowance.
QList<QRect> shownFrames(const QList<const QWidget*>& except);

// The top left of an inside of `size` whose frame lies in the area and
// overlaps none of `taken`, the nearest such place to the centre of `near`;
// none when the area has no such room.
std::optional<QPoint> clearPlace(QSize size, const QRect& near, const QList<QRect>& taken, const QRect& area,
                                 const QMargins& frame);

// The inside moved down and right in steps until its top left is not that of
// a window in `shown`, starting again at the area's top left when a step
// would leave the area.
QRect cascaded(const QRect& inside, const QList<QPoint>& shown, const QRect& area, const QMargins& frame);
inline constexpr int kCascadeStep = 28;

}  // namespace platform
