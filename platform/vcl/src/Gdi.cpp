// The one drawing call of the capture control: a device-independent bitmap
// onto a device context, drawn straight from the caller's bits.
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "DeviceContext.h"
#include "vcl/Windows.h"

namespace {

bool DibFormat(const BITMAPINFOHEADER& header, QImage::Format& format) {
  if (header.biCompression != BI_RGB) return false;
  switch (header.biBitCount) {
    case 16: format = QImage::Format_RGB16; return true;  // 5-6-5, the card's 16-bit format
    case 24: format = QImage::Format_BGR888; return true;
    case 32: format = QImage::Format_RGB32; return true;  // blue, green, red, unused
    default: return false;
  }
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT cLines, const void* bits, const BITMAPINFO* info, UINT colorUse) {
  if (!hdc || !bits || !info || colorUse != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  QImage::Format format;
  if (!DibFormat(header, format) || header.biWidth <= 0 || header.biHeight == 0) return 0;

  const long long dibWidth = header.biWidth;
  const bool bottomUp = header.biHeight > 0;
  const long long dibHeight = bottomUp ? header.biHeight : -static_cast<long long>(header.biHeight);
  const long long stride = (dibWidth * header.biBitCount + 31) / 32 * 4;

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

  QPainter* painter = hdc->ActivePainter();
  if (!painter) {
    // A control's area outside its paint event: its paint code draws this
    // picture, so have it paint now.
    if (!hdc->widget) return 0;
    hdc->RepaintWidget();
    return lines;
  }

  // Wraps the caller's bits, no copy: the lines set, at the DIB's stride.
  const uchar* firstRow = static_cast<const uchar*>(bits) + (firstLine - startScan) * stride;
  const QImage band(firstRow, static_cast<int>(dibWidth), lines, static_cast<qsizetype>(stride), format);
  const QRect source(static_cast<int>(firstColumn), 0, static_cast<int>(endColumn - firstColumn), lines);
  const int destX = xDest + static_cast<int>(firstColumn - xSrc);

  painter->save();
  if (bottomUp) {
    // Memory line firstLine + i shows at row yDest + (ySrc + h - 1) - (firstLine + i):
    // the band is drawn upside down, ending one row below that of firstLine.
    const int bandBottom = yDest + static_cast<int>(static_cast<long long>(ySrc) + h - firstLine);
    painter->translate(0, bandBottom);
    painter->scale(1, -1);
    painter->drawImage(QPoint(destX, 0), band, source);
  } else {
    const int destY = yDest + static_cast<int>(firstLine - ySrc);
    painter->drawImage(QPoint(destX, destY), band, source);
  }
  painter->restore();
  return lines;
}
