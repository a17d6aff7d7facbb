// A small window of its own process that drags the files named on its command line, as a file
// manager does, once the pointer is pressed on it and moved: drop tests move the X pointer with
// xdotool and see what the X drag-and-drop protocol brings to zorv's window.
//
//   zorv-drag-source X Y FILE...
//
// Prints "ready" when its window is shown, and "dropped copy" or "dropped ignored" when a drag
// ends.
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QUrl>

#include <cstdio>

namespace {

class DragSource : public QRasterWindow {
public:
    explicit DragSource(QList<QUrl> files) : m_files(std::move(files)) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0x1f, 0x6f, 0x8b)); }

    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_ready) {
            m_ready = true;
            say("ready");
        }
    }

    void mousePressEvent(QMouseEvent *) override { m_pressed = true; }
    void mouseReleaseEvent(QMouseEvent *) override { m_pressed = false; }

    void mouseMoveEvent(QMouseEvent *) override
    {
        if (!m_pressed || m_dragging)
            return;
        m_dragging = true;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls(m_files);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        say(action == Qt::CopyAction ? "dropped copy" : "dropped ignored");
        m_dragging = false;
        m_pressed = false;
    }

private:
    static void say(const char *line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    QList<QUrl> m_files;
    bool m_ready = false;
    bool m_pressed = false;
    bool m_dragging = false;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: zorv-drag-source X Y FILE...\n");
        return 2;
    }
    QList<QUrl> files;
    for (const QString &path : arguments.mid(3))
        files << QUrl::fromLocalFile(path);
    DragSource window(files);
    window.setFlag(Qt::FramelessWindowHint);
    window.setGeometry(arguments.at(1).toInt(), arguments.at(2).toInt(), 160, 160);
    window.show();
    return app.exec();
}
