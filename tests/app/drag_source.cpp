// A small window that drags the files named on its command line, as a file
// manager would: press in it and move the pointer to the drop target.
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QUrl>

#include <cstdio>

class DragSource : public QRasterWindow {
public:
    explicit DragSource(QList<QUrl> urls) : m_urls(std::move(urls)) { setTitle(QStringLiteral("drag source")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0x2e, 0x7d, 0x32));
    }
    // A window can be exposed many times, so m_announced lets "ready" out once, at the first
    // exposure.
    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_announced) {
            m_announced = true;
            std::printf("ready\n");
            // Standard output into a pipe is block buffered; without the flush a waiting reader
            // would not see the line.
            std::fflush(stdout);
        }
    }
    void mousePressEvent(QMouseEvent *) override
    {
        // setMimeData() hands mime to the drag, and Qt deletes the drag itself after use, so
        // neither is deleted here.
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(m_urls);
        drag->setMimeData(mime);
        // exec() runs until the drag ends. With copy as the sole offer, a taken drop prints 1 and
        // a refused or cancelled one 0.
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
    bool m_announced = false;
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QList<QUrl> urls;
    // The first argument is the program's own name.
    for (const QString &path : app.arguments().mid(1))
        urls.append(QUrl::fromLocalFile(path));
    DragSource window(urls);
    window.setFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 120, 120);
    window.show();
    return app.exec();
}
