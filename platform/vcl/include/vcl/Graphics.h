// Colours, fonts, pens, brushes, canvases and bitmaps.
#ifndef VCL_GRAPHICS_H
#define VCL_GRAPHICS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "vcl/Classes.h"
#include "vcl/TypInfo.h"
#include "vcl/Windows.h"

class QImage;
class QPainter;
class QWidget;
class QFont;

// A colour: 0x00BBGGRR for a plain RGB colour; 0x800000nn for system colour nn.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
// Colour names a form description may use (clBlack, clRed, clBtnFace, ...).
const TIdentMap& ColorIdents();

using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset CHINESEBIG5_CHARSET = 136;
const TIdentMap& CharsetIdents();

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
const TEnumInfo& FontStyleInfo();

// A font. Height < 0 is the character height in pixels (the em size).
// Names of Windows fonts the stored layout uses are substituted by installed
// fonts of their kind: a Kai font for "標楷體", a sans for "MS Sans Serif",
// a serif for "Times New Roman".
class TFont : public TPersistent {
 public:
  TFont();
  String Name() const { return name_; }
  void SetName(const String& name);
  int Height() const { return height_; }
  void SetHeight(int height);
  int Size() const;  // points at 96 pixels per inch
  void SetSize(int points);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  void Assign(const TFont& other);

  // The Qt font for this font, after substitution.
  QFont ToQFont() const;
  // Called after every change (the owning control refreshes its widget).
  std::function<void()> OnChange;

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 private:
  void Changed();
  String name_ = "MS Sans Serif";
  int height_ = -11;
  TFontStyles style_;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
};

// Installs the font substitutions once (the application object calls it).
void InstallFontSubstitutions();

// A font file compiled into the program, `size` bytes at `data` (kept, not
// copied), added to the fonts the application draws with when its first
// form shows, or at once when the application runs already. One that holds a family and style also
// installed on the system stands in for the installed file: a program
// drawing a few texts in a large face then maps the few glyphs it draws
// instead of the whole face.
void RegisterFontResource(const unsigned char* data, size_t size);

// Adds the registered fonts the application lacks: those not yet added, or
// removed from it since (a form calls it as it shows).
void InstallFontResources();

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
class TPen : public TPersistent {
 public:
  TPenStyle Style = psSolid;
  TColor Color = clBlack;
  int Width = 1;
};

enum TBrushStyle { bsSolid, bsClear };
class TBrush : public TPersistent {
 public:
  TBrushStyle Style = bsSolid;
  TColor Color = clWhite;
};

// A drawing surface. A control's canvas draws on the control's area; outside
// a paint event it has no surface of its own, so drawing on it repaints the
// control at once (the control's Paint then draws). A bitmap's canvas draws
// into the bitmap.
class TCanvas : public TObject {
 public:
  TCanvas();
  ~TCanvas() override;
  TPen* Pen() const { return pen_.get(); }
  TBrush* Brush() const { return brush_.get(); }
  TFont* Font() const { return font_.get(); }
  HDC Handle() const;
  // Outline with the pen, fill with the brush (none for bsClear); the right
  // and bottom edges are exclusive.
  void Rectangle(int x1, int y1, int x2, int y2);

  // The class library's own use: the surface behind the canvas.
  void AttachPainter(QPainter* painter);  // during a paint event, or nullptr after it
  void AttachWidget(QWidget* widget);     // a control's canvas
  void AttachImage(QImage* image);        // a bitmap's canvas
  QPainter* ActivePainter() const;        // opens one on an image when needed
  void ReleasePainter();                  // closes an image painter

 private:
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TDeviceContext> dc_;
};

// A picture in the display's colour format (32 bits a pixel here).
class TBitmap : public TPersistent {
 public:
  TBitmap();
  ~TBitmap() override;
  int Width() const;
  // Raises EOutOfResources when the picture cannot be allocated.
  void SetWidth(int width);
  int Height() const;
  void SetHeight(int height);
  TCanvas* Canvas() const { return canvas_.get(); }
  // Writes a Windows bitmap file: 24 bits a pixel, no compression, rows
  // bottom row first, each padded to a multiple of 4 bytes. The file is
  // replaced whole or not at all (TReplacingFileStream): EFCreateError
  // "Cannot create file <path>" or EWriteError "Stream write error".
  void SaveToFile(const String& path);
  // The bytes SaveToFile writes.
  std::vector<uint8_t> EncodeBmp() const;
  const QImage& Image() const;

 private:
  void Resize(int width, int height);
  // The picture is allocated only once both sides are non-zero; the sides
  // set so far are kept here meanwhile.
  int width_ = 0, height_ = 0;
  std::unique_ptr<QImage> image_;
  std::unique_ptr<TCanvas> canvas_;
};

#endif
