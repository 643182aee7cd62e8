// The capture control: owns the frame-grabber card for as long as it
// exists, keeps the latest frame in the frame buffer (a bitmap header
// followed by the pixel rows, bottom row first), paints it, copies it into a
// bitmap for saving, gives pixel access to the measuring code and keeps the
// picture live through a background thread.
#ifndef CAPTURE_TCEYES_H
#define CAPTURE_TCEYES_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "CEPCI32.h"
#include "ECeyes.h"
#include "FramePixels.h"
#include "TCeyesColor.h"
#include "TCeyesReadThread.h"
#include "TCeyesSettings.h"
#include "TCeyesSize.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/Types.h"
#include "vcl/Windows.h"

class TCeyes : public TGraphicControl {
 public:
  // Initialises the card, writes the default video settings, builds a
  // 320 x 240, 24-bit frame buffer and starts the preview thread (at run
  // time). Raises EInit, ECaptureSize or EBitCount; a construction that
  // raises leaves the card as it is (no ceExit).
  explicit TCeyes(TComponent* AOwner);
  // Stops the thread without waiting for it, releases the card, frees the
  // frame buffer and the bitmap.
  ~TCeyes() override;

  // Capture size: read from the card on every call; a write the card
  // refuses raises ECaptureSize and changes nothing.
  TCeyesSize CaptureSize() const;
  void SetCaptureSize(const TCeyesSize& size);
  int CaptureWidth() const;
  int CaptureHeight() const;

  // Bits a pixel: the read maps the card's image format; the write takes
  // 16, 24 or 32 only.
  uint16_t BitCount() const;
  void SetBitCount(uint16_t bits);

  int ImageSize() const;

  TCeyesColor ReadPixel(int X, int Y) const;
  void WritePixel(int X, int Y, TCeyesColor Color);
  void DrawImage();
  void DrawImageTo(TCanvas* canvas);
  TBitmap* SnapshotBitmap();
  bool GrabImage();

  TRect VideoRect() const;
  void SetVideoRect(const TRect& rect);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);

  // Live preview.
  bool Preview() const { return preview_; }
  void SetPreview(bool value) { preview_ = value; }
  void StartPreview() { SetPreview(true); }
  void StopPreview() { SetPreview(false); }

  // Video settings: every read asks the card, every write goes straight to it.
  int32_t HorzCenter() const;
  void SetHorzCenter(int32_t value);
  int32_t VertCenter() const;
  void SetVertCenter(int32_t value);
  int32_t Brightness() const;
  void SetBrightness(int32_t value);
  int32_t Contrast() const;
  void SetContrast(int32_t value);
  int32_t Hue() const;
  void SetHue(int32_t value);
  int32_t Saturation() const;
  void SetSaturation(int32_t value);
  bool ImageFlip() const;
  void SetImageFlip(bool value);
  bool ErrorDiffusion() const;
  void SetErrorDiffusion(bool value);
  bool AdaptSourceSize() const;
  void SetAdaptSourceSize(bool value);
  TCeyesVideoStandard VideoStandard() const;
  void SetVideoStandard(TCeyesVideoStandard value);
  TCeyesVideoSource VideoSource() const;
  void SetVideoSource(TCeyesVideoSource value);
  TCeyesHorizontalFilter HorizontalFilter() const;
  void SetHorizontalFilter(TCeyesHorizontalFilter value);
  TCeyesField Field() const;
  void SetField(TCeyesField value);
  TCeyesCaptureMode CaptureMode() const;
  void SetCaptureMode(TCeyesCaptureMode value);
  TCeyesAcqInterlace AcqInterlace() const;
  void SetAcqInterlace(TCeyesAcqInterlace value);

  const TClassInfo* ClassInfo() const override;
  static const TClassInfo& StaticClassInfo();

 protected:
  void Paint() override;

 private:
  void ReleasePreviewThread();
  void RebuildFrameBuffer();
  void ReadFrame(TObject* Sender);
  void ReadColourSettings() const;
  void ReadFraming() const;
  FramePixels Pixels() const;

  // Members in the order the control's layout gives them: docs/behaviour.md,
  // "The capture control's members in its layout order".
  TCeyesReadThread* previewThread_ = nullptr;
  std::unique_ptr<TBitmap> snapshot_;
  std::unique_ptr<TMemoryStream> frameBlock_;
  BITMAPINFOHEADER headerTemplate_{};

 public:
  // First pixel byte of the frame buffer; changes at every rebuild.
  uint8_t* ImageBits = nullptr;

 private:
  BITMAPINFO* header_ = nullptr;
  // Caches of the last answers; every read overwrites them, no write does.
  mutable int32_t brightness_ = 0, contrast_ = 0, hue_ = 0, saturation_ = 0;
  mutable int32_t horzCenter_ = 0, vertCenter_ = 0;
  bool captureSizeKnown_ = false;
  bool bitCountKnown_ = false;
  bool preview_ = false;

 public:
  // Fired on the main thread after each successful grab of the live preview.
  TNotifyEvent OnReceiveImage;

 private:
  uint16_t bitCount_ = 0;

 public:
  // Bytes of one pixel: 2, 3 or 4.
  int32_t BytesPerPixel = 0;

 private:
  TCeyesSize captureSize_;
  bool autoSize_ = false;
  // Bytes of pixel rows behind ImageBits, set with it at every rebuild:
  // pixel access checks against it without asking the block.
  std::size_t pixelBytes_ = 0;
};

// Pixel access and the size questions run for every pixel the measurements
// read, so they are inline: only the card's two answers cost a call.
// The answer is written straight into the size (both halves cleared by one
// store), which keeps the caller's side of each question to a few
// instructions.
inline TCeyesSize TCeyes::CaptureSize() const {
  TCeyesSize size;
  ceGetCaptureSize(&size.Width, &size.Height);
  return size;
}

inline int TCeyes::CaptureWidth() const { return CaptureSize().Width; }
inline int TCeyes::CaptureHeight() const { return CaptureSize().Height; }

// The bounds are the card's reported size, as pixel access has always taken
// them; should the card report a size the block does not hold, the access
// counts as outside (docs/behaviour.md, "Pixel access bounded by the card's
// answer").
inline FramePixels TCeyes::Pixels() const {
  return FramePixels(ImageBits, pixelBytes_, CaptureWidth(), CaptureHeight(), BytesPerPixel);
}

inline TCeyesColor TCeyes::ReadPixel(int X, int Y) const { return Pixels().ReadPixel(X, Y); }

inline void TCeyes::WritePixel(int X, int Y, TCeyesColor Color) { Pixels().WritePixel(X, Y, Color); }

#endif
