#pragma once
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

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

}  // namespace platform
