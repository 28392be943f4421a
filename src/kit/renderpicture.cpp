// Build-time tool: draws an SVG picture at the size a design shows it and
// stores the pixels for the resources, so that the program does not parse
// and draw it at every start.
// Usage: ludravenique_renderpicture PICTURE.svg OUTPUT WIDTH HEIGHT (0 0: its own size)

#include "kit/designfonts.h"
#include "kit/svgpicture.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PICTURE.svg OUTPUT WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The same fonts as the program, for pictures that hold text.
    DesignFont::install();

    const QString input = QString::fromLocal8Bit(argv[1]);
    const QSize size(QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
    const QImage image = SvgPicture::render(input, size, 1.0);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(SvgPicture::encode(image)) < 0 || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
