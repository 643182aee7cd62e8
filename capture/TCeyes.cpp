#include "TCeyes.h"

#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kHeaderSize = sizeof(BITMAPINFOHEADER);

// The card's image-format codes for the bit counts the control writes.
int32_t FormatCodeForBits(uint16_t bits) {
  switch (bits) {
    case 16: return 2;
    case 24: return 4;
    case 32: return 9;
    default: return 0;
  }
}

}  // namespace

TCeyes::TCeyes(TComponent* AOwner) : TGraphicControl(AOwner) {
  OnReceiveImage.Clear();
  captureSize_ = TCeyesSize(0, 0);
  SetWidth(320);
  SetHeight(240);
  captureSizeKnown_ = false;
  bitCountKnown_ = false;
  autoSize_ = false;
  frameBlock_ = std::make_unique<TMemoryStream>();
  snapshot_ = std::make_unique<TBitmap>();

  if (ceInit() != 0) throw EInit("Fail to initialize Ceyes.");

  // Defaults, each written to the card at once. The colour chain carries the
  // card's answer from one setting to the next: docs/behaviour.md, "The
  // colour settings carry the card's answer".
  SetVideoStandard(cvsNTSC);
  SetVideoSource(cvsComposite);
  SetSaturation(50);
  SetHue(Saturation());
  SetContrast(Hue());
  SetBrightness(Contrast());
  SetImageFlip(true);
  SetAcqInterlace(caiNormal);
  SetCaptureMode(ccmAuto);
  SetField(cfEven);
  SetAdaptSourceSize(true);
  SetHorizontalFilter(chfL0C3);
  SetErrorDiffusion(false);

  SetCaptureSize(TCeyesSize(320, 240));
  SetBitCount(24);

  previewThread_ = new TCeyesReadThread();
  previewThread_->OnRead = TNotifyEvent([this](TObject* sender) { ReadFrame(sender); });
  SetPreview(true);
  if (!ComponentState().Contains(csDesigning)) previewThread_->Resume();
}

TCeyes::~TCeyes() {
  // First the live preview, so that no later cycle reaches this control;
  // then the card; the memory the grabs wrote into goes last.
  ReleasePreviewThread();
  ceExit();
  frameBlock_.reset();
  snapshot_.reset();
}

// Tells the preview thread to end without waiting for it (docs/behaviour.md,
// "The control does not wait for its preview thread"). Everything needed
// from the thread is read before Terminate: from then on a running thread
// that is between cycles may see the flag, end and free itself at once.
void TCeyes::ReleasePreviewThread() {
  TCeyesReadThread* thread = std::exchange(previewThread_, nullptr);
  // A thread that never ran (design mode) has no loop to end and free it.
  const bool neverRan = thread->Suspended();
  // A cycle already handed to the main thread then finds nothing to run.
  thread->OnRead.Clear();
  thread->Terminate();
  if (neverRan) delete thread;
}

void TCeyes::SetCaptureSize(const TCeyesSize& size) {
  if (ceSetCaptureSize(size.Width, size.Height) != 0) throw ECaptureSize("Fail to set capture size.");
  captureSize_ = size;
  captureSizeKnown_ = true;
  RebuildFrameBuffer();
  Invalidate();
}

uint16_t TCeyes::BitCount() const {
  switch (ceGetImageFormat()) {
    case 1: case 7: case 10: return 8;
    case 2: case 3: case 8: return 16;
    case 4: case 5: case 6: return 24;
    case 9: return 32;
    default: throw EBitCount("Invalid Ceyes bit count.");
  }
}

void TCeyes::SetBitCount(uint16_t bits) {
  const int32_t code = FormatCodeForBits(bits);
  if (code == 0) throw EBitCount("Implementation: Ceyes display bits are only 16, 24, or 32.");
  if (ceSetImageFormat(code) != 0) throw EBitCount("Fail to set bit count.");
  bitCount_ = bits;
  BytesPerPixel = bits / 8 + (bits % 8 != 0 ? 1 : 0);
  bitCountKnown_ = true;
  RebuildFrameBuffer();
}

void TCeyes::RebuildFrameBuffer() {
  if (!captureSizeKnown_ || !bitCountKnown_) return;
  switch (bitCount_) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: throw EBitCount("BitCount are 1,4,8,16,24, or 32 only.");
  }
  BITMAPINFOHEADER& h = headerTemplate_;
  std::memset(&h, 0, sizeof h);
  h.biSize = kHeaderSize;
  h.biWidth = captureSize_.Width;
  h.biHeight = captureSize_.Height;
  h.biPlanes = 1;
  h.biBitCount = bitCount_;
  h.biCompression = BI_RGB;
  // Packed rows: the remainder of the division is dropped, rows are not
  // rounded up to 4 bytes.
  h.biSizeImage = static_cast<DWORD>(uint64_t(captureSize_.Width) * captureSize_.Height * bitCount_ / 8);

  // Forget the old block before it goes: should the new allocation fail, no
  // pointer into released memory is left for pixel access or drawing.
  ImageBits = nullptr;
  pixelBytes_ = 0;
  header_ = nullptr;
  frameBlock_->SetSize(kHeaderSize + h.biSizeImage);
  frameBlock_->SetPosition(0);
  frameBlock_->Write(&h, kHeaderSize);
  header_ = static_cast<BITMAPINFO*>(frameBlock_->Memory());
  ImageBits = static_cast<uint8_t*>(frameBlock_->Memory()) + frameBlock_->Position();
  pixelBytes_ = h.biSizeImage;
  SetAutoSize(autoSize_);
}

void TCeyes::SetAutoSize(bool value) {
  autoSize_ = value;
  if (!value) return;
  uint16_t width = 0, height = 0;
  ceGetCaptureSize(&width, &height);
  SetWidth(width);
  SetHeight(height);
}

int TCeyes::ImageSize() const {
  const long long size = static_cast<long long>(frameBlock_ ? frameBlock_->Size() : 0) - kHeaderSize;
  return size > 0 ? static_cast<int>(size) : 0;
}

void TCeyes::DrawImageTo(TCanvas* canvas) {
  SetDIBitsToDevice(canvas->Handle(), 0, 0, captureSize_.Width, captureSize_.Height, 0, 0, 0, captureSize_.Height,
                    ImageBits, header_, DIB_RGB_COLORS);
}

void TCeyes::DrawImage() { DrawImageTo(Canvas()); }

void TCeyes::Paint() {
  if (ComponentState().Contains(csDesigning)) {
    Canvas()->Pen()->Style = psDash;
    Canvas()->Brush()->Style = bsClear;
    Canvas()->Rectangle(0, 0, Width(), Height());
    return;
  }
  if (Visible()) DrawImage();
}

TBitmap* TCeyes::SnapshotBitmap() {
  snapshot_->SetWidth(CaptureWidth());
  snapshot_->SetHeight(CaptureHeight());
  DrawImageTo(snapshot_->Canvas());
  return snapshot_.get();
}

bool TCeyes::GrabImage() { return ImageBits != nullptr && ceGrabImage(ImageBits) == 0; }

void TCeyes::ReadFrame(TObject*) {
  if (!preview_) return;
  if (!GrabImage()) return;
  // A failure goes no further than its box: raised into the preview thread,
  // it would end the thread behind the control's back, and the live picture
  // with it.
  FireReportingFailure(OnReceiveImage, this);
  TControlStyle style = ControlStyle();
  SetControlStyle(style << csOpaque);
  Invalidate();
}

TRect TCeyes::VideoRect() const {
  CeRect r{0, 0, 0, 0};
  ceGetVideoRect(&r);
  return TRect(r.left, r.top, r.right, r.bottom);
}

void TCeyes::SetVideoRect(const TRect& rect) { ceSetVideoRect(rect.Left, rect.Top, rect.Right, rect.Bottom); }
