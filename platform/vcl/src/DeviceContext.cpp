/*
 * Picks the painter that drawing goes through and turns colour values into Qt colours. A paint
 * event's painter comes first; otherwise one is opened on the picture at the first request and
 * kept until ReleaseImagePainter ends it. System colours are looked up in the application's
 * palette at each call, so they follow a palette change.
 */
#include "DeviceContext.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

TDeviceContext::TDeviceContext() = default;

TDeviceContext::~TDeviceContext() { ReleaseImagePainter(); }

QPainter* TDeviceContext::ActivePainter() {
  if (paintEventPainter) return paintEventPainter;
  if (!image || image->isNull()) return nullptr;
  if (!imagePainter) {
    auto painter = std::make_unique<QPainter>();
    // The painter is stored only once begin succeeds, so after a failure the next call tries
    // again.
    if (!painter->begin(image)) return nullptr;
    imagePainter = std::move(painter);
  }
  return imagePainter.get();
}

void TDeviceContext::ReleaseImagePainter() {
  if (imagePainter) imagePainter->end();
  imagePainter.reset();
}

void TDeviceContext::RepaintWidget() {
  if (widget) widget->repaint();
}

namespace {

QPalette::ColorRole SystemColorRole(int index) {
  switch (index) {
    case 5:  // clWindow
      return QPalette::Base;
    case 7:   // clMenuText
    case 8:   // clWindowText
    case 9:   // clCaptionText
      return QPalette::WindowText;
    case 13:  // clHighlight
      return QPalette::Highlight;
    case 14:  // clHighlightText
      return QPalette::HighlightedText;
    case 16:  // clBtnShadow
      return QPalette::Dark;
    case 17:  // clGrayText
      return QPalette::PlaceholderText;
    case 18:  // clBtnText
      return QPalette::ButtonText;
    case 20:  // clBtnHighlight
      return QPalette::Light;
    case 24:  // clInfoBk
      return QPalette::ToolTipBase;
    case 23:  // clInfoText
      return QPalette::ToolTipText;
    default:  // clBtnFace, clMenu, clScrollBar, borders and captions
      return QPalette::Button;
  }
}

}  // namespace

QColor ToQColor(TColor color) {
  const uint32_t value = static_cast<uint32_t>(color);
  // A top byte of 0x80 marks a system colour: 0x80000005 has index 5 and gives the palette's Base.
  // In other values red is the low byte, so 0x000000FF is pure red.
  if ((value & 0xFF000000u) == 0x80000000u) {
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::Active, SystemColorRole(static_cast<int>(value & 0xFFu)));
  }
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}
