// Renders one SVG picture as a square PNG of the given size, for the desktop's icon theme.
// Usage: render_icon <size> <file.svg> <out.png>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool sizeOk = false;
    const int size = args.size() == 4 ? args[1].toInt(&sizeOk) : 0;
    if (!sizeOk || size < 8 || size > 1024) {
        std::fprintf(stderr, "usage: render_icon <size 8-1024> <file.svg> <out.png>\n");
        return 2;
    }
    QSvgRenderer renderer(args[2]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icon: %s is not usable SVG\n", qPrintable(args[2]));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    if (!image.save(args[3], "PNG")) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
