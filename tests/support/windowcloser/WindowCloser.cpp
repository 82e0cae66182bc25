// A test instrument for the tests that run the program in a process of its
// own: loaded into it as a Qt plugin (QT_PLUGIN_PATH and
// QT_QPA_GENERIC_PLUGINS=quorvanewindowcloser:<file>[:<question>]), it
// closes every window of the program, each through its own close as the
// user's click would, once the test creates <file>, and removes the file
// when done. Given a <question> file too, it answers each time the test
// creates that file: it writes the windows shown, one line each (class
// name, a tab, the title), to <question>.windows and then removes the
// question, so the answer is whole once the question is gone.

#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace {

class WindowCloser : public QObject {
public:
    WindowCloser(const QString& files)
    {
        // Everything after the first colon names the question: a path
        // with a colon of its own cannot be a trigger.
        const int colon = files.indexOf(QLatin1Char(':'));
        trigger_ = colon < 0 ? files : files.left(colon);
        if (colon >= 0)
            question_ = files.mid(colon + 1);
        auto* look = new QTimer(this);
        look->setInterval(100);
        connect(look, &QTimer::timeout, this, [this] {
            if (!trigger_.isEmpty() && QFile::exists(trigger_))
                closeEverything();
            if (!question_.isEmpty() && QFile::exists(question_))
                answer();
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
    void answer()
    {
        QByteArray shown;
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (shownWindow(w))
                shown += QByteArray(w->metaObject()->className()) + '\t' + w->windowTitle().toUtf8() + '\n';
        QSaveFile out(question_ + QLatin1String(".windows"));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(shown);
            out.commit();
        }
        QFile::remove(question_);
    }

    QString trigger_;
    QString question_;
};

}  // namespace

class WindowCloserPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowCloser.json")
public:
    QObject* create(const QString& name, const QString& files) override
    {
        return name.compare(QLatin1String("quorvanewindowcloser"), Qt::CaseInsensitive) == 0 ? new WindowCloser(files)
                                                                                             : nullptr;
    }
};

#include "WindowCloser.moc"
