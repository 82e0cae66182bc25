// A test instrument for the tests that run the program in a process of its
// own: loaded into it as a Qt plugin (QT_PLUGIN_PATH and
// QT_QPA_GENERIC_PLUGINS=quorvanewindowcloser:<file>), it closes every
// window of the program, each through its own close as the user's click
// would, once the test creates <file>, and removes the file when done.

#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class WindowCloser : public QObject {
public:
    WindowCloser(const QString& trigger) : trigger_(trigger)
    {
        auto* look = new QTimer(this);
        look->setInterval(100);
        connect(look, &QTimer::timeout, this, [this] {
            if (!trigger_.isEmpty() && QFile::exists(trigger_))
                closeEverything();
        });
        look->start();
    }

private:
    static bool shownWindow(const QWidget* w)
    {
        const Qt::WindowType type = w->windowType();
        return w->isWindow() && w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
    }
    void closeEverything()
    {
        // A close may show another window: look again until none is left.
        for (int pass = 0; pass < 10; ++pass) {
            bool closed = false;
            QList<QPointer<QWidget>> windows;
            for (QWidget* w : QApplication::topLevelWidgets())
                windows << w;
            // A close may also delete another window.
            for (const QPointer<QWidget>& w : windows)
                if (w && shownWindow(w)) {
                    w->close();
                    closed = true;
                }
            if (!closed)
                break;
        }
        QFile::remove(trigger_);
    }

    QString trigger_;
};

}  // namespace

class WindowCloserPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowCloser.json")
public:
    QObject* create(const QString& name, const QString& spec) override
    {
        return name.compare(QLatin1String("quorvanewindowcloser"), Qt::CaseInsensitive) == 0 ? new WindowCloser(spec)
                                                                                             : nullptr;
    }
};

#include "WindowCloser.moc"
