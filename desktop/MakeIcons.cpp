// Writes the window's icon as the PNG files the desktop's icon theme holds:
// 32 x 32 as drawn, and larger sizes scaled by whole pixels so the drawing
// stays sharp. Run at build time; the icon itself lives only in MAINICON.xpm.
//
//   freeze-make-icons DIR   writes DIR/32x32/freeze.png, DIR/128x128/freeze.png
#include <QDir>
#include <QImage>
#include <cstdio>

#include "MAINICON.xpm"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: freeze-make-icons DIR\n");
    return 2;
  }
  const QImage icon(MAINICON_xpm);
  for (int size : {32, 128}) {
    const QString folder = QString("%1/%2x%2").arg(argv[1]).arg(size);
    const QString file = folder + "/freeze.png";
    const QImage scaled = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!QDir().mkpath(folder) || !scaled.save(file, "PNG")) {
      std::fprintf(stderr, "freeze-make-icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
