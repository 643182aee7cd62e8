// Colours, fonts, canvases and bitmaps on Qt's painter and QImage.
#include "vcl/Graphics.h"

#include "vcl/BmpFile.h"

#include <algorithm>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <vector>

#include "DeviceContext.h"
#include "FontConfigLoad.h"

namespace {

constexpr long long SystemColor(uint32_t index) { return static_cast<TColor>(0x80000000u | index); }

// Pixels per inch the stored layouts were made at; point sizes convert at it.
constexpr int kLayoutPixelsPerInch = 96;

int MulDiv(int number, int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

}  // namespace

const TIdentMap& ColorIdents() {
  static const TIdentMap idents{
      "TColor",
      {{"clBlack", 0x000000},
       {"clMaroon", 0x000080},
       {"clGreen", 0x008000},
       {"clOlive", 0x008080},
       {"clNavy", 0x800000},
       {"clPurple", 0x800080},
       {"clTeal", 0x808000},
       {"clGray", 0x808080},
       {"clSilver", 0xC0C0C0},
       {"clRed", 0x0000FF},
       {"clLime", 0x00FF00},
       {"clYellow", 0x00FFFF},
       {"clBlue", 0xFF0000},
       {"clFuchsia", 0xFF00FF},
       {"clAqua", 0xFFFF00},
       {"clWhite", 0xFFFFFF},
       {"clScrollBar", SystemColor(0)},
       {"clBackground", SystemColor(1)},
       {"clActiveCaption", SystemColor(2)},
       {"clInactiveCaption", SystemColor(3)},
       {"clMenu", SystemColor(4)},
       {"clWindow", SystemColor(5)},
       {"clWindowFrame", SystemColor(6)},
       {"clMenuText", SystemColor(7)},
       {"clWindowText", SystemColor(8)},
       {"clCaptionText", SystemColor(9)},
       {"clActiveBorder", SystemColor(10)},
       {"clInactiveBorder", SystemColor(11)},
       {"clAppWorkSpace", SystemColor(12)},
       {"clHighlight", SystemColor(13)},
       {"clHighlightText", SystemColor(14)},
       {"clBtnFace", SystemColor(15)},
       {"clBtnShadow", SystemColor(16)},
       {"clGrayText", SystemColor(17)},
       {"clBtnText", SystemColor(18)},
       {"clInactiveCaptionText", SystemColor(19)},
       {"clBtnHighlight", SystemColor(20)},
       {"clInfoText", SystemColor(23)},
       {"clInfoBk", SystemColor(24)}}};
  return idents;
}

const TIdentMap& CharsetIdents() {
  static const TIdentMap idents{"TFontCharset",
                                {{"ANSI_CHARSET", ANSI_CHARSET},
                                 {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                 {"SYMBOL_CHARSET", 2},
                                 {"MAC_CHARSET", 77},
                                 {"SHIFTJIS_CHARSET", 128},
                                 {"HANGEUL_CHARSET", 129},
                                 {"JOHAB_CHARSET", 130},
                                 {"GB2312_CHARSET", 134},
                                 {"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET},
                                 {"GREEK_CHARSET", 161},
                                 {"TURKISH_CHARSET", 162},
                                 {"VIETNAMESE_CHARSET", 163},
                                 {"HEBREW_CHARSET", 177},
                                 {"ARABIC_CHARSET", 178},
                                 {"BALTIC_CHARSET", 186},
                                 {"RUSSIAN_CHARSET", 204},
                                 {"THAI_CHARSET", 222},
                                 {"EASTEUROPE_CHARSET", 238},
                                 {"OEM_CHARSET", 255}}};
  return idents;
}

const TEnumInfo& FontStyleInfo() {
  static const TEnumInfo info{
      "TFontStyle", {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}}};
  return info;
}

// ---- TFont

TFont::TFont() = default;

void TFont::SetName(const String& name) {
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  height_ = height;
  Changed();
}

int TFont::Size() const { return -MulDiv(height_, 72, kLayoutPixelsPerInch); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, kLayoutPixelsPerInch, 72)); }

void TFont::SetStyle(TFontStyles style) {
  style_ = style;
  Changed();
}

void TFont::SetCharset(TFontCharset charset) {
  charset_ = charset;
  Changed();
}

void TFont::SetColor(TColor color) {
  color_ = color;
  Changed();
}

void TFont::Assign(const TFont& other) {
  name_ = other.name_;
  height_ = other.height_;
  style_ = other.style_;
  charset_ = other.charset_;
  color_ = other.color_;
  Changed();
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

namespace {

// The families the font database holds under their own names (not through
// fontconfig's aliases). Without a GUI application there is no database to
// ask (Qt would end the process), and no family counts as held.
bool HeldFamily(const QString& family) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  vcl::AwaitFontConfigLoad();
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

QFont TFont::ToQFont() const {
  const QString family = QString::fromStdString(name_);
  QFont font(family);
  // Listing the substitutes explicitly makes the choice independent of how
  // the font database resolves a family it does not know.
  QStringList families{family};
  families << QFont::substitutes(family);
  // For a first family it does not hold, as the stored Windows names are not
  // held here, Qt asks fontconfig for a fallback list: every installed face
  // sorted against the name, about a millisecond a font, at the window's
  // first paint. Those left out before the first held one change nothing:
  // Qt takes that one either way, with the same fallbacks after it.
  const auto held = std::find_if(families.begin(), families.end(), HeldFamily);
  if (held != families.end()) families.erase(families.begin(), held);
  font.setFamilies(families);
  // Both signs of a height are pixels: negative the em size, positive the
  // cell height, which Qt has no separate notion of.
  if (height_ != 0) font.setPixelSize(std::abs(height_));
  font.setBold(style_.Contains(fsBold));
  font.setItalic(style_.Contains(fsItalic));
  font.setUnderline(style_.Contains(fsUnderline));
  font.setStrikeOut(style_.Contains(fsStrikeOut));
  return font;
}

VCL_CLASS_INFO(TFont, TPersistent, [](TClassInfo& c) {
  c.Properties = {
      prop::Integer<TFont, TFontCharset>("Charset", &TFont::Charset, &TFont::SetCharset, DEFAULT_CHARSET,
                                         &CharsetIdents()),
      prop::Always(prop::Integer<TFont, TColor>("Color", &TFont::Color, &TFont::SetColor, clWindowText,
                                                &ColorIdents())),
      prop::Always(prop::Integer<TFont, int>("Height", &TFont::Height, &TFont::SetHeight)),
      prop::Text<TFont>("Name", &TFont::Name, &TFont::SetName),
      prop::Set<TFont, TFontStyles>("Style", FontStyleInfo(), &TFont::Style, &TFont::SetStyle),
  };
})

void InstallFontSubstitutions() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // "標楷體" (a Kai face): the captions are Traditional Chinese, so the
  // Taiwanese Kai face goes first, then any other Kai or CJK face.
  QFont::insertSubstitutions(QString::fromUtf8("\u6A19\u6977\u9AD4"),
                             {"AR PL UKai TW", "AR PL UKai CN", "AR PL UKai HK", "AR PL UKai TW MBE",
                              "AR PL UMing TW", "Noto Serif CJK TC", "Noto Sans CJK TC", "WenQuanYi Zen Hei"});
  QFont::insertSubstitutions("MS Sans Serif", {"DejaVu Sans", "Liberation Sans"});
  QFont::insertSubstitutions("Times New Roman", {"Liberation Serif", "DejaVu Serif"});
}

namespace {

struct FontResource {
  const unsigned char* data;
  size_t size;
  int id;  // the application's number for it once added, or -1
};

std::vector<FontResource>& FontResources() {
  static std::vector<FontResource> resources;
  return resources;
}

}  // namespace

void RegisterFontResource(const unsigned char* data, size_t size) {
  FontResources().push_back({data, size, -1});
  InstallFontResources();
}

void InstallFontResources() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  vcl::AwaitFontConfigLoad();
  // The installed fonts first: a font added before them is registered again
  // after them, and an installed file of the same face would then win.
  (void)QFontDatabase::families();
  for (FontResource& font : FontResources()) {
    if (font.id >= 0 && !QFontDatabase::applicationFontFamilies(font.id).isEmpty()) continue;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(font.data),
                                                     static_cast<qsizetype>(font.size));
    font.id = QFontDatabase::addApplicationFontFromData(bytes);
  }
}

// ---- TCanvas

TCanvas::TCanvas()
    : pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()),
      font_(std::make_unique<TFont>()),
      dc_(std::make_unique<TDeviceContext>()) {}

TCanvas::~TCanvas() = default;

HDC TCanvas::Handle() const { return dc_.get(); }

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  QPainter* painter = ActivePainter();
  if (!painter || x2 <= x1 || y2 <= y1) return;
  painter->save();
  if (pen_->Style == psClear) {
    painter->setPen(Qt::NoPen);
  } else {
    QPen pen(ToQColor(pen_->Color));
    pen.setWidth(pen_->Width <= 1 ? 0 : pen_->Width);
    switch (pen_->Style) {
      case psDash: pen.setStyle(Qt::DashLine); break;
      case psDot: pen.setStyle(Qt::DotLine); break;
      case psDashDot: pen.setStyle(Qt::DashDotLine); break;
      case psDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
      default: pen.setStyle(Qt::SolidLine); break;
    }
    painter->setPen(pen);
  }
  painter->setBrush(brush_->Style == bsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush_->Color)));
  // A one-pixel outline of QRect(x, y, w - 1, h - 1) covers columns x .. x + w - 1,
  // the right and bottom edges excluded as the caller expects.
  painter->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  painter->restore();
}

void TCanvas::AttachPainter(QPainter* painter) { dc_->paintEventPainter = painter; }

void TCanvas::AttachWidget(QWidget* widget) { dc_->widget = widget; }

void TCanvas::AttachImage(QImage* image) {
  dc_->ReleaseImagePainter();
  dc_->image = image;
}

QPainter* TCanvas::ActivePainter() const { return dc_->ActivePainter(); }

void TCanvas::ReleasePainter() { dc_->ReleaseImagePainter(); }

// ---- TBitmap

TBitmap::TBitmap() : image_(std::make_unique<QImage>()), canvas_(std::make_unique<TCanvas>()) {
  canvas_->AttachImage(image_.get());
}

TBitmap::~TBitmap() { canvas_->ReleasePainter(); }

int TBitmap::Width() const { return width_; }

void TBitmap::SetWidth(int width) { Resize(width, height_); }

int TBitmap::Height() const { return height_; }

void TBitmap::SetHeight(int height) { Resize(width_, height); }

const QImage& TBitmap::Image() const {
  canvas_->ReleasePainter();
  return *image_;
}

void TBitmap::Resize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width == width_ && height == height_) return;
  canvas_->ReleasePainter();
  if (width == 0 || height == 0) {
    *image_ = QImage();
  } else {
    QImage resized(width, height, QImage::Format_RGB32);
    if (resized.isNull()) throw EOutOfResources();
    // A new area starts white, the old picture is kept where it overlaps.
    resized.fill(Qt::white);
    if (!image_->isNull()) {
      QPainter painter(&resized);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(0, 0, *image_);
    }
    *image_ = std::move(resized);
  }
  width_ = width;
  height_ = height;
}

std::vector<uint8_t> TBitmap::EncodeBmp() const {
  const QImage& image = Image();
  // The file has the bitmap's size; rows come from the picture held for it.
  const int width = image.isNull() ? 0 : std::min(image.width(), width_);
  const int height = image.isNull() ? 0 : std::min(image.height(), height_);
  std::vector<uint8_t> out = NewBmpFile24(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_));
  const size_t rowSize = BmpRowSize24(static_cast<uint32_t>(width_));
  uint8_t* row = out.data() + kBmpHeaderSize + rowSize * static_cast<size_t>(height_ - height);
  for (int y = height - 1; y >= 0; --y, row += rowSize) {
    const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(qBlue(pixels[x]));
      row[3 * x + 1] = static_cast<uint8_t>(qGreen(pixels[x]));
      row[3 * x + 2] = static_cast<uint8_t>(qRed(pixels[x]));
    }
  }
  return out;
}

void TBitmap::SaveToFile(const String& path) {
  const std::vector<uint8_t> bytes = EncodeBmp();
  WriteFileReplacing(path, bytes.data(), bytes.size());
}
