#pragma once
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

namespace servers {

// Keeps each control at its distance to the window edges it is held to,
// as the content area grows beyond its size in the form: held to the right
// only, it moves with the right edge; held to left and right, it stretches.
class FormLayout {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit FormLayout(QSize form = {}) : form_(form) {}
    void setFormSize(QSize form) { form_ = form; }
    // Takes the control's present geometry as its place in the form.
    void hold(QWidget* w, int edges) { items_.push_back({w, w->geometry(), edges}); }

    void apply(QSize now) const
    {
        const int dx = now.width() - form_.width();
        const int dy = now.height() - form_.height();
        for (const Item& i : items_) {
            QRect r = i.form;
            place(r, dx, (i.edges & Left) != 0, (i.edges & Right) != 0, true);
            place(r, dy, (i.edges & Top) != 0, (i.edges & Bottom) != 0, false);
            i.w->setGeometry(r);
        }
    }

private:
    struct Item {
        QWidget* w;
        QRect form;
        int edges;
    };
    static void place(QRect& r, int delta, bool nearEdge, bool farEdge, bool horizontal)
    {
        if (!farEdge)
            return;
        if (horizontal) {
            if (nearEdge)
                r.setWidth(r.width() + delta);
            else
                r.moveLeft(r.left() + delta);
        } else {
            if (nearEdge)
                r.setHeight(r.height() + delta);
            else
                r.moveTop(r.top() + delta);
        }
    }

    QSize form_;
    std::vector<Item> items_;
};

}  // namespace servers
