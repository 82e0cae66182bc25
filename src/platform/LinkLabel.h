#pragma once
#include <QLabel>

namespace platform {

// A label that acts as a link: the pointing hand while the pointer is over
// it, and activated() on the release that follows a press on it, wherever
// the pointer is at the release.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

Q_SIGNALS:
    void activated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace platform
