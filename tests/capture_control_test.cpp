// The capture control against a recording card: construction and its
// failures, the frame buffer, capture size, bit count, pixel access,
// drawing and the snapshot bitmap.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstring>
#include <memory>

#include "RecordingCard.h"
#include "TCeyes.h"
#include "support/TestApplication.h"

FREEZE_TEST_APPLICATION();

using recording_card::Card;
using recording_card::Reset;
using recording_card::Script;

namespace {

std::unique_ptr<TCeyes> MakeControl(const Script& script = Script()) {
  Reset(script);
  return std::make_unique<TCeyes>(nullptr);
}

TEST(CaptureControl, ConstructionCallsTheCardInOrder) {
  auto eyes = MakeControl();
  const std::vector<std::string> expected = {
      "ceInit",
      "ceSetVideoStandard 1",
      "ceSetVideoSource 0",
      "ceSetBCHS -1 -1 -1 50",
      "ceGetBCHS",
      "ceSetBCHS -1 -1 50 -1",
      "ceGetBCHS",
      "ceSetBCHS -1 50 -1 -1",
      "ceGetBCHS",
      "ceSetBCHS 50 -1 -1 -1",
      "ceSetImageFlip 1",
      "ceSetAcqInterlace 0",
      "ceSetCaptureMode 2",
      "ceSetField 0",
      "ceSetAdaptSourceSize 1",
      "ceSetHorizontalFilter 0",
      "ceSetErrorDiffusion 0",
      "ceSetCaptureSize 320 240",
      "ceSetImageFormat 4",
  };
  std::vector<std::string> calls = Card().calls;
  ASSERT_GE(calls.size(), expected.size());
  calls.resize(expected.size());
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(eyes->BytesPerPixel, 3);
  EXPECT_EQ(eyes->ImageSize(), 320 * 240 * 3);
  EXPECT_EQ(eyes->Width(), 320);
  EXPECT_EQ(eyes->Height(), 240);
  EXPECT_TRUE(eyes->Preview());
}

TEST(CaptureControl, ColourChainCarriesTheCardsAnswer) {
  Script script;
  script.stuckSaturation = 30;  // a card that keeps its own saturation
  auto eyes = MakeControl(script);
  const auto sets = recording_card::CallsStartingWith("ceSetBCHS");
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[1], "ceSetBCHS -1 -1 30 -1");
  EXPECT_EQ(sets[2], "ceSetBCHS -1 30 -1 -1");
  EXPECT_EQ(sets[3], "ceSetBCHS 30 -1 -1 -1");
}

struct ConstructionFault {
  const char* name;
  Script script;
  const char* message;
};

TEST(CaptureControl, ConstructionFailuresRaiseAndLeaveTheCardAlone) {
  Script init;
  init.initResult = 1;
  Script size;
  size.refusedSizes = {{320, 240}};
  Script format;
  format.refusedFormats = {4};
  const ConstructionFault faults[] = {
      {"init", init, "Fail to initialize Ceyes."},
      {"size", size, "Fail to set capture size."},
      {"format", format, "Fail to set bit count."},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    Reset(fault.script);
    try {
      TCeyes eyes(nullptr);
      ADD_FAILURE() << "construction succeeded";
    } catch (const ECeyes& e) {
      EXPECT_EQ(e.Message(), fault.message);
    }
    EXPECT_EQ(recording_card::CountCalls("ceExit"), 0);
  }
  Reset(init);
  EXPECT_THROW(TCeyes(nullptr), EInit);
}

// docs/behaviour.md, "The capture control's members in its layout order".
TEST(CaptureControl, PublicMembersKeepTheLayoutOrder) {
  auto eyes = MakeControl();
  const auto at = [&](const void* member) {
    return static_cast<const char*>(member) - reinterpret_cast<const char*>(eyes.get());
  };
  EXPECT_LT(at(&eyes->ImageBits), at(&eyes->OnReceiveImage));
  EXPECT_LT(at(&eyes->OnReceiveImage), at(&eyes->BytesPerPixel));
}

TEST(CaptureControl, DestructionReleasesTheCardOnce) {
  auto eyes = MakeControl();
  eyes.reset();
  EXPECT_EQ(recording_card::CountCalls("ceExit"), 1);
}

TEST(CaptureControl, CaptureSizeRebuildsTheFrameBuffer) {
  auto eyes = MakeControl();
  uint8_t* before = eyes->ImageBits;
  eyes->SetCaptureSize(TCeyesSize(640, 480));
  EXPECT_EQ(eyes->ImageSize(), 921600);
  EXPECT_NE(eyes->ImageBits, before);
  // The header sits right before the pixels and describes them.
  BITMAPINFOHEADER header;
  std::memcpy(&header, eyes->ImageBits - 40, 40);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 640);
  EXPECT_EQ(header.biHeight, 480);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, BI_RGB);
  EXPECT_EQ(header.biSizeImage, 921600u);
  EXPECT_EQ(header.biClrUsed, 0u);
}

TEST(CaptureControl, RefusedCaptureSizeChangesNothing) {
  Script script;
  script.refusedSizes = {{800, 600}};
  auto eyes = MakeControl(script);
  uint8_t* before = eyes->ImageBits;
  EXPECT_THROW(eyes->SetCaptureSize(TCeyesSize(800, 600)), ECaptureSize);
  EXPECT_EQ(eyes->ImageBits, before);
  EXPECT_EQ(eyes->ImageSize(), 320 * 240 * 3);
  EXPECT_EQ(eyes->CaptureWidth(), 320);
}

TEST(CaptureControl, BitCountReadMapsTheCardsFormat) {
  auto eyes = MakeControl();
  const std::pair<int32_t, int> table[] = {{1, 8},  {7, 8},  {10, 8}, {2, 16}, {3, 16}, {8, 16},
                                           {4, 24}, {5, 24}, {6, 24}, {9, 32}, {0, -1}, {11, -1}, {-3, -1}};
  for (const auto& [code, bits] : table) {
    SCOPED_TRACE(code);
    Card().script.overrideFormat = true;
    Card().script.reportedFormat = code;
    if (bits < 0) {
      try {
        eyes->BitCount();
        ADD_FAILURE() << "no exception";
      } catch (const EBitCount& e) {
        EXPECT_EQ(e.Message(), "Invalid Ceyes bit count.");
      }
    } else {
      EXPECT_EQ(eyes->BitCount(), bits);
    }
  }
}

TEST(CaptureControl, BitCountWrite) {
  auto eyes = MakeControl();
  const size_t callsBefore = Card().calls.size();
  try {
    eyes->SetBitCount(8);
    ADD_FAILURE() << "8 bits accepted";
  } catch (const EBitCount& e) {
    EXPECT_EQ(e.Message(), "Implementation: Ceyes display bits are only 16, 24, or 32.");
  }
  EXPECT_EQ(Card().calls.size(), callsBefore);  // the card was not asked

  eyes->SetBitCount(32);
  EXPECT_EQ(eyes->BytesPerPixel, 4);
  EXPECT_EQ(eyes->ImageSize(), 320 * 240 * 4);
  eyes->SetBitCount(16);
  EXPECT_EQ(eyes->BytesPerPixel, 2);

  Card().script.refusedFormats = {4};
  uint8_t* before = eyes->ImageBits;
  try {
    eyes->SetBitCount(24);
    ADD_FAILURE() << "refused format accepted";
  } catch (const EBitCount& e) {
    EXPECT_EQ(e.Message(), "Fail to set bit count.");
  }
  EXPECT_EQ(eyes->BytesPerPixel, 2);
  EXPECT_EQ(eyes->ImageBits, before);
}

TEST(CaptureControl, PixelAccessFollowsTheBottomUpLayout) {
  auto eyes = MakeControl();
  eyes->SetCaptureSize(TCeyesSize(640, 480));
  const int W = 640, H = 480;
  std::memset(eyes->ImageBits, 0x55, eyes->ImageSize());
  uint8_t* top = eyes->ImageBits + (H - 1) * W * 3;
  top[0] = 1, top[1] = 2, top[2] = 3;  // blue, green, red of (0, 0)
  TCeyesColor c = eyes->ReadPixel(0, 0);
  EXPECT_EQ(c.Blue, 1);
  EXPECT_EQ(c.Green, 2);
  EXPECT_EQ(c.Red, 3);
  EXPECT_EQ(c.Zero, 0);
  eyes->ImageBits[0] = 9;  // (0, H - 1) is the first pixel in memory
  EXPECT_EQ(eyes->ReadPixel(0, H - 1).Blue, 9);

  eyes->WritePixel(5, 7, TCeyesColor(0x0000FF));  // red 255
  const uint8_t* p = eyes->ImageBits + ((H - 1 - 7) * W + 5) * 3;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(eyes->ReadPixel(5, 7), TCeyesColor(0x0000FF));

  std::vector<uint8_t> before(eyes->ImageBits, eyes->ImageBits + eyes->ImageSize());
  for (auto [x, y] : {std::pair{-1, 0}, {W, 0}, {0, H}, {0, -1}}) {
    EXPECT_EQ(eyes->ReadPixel(x, y), TCeyesColor());
    eyes->WritePixel(x, y, TCeyesColor(0xFFFFFF));
  }
  EXPECT_EQ(std::memcmp(before.data(), eyes->ImageBits, before.size()), 0);
}

TEST(CaptureControl, PixelAccessStaysInsideTheBlockWhenTheCardDisagrees) {
  auto eyes = MakeControl();  // frame buffer 320 x 240
  Card().width = 640;         // the card now claims a larger size
  Card().height = 480;
  EXPECT_EQ(eyes->ReadPixel(639, 0), TCeyesColor());
  eyes->WritePixel(639, 0, TCeyesColor(0xFFFFFF));  // must not write past the block
}

TEST(CaptureControl, SnapshotBitmapIsOneObjectSizedToTheCard) {
  auto eyes = MakeControl();
  eyes->SetCaptureSize(TCeyesSize(640, 480));
  for (int i = 0; i < 640 * 480 * 3; ++i) eyes->ImageBits[i] = static_cast<uint8_t>(i * 7);
  TBitmap* first = eyes->SnapshotBitmap();
  EXPECT_EQ(first->Width(), 640);
  EXPECT_EQ(first->Height(), 480);
  EXPECT_EQ(eyes->SnapshotBitmap(), first);
  // Rows come out top row first in the bitmap file as in the frame buffer.
  const std::vector<uint8_t> bmp = first->EncodeBmp();
  ASSERT_EQ(bmp.size(), 921654u);
  EXPECT_EQ(std::memcmp(bmp.data() + 54, eyes->ImageBits, 921600), 0);
}

TEST(CaptureControl, AutoSizeFollowsTheCaptureSize) {
  auto eyes = MakeControl();
  eyes->SetCaptureSize(TCeyesSize(640, 480));
  EXPECT_EQ(eyes->Width(), 320);  // not auto-sized: keeps its own size
  eyes->SetAutoSize(true);
  EXPECT_EQ(eyes->Width(), 640);
  eyes->SetCaptureSize(TCeyesSize(400, 300));
  EXPECT_EQ(eyes->Width(), 400);
  EXPECT_EQ(eyes->Height(), 300);
}

TEST(CaptureControl, DesignModePaintsOnlyADashedOutline) {
  auto eyes = MakeControl();
  eyes->SetDesigning(true);
  std::memset(eyes->ImageBits, 0xFF, eyes->ImageSize());  // a white frame that must not show
  const QImage shot = eyes->Widget()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // Inside the outline nothing is drawn: no white from the frame buffer.
  EXPECT_NE(shot.pixelColor(160, 120), QColor(Qt::white));
  // The outline: a dashed line along the top edge has both ink and gaps.
  int ink = 0;
  for (int x = 0; x < 100; ++x) ink += shot.pixelColor(x, 0) == QColor(Qt::black);
  EXPECT_GT(ink, 10);
  EXPECT_LT(ink, 95);
}

// What the frame buffer's pixel (X, Y) shows: 24 bits as blue, green, red;
// 16 bits as 5-6-5 expanded the way Qt shows such a picture.
QRgb ShownColour(const TCeyes& eyes, int X, int Y) {
  const TCeyesColor c = eyes.ReadPixel(X, Y);
  if (eyes.BytesPerPixel == 3) return qRgb(c.Red, c.Green, c.Blue);
  const uint16_t v = uint16_t(c.Blue | c.Green << 8);  // the pixel's two bytes, low first
  QImage one(1, 1, QImage::Format_RGB16);
  std::memcpy(one.scanLine(0), &v, 2);
  return one.convertToFormat(QImage::Format_RGB32).pixel(0, 0);
}

// The painted control and the snapshot show the frame buffer pixel for
// pixel, also where a row is not a multiple of 4 bytes (the buffer's rows
// are packed): nothing is read past the block either, which the address
// sanitizer build checks.
TEST(CaptureControl, PaintAndSnapshotShowTheFrameBufferAtItsPackedStride) {
  struct Size {
    uint16_t width, height, bits;
  };
  for (const Size size : {Size{320, 240, 24}, Size{321, 241, 24}, Size{322, 240, 24}, Size{320, 240, 16},
                          Size{321, 240, 16}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " at " << size.bits);
    auto eyes = MakeControl();
    eyes->SetBitCount(size.bits);
    eyes->SetCaptureSize(TCeyesSize(size.width, size.height));
    eyes->SetAutoSize(true);
    ASSERT_EQ(eyes->ImageSize(), size.width * size.height * size.bits / 8);
    for (int i = 0; i < eyes->ImageSize(); ++i) eyes->ImageBits[i] = static_cast<uint8_t>(i * 131 + i / 977);

    const QImage painted = eyes->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage snapshot = eyes->SnapshotBitmap()->Image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), QSize(size.width, size.height));
    ASSERT_EQ(snapshot.size(), QSize(size.width, size.height));
    int wrongPainted = 0, wrongSnapshot = 0;
    for (int Y = 0; Y < size.height; ++Y)
      for (int X = 0; X < size.width; ++X) {
        const QRgb expected = ShownColour(*eyes, X, Y) & 0xFFFFFF;
        wrongPainted += (painted.pixel(X, Y) & 0xFFFFFF) != expected;
        wrongSnapshot += (snapshot.pixel(X, Y) & 0xFFFFFF) != expected;
      }
    EXPECT_EQ(wrongPainted, 0);
    EXPECT_EQ(wrongSnapshot, 0);
  }
}

}  // namespace
