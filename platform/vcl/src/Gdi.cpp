// The one drawing call of the capture control: a device-independent bitmap
// onto a device context. The lines drawn are converted in one pass, on the
// calling thread, into a kept 32-bit picture in display order, which is then
// blitted: drawing a frame costs one read of its bytes and one copy, with no
// per-call allocation and no work handed to other threads. Only the part the
// painter can change is converted: a window often shows a corner of the
// frame, and the rest would be clipped away by the blit anyway. Where the
// painter draws straight into a 32-bit picture, the lines are converted
// into that picture itself, and the blit's copy goes too.
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>

#include "DeviceContext.h"
#include "RowConversion.h"
#include "vcl/Windows.h"

namespace {

// Rows ahead of the one being converted whose bytes are asked for first.
constexpr int kRowsAhead = 2;

bool Supported(const BITMAPINFOHEADER& header) {
  if (header.biCompression != BI_RGB) return false;
  return header.biBitCount == 16 || header.biBitCount == 24 || header.biBitCount == 32;
}

// Packed rows when the header's image size says the bitmap holds exactly
// that (the capture control's frame buffer); otherwise GDI's stride, rows
// rounded up to a multiple of 4 bytes.
long long RowStride(const BITMAPINFOHEADER& header, long long width, long long height) {
  const long long packed = width * header.biBitCount / 8;
  if (header.biSizeImage != 0 && static_cast<long long>(header.biSizeImage) == packed * height) return packed;
  return (width * header.biBitCount + 31) / 32 * 4;
}

// The picture the lines are converted into; kept between calls so a frame of
// the same size reuses it.
QImage& KeptPicture(int width, int height) {
  thread_local QImage kept;
  if (kept.width() != width || kept.height() != height) kept = QImage(width, height, QImage::Format_RGB32);
  return kept;
}

// The part of the painter's device that drawing can change, in the painter's
// own coordinates: the paint event's region as the window system clips it
// (where the device has one), and the painter's own clip. Empty when nothing can
// change; the whole of `drawn` when the painter turns or scales, where the
// blit's own clipping is left to do the work.
QRect ChangeableArea(QPainter& painter, const QRect& drawn) {
  const QTransform& toDevice = painter.deviceTransform();
  if (toDevice.type() > QTransform::TxTranslate) return drawn;
  const QPoint offset(qRound(toDevice.dx()), qRound(toDevice.dy()));
  const QPaintEngine* engine = painter.paintEngine();
  const QRegion system = engine ? engine->systemClip() : QRegion();
  QRect area = system.isEmpty() ? drawn : system.boundingRect().translated(-offset);
  if (painter.hasClipping()) area &= painter.clipBoundingRect().toAlignedRect();
  return area & drawn;
}

// The picture a painter draws straight into, where converting the lines
// into it gives exactly what blitting them would: a raster painter on a
// 32-bit picture of its own (a window's backing store, a bitmap), at full
// opacity, copying an opaque source (as source-over does), moved at most,
// with no clip of its own. Otherwise nullptr, and the lines are blitted.
QImage* DirectTarget(QPainter& painter) {
  if (painter.opacity() != 1.0 || painter.hasClipping()) return nullptr;
  const QPainter::CompositionMode mode = painter.compositionMode();
  if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return nullptr;
  if (painter.deviceTransform().type() > QTransform::TxTranslate) return nullptr;
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  QImage* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  const bool opaque32 = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                        format == QImage::Format_ARGB32_Premultiplied;
  // A shared picture would be copied by the first write, away from the painter.
  if (!opaque32 || image->devicePixelRatio() != 1.0 || !image->isDetached()) return nullptr;
  return image;
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT cLines, const void* bits, const BITMAPINFO* info, UINT colorUse) {
  if (!hdc || !bits || !info || colorUse != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (!Supported(header) || header.biWidth <= 0 || header.biHeight == 0) return 0;

  const long long dibWidth = header.biWidth;
  const bool bottomUp = header.biHeight > 0;
  const long long dibHeight = bottomUp ? header.biHeight : -static_cast<long long>(header.biHeight);
  const long long stride = RowStride(header, dibWidth, dibHeight);

  // Scan lines are numbered as they lie in memory: for a bottom-up bitmap
  // line 0 is the bottom row, and the source rectangle's y counts from
  // there, as GDI counts it. `bits` holds lines startScan .. startScan + cLines - 1.
  const long long firstLine = std::max<long long>({startScan, ySrc, 0});
  const long long endLine = std::min<long long>(
      {static_cast<long long>(startScan) + cLines, static_cast<long long>(ySrc) + h, dibHeight});
  const long long firstColumn = std::max<long long>(xSrc, 0);
  const long long endColumn = std::min<long long>(static_cast<long long>(xSrc) + w, dibWidth);
  if (endLine <= firstLine || endColumn <= firstColumn) return 0;
  const int lines = static_cast<int>(endLine - firstLine);
  const int columns = static_cast<int>(endColumn - firstColumn);

  QPainter* painter = hdc->ActivePainter();
  if (!painter) {
    // A control's area outside its paint event: its paint code draws this
    // picture, so have it paint now.
    if (!hdc->widget) return 0;
    hdc->RepaintWidget();
    return lines;
  }

  // Display row r shows memory line endLine - 1 - r of a bottom-up bitmap
  // (memory line L lands at yDest + (ySrc + h - 1) - L), line firstLine + r
  // of a top-down one (at yDest + L - ySrc).
  const long long top = bottomUp ? static_cast<long long>(ySrc) + h - endLine : firstLine - ySrc;
  const QRect drawn(xDest + static_cast<int>(firstColumn - xSrc), yDest + static_cast<int>(top), columns, lines);
  const QRect shown = ChangeableArea(*painter, drawn);
  if (shown.isEmpty()) return lines;
  // Converts the part `part` of what is drawn (painter coordinates) into
  // `target`, its top-left pixel at `at`.
  const int bytesPerPixel = header.biBitCount / 8;
  auto convert = [&](const QRect& part, QImage& target, QPoint at) {
    const int skippedRows = part.top() - drawn.top();
    const int skippedColumns = part.left() - drawn.left();
    const uchar* firstByte = static_cast<const uchar*>(bits) + (firstColumn + skippedColumns) * bytesPerPixel;
    uchar* firstOut = target.bits() + static_cast<qsizetype>(at.y()) * target.bytesPerLine() + at.x() * 4;
    auto lineBytes = [&](int r) {
      const long long row = skippedRows + r;
      const long long line = bottomUp ? endLine - 1 - row : firstLine + row;
      return firstByte + (line - startScan) * stride;
    };
    auto outRow = [&](int r) { return firstOut + static_cast<qsizetype>(r) * target.bytesPerLine(); };
    for (int r = 0; r < part.height(); ++r) {
      // A part's rows are short runs a row's stride apart (in a bottom-up
      // bitmap at falling addresses), which the processor's own
      // prefetching hardly follows; both the lines and the picture's rows
      // are out of the cache again by the next frame. Asking for the rows
      // two ahead keeps them on their way: 40 % off the conversion of the
      // station's live frame.
      if (r + kRowsAhead < part.height()) {
        const uchar* nextIn = lineBytes(r + kRowsAhead);
        const uchar* nextOut = outRow(r + kRowsAhead);
        for (int at = 0; at < part.width() * bytesPerPixel; at += 64) __builtin_prefetch(nextIn + at, 0);
        for (int at = 0; at < part.width() * 4; at += 64) __builtin_prefetch(nextOut + at, 1);
      }
      vcl::ConvertRow(lineBytes(r), header.biBitCount, part.width(), reinterpret_cast<QRgb*>(outRow(r)));
    }
  };
  if (QImage* target = DirectTarget(*painter)) {
    const QTransform& toDevice = painter->deviceTransform();
    const QPoint offset(qRound(toDevice.dx()), qRound(toDevice.dy()));
    const QRegion system = painter->paintEngine()->systemClip();
    for (const QRect& changeable : system.isEmpty() ? QRegion(target->rect()) : system) {
      const QRect part = (changeable & target->rect()).translated(-offset) & shown;
      if (!part.isEmpty()) convert(part, *target, part.topLeft() + offset);
    }
    return lines;
  }
  QImage& picture = KeptPicture(shown.width(), shown.height());
  convert(shown, picture, QPoint(0, 0));
  painter->drawImage(shown.topLeft(), picture);
  return lines;
}
