// The device-independent bitmap types and the one drawing call the capture
// control uses.
#ifndef VCL_WINDOWS_H
#define VCL_WINDOWS_H

#include <cstdint>

using DWORD = uint32_t;
using LONG = int32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using UINT = unsigned int;

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows stored bottom row first
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is 40 bytes");

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// A device context: what a canvas draws on (a control's area on screen, or a
// bitmap). Opaque; canvases hand it out through Handle().
struct TDeviceContext;
using HDC = TDeviceContext*;

// Draws `cLines` scan lines of a device-independent bitmap, starting at scan
// line `startScan` (0 = the bottom row of a bottom-up bitmap), with the
// source rectangle's top-left corner (xSrc, ySrc) placed at (xDest, yDest),
// unscaled. Rows are read at the stride of the format, width x bits rounded
// up to a multiple of 32 bits, except when `biSizeImage` is exactly width x
// height x bits / 8: then the rows are packed, as in the capture control's
// frame buffer, whose rows are not rounded up. Supports BI_RGB at 16 bits (5-6-5, the
// card's 16-bit format), 24 bits (blue, green, red) and 32 bits (blue, green,
// red, unused), bottom-up and top-down. Returns the number of scan lines
// drawn, 0 on failure.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT cLines, const void* bits, const BITMAPINFO* info, UINT colorUse);

// Message box flags.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

#endif
