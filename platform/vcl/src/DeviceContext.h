// The Qt side of a canvas: what a device context handle stands for, and the
// colour conversion every painting file shares. Private to the class library.
#ifndef VCL_SRC_DEVICECONTEXT_H
#define VCL_SRC_DEVICECONTEXT_H

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "vcl/Graphics.h"

class QImage;
class QPainter;

// A device context is one of: the painter of a paint event in progress (a
// control's area, origin at the control's top-left corner), a picture that
// a painter is opened on when first drawn on (a bitmap), or a widget outside
// a paint event, which can only be asked to repaint itself at once.
struct TDeviceContext {
  QPainter* paintEventPainter = nullptr;  // not owned; set only during a paint event
  QPointer<QWidget> widget;
  QImage* image = nullptr;  // not owned; the bitmap's picture
  std::unique_ptr<QPainter> imagePainter;

  TDeviceContext();
  ~TDeviceContext();
  // The painter drawing goes through now; nullptr outside a paint event of
  // a widget, or for an empty picture.
  QPainter* ActivePainter();
  // Ends the painter opened on the picture, so its pixels are final and it
  // can be resized.
  void ReleaseImagePainter();
  // Outside a paint event: repaints the widget at once, so that its paint
  // code draws what was asked for.
  void RepaintWidget();
};

// 0x00BBGGRR as it is; system colours (0x800000nn) from the application
// palette.
QColor ToQColor(TColor color);

#endif
