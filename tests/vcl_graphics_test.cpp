// Drawing device-independent bitmaps onto bitmaps, the bitmap file the
// station saves, canvases, colours and the substituted fonts.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <filesystem>
#include <fstream>
#include <vector>

#include "DeviceContext.h"
#include "RowConversion.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "vcl/Graphics.h"

// Paints into in-memory bitmaps and reads pixels or encoded bytes back to check the drawing layer.
// For the copying tests, a colour function fills a source DIB, SetDIBitsToDevice draws it through
// a canvas handle, and the same function supplies the expected pixels. The line conversions are
// called directly on raw bytes, and the file tests pick header fields out of the encoded bitmap.
// Font and system-colour checks go through Qt's application state, so they depend on the running
// QApplication and on the fonts installed.
FREEZE_TEST_APPLICATION();

namespace {

// A DIB in memory: header and rows at the format's stride.
struct Dib {
  // Zero-initialised, so the header fields MakeDib does not set read as 0.
  BITMAPINFO info{};
  std::vector<uint8_t> bits;
  int stride = 0;
};

// Packs `rgb(x, y)` (y counted from the top) into a DIB of the given depth,
// bottom-up for a positive height.
template <class Color>
Dib MakeDib(int width, int height, int bitCount, bool bottomUp, Color rgb) {
  Dib dib;
  BITMAPINFOHEADER& h = dib.info.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  // A negative height is how the header marks rows stored from the top down.
  h.biHeight = bottomUp ? height : -height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = BI_RGB;
  // Rounds each row up to a multiple of four bytes. Width 3 at 24 bits: (72 + 31) / 32 * 4 = 12,
  // nine bytes of pixels and three of padding; at 16 bits it is 8, with two of padding.
  dib.stride = (width * bitCount + 31) / 32 * 4;
  dib.bits.assign(static_cast<size_t>(dib.stride * height), 0xEE);  // padding must not matter
  for (int y = 0; y < height; ++y) {
    // With height 2 and bottom-up order, y = 0 lands in stored row 1 and y = 1 in stored row 0.
    uint8_t* row = dib.bits.data() + static_cast<size_t>((bottomUp ? height - 1 - y : y) * dib.stride);
    for (int x = 0; x < width; ++x) {
      const QRgb c = rgb(x, y);
      if (bitCount == 16) {
        // Red and blue lose their low three bits and green its low two, so only colours that
        // survive this can be compared exactly afterwards. Pure red becomes 31 << 11 = 0xF800.
        const uint16_t v = static_cast<uint16_t>(((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3));
        std::memcpy(row + 2 * x, &v, 2);
      } else {
        const int n = bitCount / 8;
        row[n * x] = static_cast<uint8_t>(qBlue(c));
        row[n * x + 1] = static_cast<uint8_t>(qGreen(c));
        row[n * x + 2] = static_cast<uint8_t>(qRed(c));
        if (n == 4) row[n * x + 3] = 0;
      }
    }
  }
  return dib;
}

// Colours a 5-6-5 pixel holds exactly.
const QRgb kPalette[] = {qRgb(255, 0, 0), qRgb(0, 255, 0),   qRgb(0, 0, 255),
                         qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
// Neighbours in a row differ, and the next row is shifted by three, so swapped rows or a shifted
// column show up. (0, 0) is red, (0, 1) yellow and (1, 1) cyan. The pattern repeats every second
// row, which is enough for the two-row DIBs drawn with it.
QRgb PaletteAt(int x, int y) { return kPalette[(x + 3 * y) % 6]; }

// Drops the alpha byte. Expected values made with qRgb carry alpha 0xFF, so they need the same
// mask before they are compared.
QRgb PixelAt(const TBitmap& bitmap, int x, int y) { return bitmap.Image().pixel(x, y) & 0xFFFFFF; }

// The target is two pixels larger than the DIB each way and the picture goes to (1, 1), so a
// one-pixel white border shows any drawing outside the rectangle. Stored order must not matter:
// bottom-up and top-down sources give the same upright picture.
TEST(DrawDib, EachDepthLandsUprightOnABitmap) {
  struct Case {
    int bitCount;
    bool bottomUp;
    int width;
  };
  // Width 3: 16- and 24-bit rows carry padding. Widths 10 and 41: 24-bit
  // rows are also converted several pixels a step, with pixels left over
  // (41: eight a step, then four, then one at a time).
  for (const Case c : {Case{16, true, 3}, Case{24, true, 3}, Case{32, true, 3}, Case{24, false, 3},
                       Case{24, true, 10}, Case{24, false, 10}, Case{24, true, 41}, Case{24, false, 41}}) {
    SCOPED_TRACE(testing::Message() << c.bitCount << (c.bottomUp ? " bottom-up" : " top-down") << " width "
                                    << c.width);
    const Dib dib = MakeDib(c.width, 2, c.bitCount, c.bottomUp, PaletteAt);
    TBitmap bitmap;
    bitmap.SetWidth(c.width + 2);
    bitmap.SetHeight(4);
    // The result is the number of scan lines drawn, here both.
    EXPECT_EQ(SetDIBitsToDevice(bitmap.Canvas()->Handle(), 1, 1, DWORD(c.width), 2, 0, 0, 0, 2, dib.bits.data(),
                                &dib.info, DIB_RGB_COLORS),
              2);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < c.width + 2; ++x) {
        const bool inside = x >= 1 && x <= c.width && y >= 1 && y < 3;
        EXPECT_EQ(PixelAt(bitmap, x, y), inside ? PaletteAt(x - 1, y - 1) & 0xFFFFFF : 0xFFFFFFu) << x << "," << y;
      }
  }
}

// Each way of converting a 24-bit line that this processor runs, against
// the pixel-by-pixel statement, on random bytes of every length up to a few
// vector steps. Each line ends flush against a page that may not be read,
// so a step reading past the line's last pixel faults.
TEST(DrawDib, EveryLineConversionGivesThePlainPixelsAndReadsNoFurther) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* area = static_cast<uchar*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
  // A fixed seed gives the same bytes on each run, so a failing length and pixel can be
  // reproduced.
  std::mt19937 random(7);
  for (size_t i = 0; i < page; ++i) area[i] = static_cast<uchar>(random());
  const vcl::BgrConversion ways[] = {vcl::BgrConversion::Plain, vcl::BgrConversion::Ssse3, vcl::BgrConversion::Avx2};
  int run = 0;
  for (const vcl::BgrConversion way : ways) {
    // Calling a way the processor lacks could end the process with an illegal instruction, so it
    // is skipped and not counted in `run`.
    if (!vcl::CanConvert(way)) continue;
    ++run;
    SCOPED_TRACE(static_cast<int>(way));
    for (int count = 0; count <= 50; ++count) {
      // Length 50 starts 150 bytes before the closed page. Length 0 points at the closed page
      // itself, so even a single read there faults.
      const uchar* in = area + page - 3 * count;
      // One extra element holds a marker that must survive, which catches a vector step storing
      // past the last pixel.
      std::vector<QRgb> out(static_cast<size_t>(count) + 1, 0x12345678u);
      vcl::ConvertBgrRow(way, in, count, out.data());
      for (int x = 0; x < count; ++x)
        ASSERT_EQ(out[x], qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x])) << "length " << count << ", pixel " << x;
      EXPECT_EQ(out[count], 0x12345678u) << "length " << count << ": written past the line";
    }
  }
  EXPECT_GE(run, 2);  // the plain way and at least one in vectors on this processor
  EXPECT_TRUE(vcl::CanConvert(vcl::FastestBgrConversion()));
  munmap(area, 2 * page);
}

// Start scan 1 and a count of 1 describe a band of a taller picture. The band must land at its
// place within the whole, at the top, and leave the other row white.
TEST(DrawDib, DrawsOnlyTheScanLinesGiven) {
  // Scan line 1 of a bottom-up bitmap is its top row; `bits` points at it.
  const Dib dib = MakeDib(3, 2, 24, true, PaletteAt);
  TBitmap bitmap;
  bitmap.SetWidth(3);
  bitmap.SetHeight(2);
  EXPECT_EQ(SetDIBitsToDevice(bitmap.Canvas()->Handle(), 0, 0, 3, 2, 0, 0, 1, 1, dib.bits.data() + dib.stride,
                              &dib.info, DIB_RGB_COLORS),
            1);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(PixelAt(bitmap, x, 0), PaletteAt(x, 0) & 0xFFFFFF);
    EXPECT_EQ(PixelAt(bitmap, x, 1), 0xFFFFFFu);
  }
}

// Each call departs from a drawable one in a single respect, and the header is restored between
// cases, so a result of 0 can be put down to that one cause.
TEST(DrawDib, RefusesWhatItCannotDraw) {
  Dib dib = MakeDib(2, 2, 24, true, PaletteAt);
  TBitmap bitmap;
  bitmap.SetWidth(2);
  bitmap.SetHeight(2);
  HDC dc = bitmap.Canvas()->Handle();
  EXPECT_EQ(SetDIBitsToDevice(nullptr, 0, 0, 2, 2, 0, 0, 0, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, nullptr, &dib.info, DIB_RGB_COLORS), 0);
  dib.info.bmiHeader.biBitCount = 8;
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 0);
  // Back to a supported depth, so that the next refusal is due to the compression field alone.
  dib.info.bmiHeader.biBitCount = 24;
  dib.info.bmiHeader.biCompression = 1;
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 0);
  // An empty bitmap has no surface.
  TBitmap empty;
  dib.info.bmiHeader.biCompression = BI_RGB;
  EXPECT_EQ(SetDIBitsToDevice(empty.Canvas()->Handle(), 0, 0, 2, 2, 0, 0, 0, 2, dib.bits.data(), &dib.info,
                              DIB_RGB_COLORS),
            0);
}

// Assembles the value lowest byte first: 36 10 0E 00 in hex gives 0x000E1036 = 921654. The top
// byte is widened to unsigned before the shift, because a value of 0x80 or more would otherwise
// reach the sign bit of an int. Indexes are not checked, so callers assert the size first.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t LE16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// A row of 640 pixels takes 1920 bytes, already a multiple of four, so there is no padding and the
// DIB's rows can be compared with the file's directly. The size is 54 + 1920 * 480 = 921654.
TEST(BitmapFile, AFullFrameIsItsOwnPixelRows) {
  const Dib frame = MakeDib(640, 480, 24, true, [](int x, int y) { return qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF); });
  TBitmap bitmap;
  bitmap.SetWidth(640);
  bitmap.SetHeight(480);
  SetDIBitsToDevice(bitmap.Canvas()->Handle(), 0, 0, 640, 480, 0, 0, 0, 480, frame.bits.data(), &frame.info,
                    DIB_RGB_COLORS);
  const std::vector<uint8_t> file = bitmap.EncodeBmp();
  ASSERT_EQ(file.size(), 921654u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(LE32(file, 2), 921654u);
  EXPECT_EQ(LE32(file, 6), 0u);
  EXPECT_EQ(LE32(file, 10), 54u);
  EXPECT_EQ(LE32(file, 14), 40u);
  EXPECT_EQ(LE32(file, 18), 640u);
  // A positive height declares the rows bottom-up, the order in which `frame` was packed.
  EXPECT_EQ(LE32(file, 22), 480u);
  EXPECT_EQ(LE16(file, 26), 1);
  EXPECT_EQ(LE16(file, 28), 24);
  EXPECT_EQ(LE32(file, 30), 0u);
  EXPECT_EQ(LE32(file, 34), 640u * 3 * 480);
  for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(LE32(file, at), 0u) << at;
  // Relies on the size asserted above: the comparison runs for the length of the frame's bits and
  // does not check the file's end.
  EXPECT_TRUE(std::equal(frame.bits.begin(), frame.bits.end(), file.begin() + 54));
}

TEST(BitmapFile, RowsArePaddedWithZeros) {
  TBitmap bitmap;
  bitmap.SetWidth(3);
  bitmap.SetHeight(2);
  bitmap.Canvas()->Pen()->Style = psClear;
  bitmap.Canvas()->Brush()->Color = clRed;
  // Without a pen the fill stops one pixel short of the right and bottom
  // edges, as a Windows rectangle does: this paints the top row only.
  bitmap.Canvas()->Rectangle(0, 0, 4, 2);
  // Three pixels take nine bytes, padded to 12 a row. The bottom row comes first, so the white row
  // precedes the red one, whose pixels read 0, 0, 255 in blue, green, red order.
  const std::vector<uint8_t> file = bitmap.EncodeBmp();
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(LE32(file, 34), 24u);
  const std::vector<uint8_t> rows(file.begin() + 54, file.end());
  const std::vector<uint8_t> expected = {255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0,
                                         0,   0,   255, 0,   0,   255, 0,   0,   255, 0, 0, 0};
  EXPECT_EQ(rows, expected);
}

TEST(BitmapFile, SavesThroughTheDrivePath) {
  test_support::TempDir dir;
  // Drive letters are resolved through the environment, so this must be set before the first save.
  // It is process-wide and is removed at the end to keep it from later tests.
  setenv("FREEZE_DRIVE_D", dir.str().c_str(), 1);
  TBitmap bitmap;
  bitmap.SetWidth(4);
  bitmap.SetHeight(3);
  bitmap.SaveToFile("d:/bu.bmp");
  EXPECT_EQ(test_support::ReadFile(dir.path() / "bu.bmp"), bitmap.EncodeBmp());

  // The temporary folder has no "temp" inside it. The message names the path as the program gave
  // it, not the host path it maps to.
  try {
    bitmap.SaveToFile("d:/temp/bu.bmp");
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file d:/temp/bu.bmp");
  }
  unsetenv("FREEZE_DRIVE_D");
}

TEST(BitmapSize, ResizingKeepsThePictureAndRefusesTheImpossible) {
  TBitmap bitmap;
  bitmap.SetWidth(2);
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(bitmap.Height(), 0);
  bitmap.SetHeight(2);
  bitmap.Canvas()->Pen()->Style = psClear;
  bitmap.Canvas()->Brush()->Color = clBlack;
  // Without a pen, 3 as the right and bottom edge fills columns and rows 0 and 1, the whole 2 by 2
  // bitmap.
  bitmap.Canvas()->Rectangle(0, 0, 3, 3);
  bitmap.SetWidth(3);
  EXPECT_EQ(PixelAt(bitmap, 1, 1), 0u);
  EXPECT_EQ(PixelAt(bitmap, 2, 1), 0xFFFFFFu);
  // The failed resize must leave the old size in place, which the width of 3 confirms.
  EXPECT_THROW(bitmap.SetWidth(1 << 30), EOutOfResources);
  EXPECT_EQ(bitmap.Width(), 3);
}

TEST(CanvasRectangle, OutlinesWithTheRightAndBottomEdgesExcluded) {
  TBitmap bitmap;
  bitmap.SetWidth(10);
  bitmap.SetHeight(10);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Brush()->Style = bsClear;
  canvas->Pen()->Color = clBlack;
  // Edges at 2 and 8 put the outline on columns and rows 2 to 7, so (7, 7) is its last corner and
  // (8, 8) stays white.
  canvas->Rectangle(2, 2, 8, 8);
  EXPECT_EQ(PixelAt(bitmap, 2, 2), 0u);
  EXPECT_EQ(PixelAt(bitmap, 7, 7), 0u);
  EXPECT_EQ(PixelAt(bitmap, 8, 8), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(bitmap, 5, 5), 0xFFFFFFu);  // no fill
  // A dashed outline leaves gaps.
  canvas->Pen()->Style = psDash;
  TBitmap dashed;
  dashed.SetWidth(40);
  dashed.SetHeight(3);
  dashed.Canvas()->Pen()->Style = psDash;
  dashed.Canvas()->Brush()->Style = bsClear;
  dashed.Canvas()->Rectangle(0, 0, 40, 3);
  int gaps = 0;
  // Counts white pixels along the top edge. 0 would mean a solid line and 40 no line at all.
  for (int x = 0; x < 40; ++x) gaps += PixelAt(dashed, x, 0) == 0xFFFFFFu;
  EXPECT_GT(gaps, 0);
  EXPECT_LT(gaps, 40);
}

TEST(Colors, PlainAndSystemColours) {
  // The lowest byte is red and the third is blue, the reverse of Qt's order: 0x123456 has red
  // 0x56, green 0x34 and blue 0x12.
  EXPECT_EQ(ToQColor(0x123456), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
  // System colours follow the application's palette, so they are compared with it and not with
  // fixed values.
  EXPECT_EQ(ToQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(ToQColor(clWindowText), QApplication::palette().color(QPalette::WindowText));
  long long value = 0;
  ASSERT_TRUE(ColorIdents().OrdinalOf("clBtnFace", value));
  EXPECT_EQ(value, clBtnFace);
  EXPECT_STREQ(ColorIdents().NameOf(clWindowText), "clWindowText");
}

// A font leads with the first of its families the font database holds (the
// stored Windows names are not held here), and draws what the whole list
// draws, the full-width colon from a fallback face included.
TEST(Fonts, LeadWithAHeldFamilyAndDrawAsTheWholeListDoes) {
  // Renders text mixing Latin, Greek and Chinese characters, so one face may not cover it all and
  // the fallback order affects the pixels.
  const auto draw = [](const QFont& font) {
    QImage image(120, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(2, 18, QString::fromUtf8("X\uFF1A\u03B8\u8A08\u6578sp"));
    return image;
  };
  for (const char* name : {"Times New Roman", "MS Sans Serif", "\u6A19\u6977\u9AD4", "DejaVu Sans"}) {
    SCOPED_TRACE(name);
    TFont font;
    font.SetName(name);
    font.SetHeight(-16);
    font.SetStyle(TFontStyles{fsBold});
    const QFont led = font.ToQFont();
    ASSERT_FALSE(led.families().isEmpty());
    EXPECT_TRUE(QFontDatabase::families().contains(led.families().first(), Qt::CaseInsensitive));
    QFont whole = led;
    // Only the family list changes; size and weight stay those of `led`. Any difference between
    // the two images therefore comes from the choice of faces.
    whole.setFamilies(QStringList{QString::fromUtf8(name)} + QFont::substitutes(QString::fromUtf8(name)));
    EXPECT_EQ(draw(led), draw(whole));
  }
}

TEST(Fonts, StoredWindowsFacesComeOutAsInstalledFacesOfTheirKind) {
  struct Case {
    const char* name;
    int height;
    const char* familyStart;
  };
  for (const Case c : {Case{"\u6A19\u6977\u9AD4", -16, "AR PL UKai"}, Case{"MS Sans Serif", -11, "DejaVu Sans"},
                       Case{"Times New Roman", -16, "Liberation Serif"}}) {
    SCOPED_TRACE(c.name);
    TFont font;
    font.SetName(c.name);
    font.SetHeight(c.height);
    font.SetStyle(TFontStyles{fsBold});
    const QFont q = font.ToQFont();
    // A negative height gives the character height in pixels, so -16 becomes a pixel size of 16.
    EXPECT_EQ(q.pixelSize(), -c.height);
    EXPECT_TRUE(q.bold());
    // QFontInfo reports the face actually matched, whereas the QFont would only repeat the family
    // asked for.
    EXPECT_TRUE(QFontInfo(q).family().startsWith(c.familyStart)) << QFontInfo(q).family().toStdString();
  }
  TFont defaults;
  EXPECT_EQ(defaults.Name(), "MS Sans Serif");
  EXPECT_EQ(defaults.Height(), -11);
  // At 96 dots per inch, 8 points is 8 * 96 / 72 = 10.67 pixels, which rounds to the height of 11
  // above.
  EXPECT_EQ(defaults.Size(), 8);
  EXPECT_EQ(defaults.Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(defaults.Color(), clWindowText);
  EXPECT_TRUE(defaults.Style().Empty());
}

}  // namespace
