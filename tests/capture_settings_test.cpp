// The capture control's video settings: the card call behind each write,
// the value each read returns, and the caches that reads refresh.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "RecordingCard.h"
#include "TCeyes.h"
#include "support/TestApplication.h"
#include "vcl/TypInfo.h"

// Runs the control's setters and getters against the recording card, which logs calls as text and
// answers from values a test plants in it. Each test that touches the card calls Reset() before
// constructing TCeyes, because the constructor already talks to the card. Writes are judged by the
// logged text, reads by planted answers, and caching by counting calls. The last test needs no
// card, since it reads only the class's static property table.
FREEZE_TEST_APPLICATION();

using recording_card::Card;
using recording_card::Reset;

namespace {

// One row of the write table: `call` is the exact log text expected, the card function's name
// followed by its arguments separated by spaces.
struct WriteCase {
  const char* what;
  std::function<void(TCeyes&)> write;
  const char* call;
};

TEST(VideoSettings, EachWriteIsOneCardCall) {
  Reset();
  TCeyes eyes(nullptr);
  // In the framing and BCHS calls, -1 fills the places of the values not being written. SetHue(20)
  // gives "-1 -1 20 -1", hue being third after brightness and contrast. For the horizontal filter,
  // -1 is the value of chfBest itself.
  const WriteCase cases[] = {
      {"HorzCenter", [](TCeyes& e) { e.SetHorzCenter(4); }, "ceSetVideoFraming 4 -1"},
      {"VertCenter", [](TCeyes& e) { e.SetVertCenter(2); }, "ceSetVideoFraming -1 2"},
      {"Brightness", [](TCeyes& e) { e.SetBrightness(60); }, "ceSetBCHS 60 -1 -1 -1"},
      {"Contrast", [](TCeyes& e) { e.SetContrast(70); }, "ceSetBCHS -1 70 -1 -1"},
      {"Hue", [](TCeyes& e) { e.SetHue(20); }, "ceSetBCHS -1 -1 20 -1"},
      {"Saturation", [](TCeyes& e) { e.SetSaturation(1); }, "ceSetBCHS -1 -1 -1 1"},
      {"ImageFlip", [](TCeyes& e) { e.SetImageFlip(false); }, "ceSetImageFlip 0"},
      {"ErrorDiffusion", [](TCeyes& e) { e.SetErrorDiffusion(true); }, "ceSetErrorDiffusion 1"},
      {"AdaptSourceSize", [](TCeyes& e) { e.SetAdaptSourceSize(false); }, "ceSetAdaptSourceSize 0"},
      {"VideoStandard", [](TCeyes& e) { e.SetVideoStandard(cvsPAL); }, "ceSetVideoStandard 0"},
      {"VideoSource", [](TCeyes& e) { e.SetVideoSource(cvsSVideo); }, "ceSetVideoSource 1"},
      {"HorizontalFilter", [](TCeyes& e) { e.SetHorizontalFilter(chfBest); }, "ceSetHorizontalFilter -1"},
      {"Field", [](TCeyes& e) { e.SetField(cfOdd); }, "ceSetField 1"},
      {"CaptureMode", [](TCeyes& e) { e.SetCaptureMode(ccmFrame); }, "ceSetCaptureMode 1"},
      {"AcqInterlace", [](TCeyes& e) { e.SetAcqInterlace(caiReverse); }, "ceSetAcqInterlace 1"},
      {"VideoRect", [](TCeyes& e) { e.SetVideoRect(TRect(1, 2, 3, 4)); }, "ceSetVideoRect 1 2 3 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the constructor's calls, or the previous case's, so that the count below covers this
    // write alone.
    Card().calls.clear();
    c.write(eyes);
    // Exactly one call also rules out a setter that reads back or rebuilds something. ASSERT stops
    // the test here, so calls[0] is never read from an empty list.
    ASSERT_EQ(Card().calls.size(), 1u);
    EXPECT_EQ(Card().calls[0], c.call);
  }
}

TEST(VideoSettings, ReadsReturnWhatTheCardReports) {
  Reset();
  TCeyes eyes(nullptr);
  // Planted after construction, and mostly unlike what the constructor wrote: it set video
  // standard 1, while the card now reports 0. A getter returning the last written value would
  // fail.
  Card().script.reportedSettings = {{"ImageFlip", 2},        {"ErrorDiffusion", 0}, {"VideoStandard", 0},
                                    {"HorizontalFilter", -1}, {"CaptureMode", 2},    {"AcqInterlace", 1},
                                    {"Field", 1},            {"VideoSource", 1},    {"AdaptSourceSize", 7}};
  EXPECT_TRUE(eyes.ImageFlip());  // any nonzero answer is true
  EXPECT_FALSE(eyes.ErrorDiffusion());
  EXPECT_TRUE(eyes.AdaptSourceSize());
  EXPECT_EQ(eyes.VideoStandard(), cvsPAL);
  EXPECT_EQ(eyes.HorizontalFilter(), chfBest);
  EXPECT_EQ(eyes.CaptureMode(), ccmAuto);
  EXPECT_EQ(eyes.AcqInterlace(), caiReverse);
  EXPECT_EQ(eyes.Field(), cfOdd);
  EXPECT_EQ(eyes.VideoSource(), cvsSVideo);

  // A write stores nothing in the control: the read is the card's value.
  Card().script.stuckSaturation = 12;
  // The card holds its saturation at 12, so writing 80 must still read back as 12.
  eyes.SetSaturation(80);
  EXPECT_EQ(eyes.Saturation(), 12);
}

TEST(VideoSettings, EveryColourReadAsksTheCardForAllFour) {
  Reset();
  TCeyes eyes(nullptr);
  // The card's order is brightness, contrast, hue, saturation. The four distinct values expose a
  // getter that picks the wrong slot.
  Card().bchs[0] = 11, Card().bchs[1] = 22, Card().bchs[2] = 33, Card().bchs[3] = 44;
  // Construction itself calls ceGetBCHS three times, which would otherwise be counted below.
  Card().calls.clear();
  EXPECT_EQ(eyes.Hue(), 33);
  EXPECT_EQ(eyes.Brightness(), 11);
  EXPECT_EQ(eyes.Contrast(), 22);
  EXPECT_EQ(eyes.Saturation(), 44);
  EXPECT_EQ(recording_card::CountCalls("ceGetBCHS"), 4);  // no read is served from the cache
  // Horizontal centre comes first, vertical second, and each of the two reads asks the card again.
  Card().framing[0] = 4, Card().framing[1] = 2;
  EXPECT_EQ(eyes.VertCenter(), 2);
  EXPECT_EQ(eyes.HorzCenter(), 4);
  EXPECT_EQ(recording_card::CountCalls("ceGetVideoFraming"), 2);
}

TEST(VideoSettings, PublishedInDeclarationOrderWithZeroDefaults) {
  std::vector<std::string> own;
  for (const TPropInfo& p : TCeyes::StaticClassInfo().Properties) own.push_back(p.Name);
  // The comparison is ordered, so moving a property in the class's declaration fails here just as
  // adding or removing one does.
  const std::vector<std::string> expected = {
      "Preview",     "BitCount",         "HorzCenter", "VertCenter",  "Brightness",   "ImageFlip",
      "ErrorDiffusion", "AdaptSourceSize", "VideoStandard", "VideoSource", "HorizontalFilter", "Field",
      "CaptureMode", "AcqInterlace",     "Contrast",   "Hue",         "Saturation",   "AutoSize",
      "Visible",     "Align",            "OnReceiveImage", "OnClick", "OnDblClick", "OnDragDrop",
      "OnDragOver",  "OnEndDrag",        "OnMouseDown", "OnMouseMove", "OnMouseUp",  "OnStartDrag"};
  EXPECT_EQ(own, expected);
  for (const TPropInfo& p : TCeyes::StaticClassInfo().Properties) {
    // Visible is the one exception, with a default of 1.
    if (std::string(p.Name) == "Visible") {
      EXPECT_EQ(p.Default, 1);
    } else {
      EXPECT_EQ(p.Default, 0) << p.Name;
    }
  }
}

}  // namespace
