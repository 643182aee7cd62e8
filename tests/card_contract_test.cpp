// The call contract the capture control relies on: sizes and formats in
// force, refused sets, the bytes of each format, -1 and clamping.
#include <gtest/gtest.h>

#include "card_support.h"

using namespace cardtest;

namespace {

// Both members are 16-bit because ceGetCaptureSize fills them through uint16_t pointers, so 65535
// is the largest side a test can ask for.
struct Size {
  uint16_t width, height;
};

// Starts from 0 x 0, a size the card refuses, so a getter that wrote nothing would show as a wrong
// size instead of leftover stack bytes.
Size sizeInForce() {
  Size s{0, 0};
  ceGetCaptureSize(&s.width, &s.height);
  return s;
}

// Nothing is set between opening the card and reading it, so these are the values a caller gets
// without configuring anything. The tests that expect a refused first set to leave 640 x 480 or
// code 4 depend on them.
TEST(CardContract, PowerOnValues) {
  CardSession card;
  ASSERT_EQ(card.initResult(), 0);
  EXPECT_EQ(sizeInForce().width, 640);
  EXPECT_EQ(sizeInForce().height, 480);
  EXPECT_EQ(ceGetImageFormat(), 4);
  int32_t b = 0, c = 0, h = 0, s = 0, hc = 0, vc = 0;
  ceGetBCHS(&b, &c, &h, &s);
  EXPECT_EQ(std::vector<int32_t>({b, c, h, s}), std::vector<int32_t>({50, 50, 50, 50}));
  ceGetVideoFraming(&hc, &vc);
  EXPECT_EQ(hc, 4);
  EXPECT_EQ(vc, 2);
  EXPECT_EQ(ceGetVideoStandard(), 1);
  EXPECT_EQ(ceGetVideoSource(), 0);
  EXPECT_EQ(ceGetImageFlip(), 1);
}

TEST(CardContract, CaptureSizeInForceIsTheLastAccepted) {
  CardSession card;
  struct Step {
    Size set;
    bool accepted;
  };
  // Each side must lie in 1..1024. The values just outside, 0 and 1025, are tried on one side at a
  // time with a valid other side, so that a missing check on either side shows by itself.
  const Step steps[] = {
      {{320, 240}, true}, {{640, 480}, true},  {{0, 480}, false},   {{640, 0}, false},
      {{1025, 480}, false}, {{640, 1025}, false}, {{1, 1}, true},   {{1024, 1024}, true},
      {{65535, 65535}, false}, {{7, 3}, true},
  };
  Size expected{640, 480};
  for (const Step& step : steps) {
    const int32_t result = ceSetCaptureSize(step.set.width, step.set.height);
    EXPECT_EQ(result == 0, step.accepted) << step.set.width << "x" << step.set.height;
    // Only an accepted step moves the expectation. After 640 x 480 the four refused sizes must
    // each leave 640 x 480 in force, and after 1024 x 1024 the refused 65535 x 65535 must leave
    // 1024 x 1024.
    if (step.accepted) expected = step.set;
    EXPECT_EQ(sizeInForce().width, expected.width) << "after " << step.set.width << "x" << step.set.height;
    EXPECT_EQ(sizeInForce().height, expected.height);
  }
}

TEST(CardContract, ImageFormatInForceIsTheLastAccepted) {
  CardSession card;
  // Codes 2, 4 and 9 are accepted. The refused ones include their neighbours, and five refusals in
  // a row follow 9, so 9 must still be in force after 1, 3, 5, 10 and -1.
  const std::pair<int32_t, bool> steps[] = {{2, true},  {0, false}, {9, true},  {1, false},
                                            {3, false}, {5, false}, {10, false}, {-1, false},
                                            {4, true},  {11, false}};
  int32_t expected = 4;
  for (const auto& step : steps) {
    EXPECT_EQ(ceSetImageFormat(step.first) == 0, step.second) << "code " << step.first;
    if (step.second) expected = step.first;
    EXPECT_EQ(ceGetImageFormat(), expected) << "after code " << step.first;
  }
}

TEST(CardContract, GrabWritesExactlyOneFrameOfTheSizeAndFormatInForce) {
  CardSession card;
  const Size sizes[] = {{1, 1}, {3, 2}, {320, 240}, {640, 480}, {1024, 1024}};
  // Format code, then bytes per pixel.
  const std::pair<int32_t, size_t> formats[] = {{2, 2}, {4, 3}, {9, 4}};
  for (const Size& size : sizes) {
    for (const auto& format : formats) {
      ASSERT_EQ(ceSetCaptureSize(size.width, size.height), 0);
      ASSERT_EQ(ceSetImageFormat(format.first), 0);
      // Rows are packed without padding. At 3 x 2 in code 4 the frame is 18 bytes; rows padded to
      // a multiple of four would take 24 and run into the guard bytes.
      const size_t bytes = size_t(size.width) * size.height * format.second;
      // The 64 extra bytes are a guard: they hold 0xA5 before the grab and must still hold it
      // afterwards.
      std::vector<uint8_t> buffer(bytes + 64, 0xA5);
      ASSERT_EQ(ceGrabImage(buffer.data()), 0);
      for (size_t i = bytes; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xA5) << "written past the frame at " << size.width << "x"
                                   << size.height << " code " << format.first;
    }
  }
}

// A 2 x 2 picture of known colours through each format: red, green on the
// top row, blue, white below.
TEST(CardContract, FormatsLayOutPixelsBottomRowFirst) {
  // Each pixel is blue, green, red, so 0, 0, 255 is red. The rows run from the top here, while the
  // expected frames below start with the bottom row.
  const std::vector<uint8_t> topDown = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  const std::string path = temporaryPath("formats.bmp");
  writeFile(path, makeBmp(2, 2, topDown));
  CardSession card({{"CEPCI32_SOURCE", "file:" + path}});
  ASSERT_EQ(card.initResult(), 0);
  // The capture size equals the picture's, so each expected pixel stands for exactly one source
  // pixel.
  ASSERT_EQ(ceSetCaptureSize(2, 2), 0);

  struct Case {
    int32_t code;
    std::vector<uint8_t> expected;  // blue, white, then red, green
  };
  // Code 4 keeps the three source bytes, code 9 adds a fourth byte of 0, and code 2 packs a pixel
  // into 16 bits with the low byte first: red is 0xf800, stored as 00 f8, and green is 0x07e0,
  // stored as e0 07.
  const Case cases[] = {
      {4, {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0}},
      {9, {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}},
      {2, {0x1f, 0x00, 0xff, 0xff, 0x00, 0xf8, 0xe0, 0x07}},  // 5-6-5 little-endian
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ceSetImageFormat(c.code), 0);
    EXPECT_EQ(grabFrame(), c.expected) << "code " << c.code;
  }
  std::remove(path.c_str());
}

TEST(CardContract, MinusOneLeavesAValueUnchanged) {
  CardSession card;
  // Four different values, none of them the power-on 50, so a value stored in the wrong place or
  // reset to its default cannot pass for one left unchanged.
  ceSetBCHS(10, 20, 30, 40);
  ceSetBCHS(-1, 70, -1, -1);
  int32_t b, c, h, s;
  ceGetBCHS(&b, &c, &h, &s);
  EXPECT_EQ(std::vector<int32_t>({b, c, h, s}), std::vector<int32_t>({10, 70, 30, 40}));
  ceSetBCHS(-1, -1, -1, -1);
  ceGetBCHS(&b, &c, &h, &s);
  EXPECT_EQ(std::vector<int32_t>({b, c, h, s}), std::vector<int32_t>({10, 70, 30, 40}));

  int32_t hc, vc;
  // Again away from the power-on 4 and 2, so that keeping a value and restoring its default give
  // different results.
  ceSetVideoFraming(6, 1);
  ceSetVideoFraming(-1, 3);
  ceGetVideoFraming(&hc, &vc);
  EXPECT_EQ(hc, 6);
  EXPECT_EQ(vc, 3);
  ceSetVideoFraming(2, -1);
  ceGetVideoFraming(&hc, &vc);
  EXPECT_EQ(hc, 2);
  EXPECT_EQ(vc, 3);
}

// These four pick one value out of a getter that reports several, which gives them the no-argument
// form the table below needs. The index follows the getter's argument order: brightness, contrast,
// hue, saturation.
int32_t brightness() { int32_t v[4]; ceGetBCHS(&v[0], &v[1], &v[2], &v[3]); return v[0]; }
int32_t saturation() { int32_t v[4]; ceGetBCHS(&v[0], &v[1], &v[2], &v[3]); return v[3]; }
int32_t horzCentre() { int32_t v[2]; ceGetVideoFraming(&v[0], &v[1]); return v[0]; }
int32_t vertCentre() { int32_t v[2]; ceGetVideoFraming(&v[0], &v[1]); return v[1]; }

TEST(CardContract, SettingsAreClampedToTheirRanges) {
  CardSession card;
  // A row writes one value and expects the getter to report another. The card stays open across
  // rows, so each check comes straight after its own write.
  struct Case {
    const char* name;
    std::function<void(int32_t)> set;
    std::function<int32_t()> get;
    int32_t written, reported;
  };
  // For the horizontal filter -1 is a real value, the bottom of its range -1..4, and not "leave
  // unchanged": -2 written after 4 reads back as -1. The on/off settings differ below zero: acq
  // interlace turns -1 into 0, but adapt source size turns -3 into 1.
  const Case cases[] = {
      {"brightness", [](int32_t v) { ceSetBCHS(v, -1, -1, -1); }, brightness, 101, 100},
      {"brightness", [](int32_t v) { ceSetBCHS(v, -1, -1, -1); }, brightness, -7, 0},
      {"saturation", [](int32_t v) { ceSetBCHS(-1, -1, -1, v); }, saturation, 1, 1},
      {"saturation", [](int32_t v) { ceSetBCHS(-1, -1, -1, v); }, saturation, 1000, 100},
      {"horz centre", [](int32_t v) { ceSetVideoFraming(v, -1); }, horzCentre, 9, 8},
      {"horz centre", [](int32_t v) { ceSetVideoFraming(v, -1); }, horzCentre, -2, 0},
      {"vert centre", [](int32_t v) { ceSetVideoFraming(-1, v); }, vertCentre, 5, 4},
      {"horizontal filter", ceSetHorizontalFilter, ceGetHorizontalFilter, -1, -1},
      {"horizontal filter", ceSetHorizontalFilter, ceGetHorizontalFilter, 4, 4},
      {"horizontal filter", ceSetHorizontalFilter, ceGetHorizontalFilter, 5, 4},
      {"horizontal filter", ceSetHorizontalFilter, ceGetHorizontalFilter, -2, -1},
      {"capture mode", ceSetCaptureMode, ceGetCaptureMode, 3, 2},
      {"capture mode", ceSetCaptureMode, ceGetCaptureMode, 0, 0},
      {"image flip", ceSetImageFlip, ceGetImageFlip, 2, 1},
      {"acq interlace", ceSetAcqInterlace, ceGetAcqInterlace, -1, 0},
      {"adapt source size", ceSetAdaptSourceSize, ceGetAdaptSourceSize, -3, 1},
      {"adapt source size", ceSetAdaptSourceSize, ceGetAdaptSourceSize, 0, 0},
      {"error diffusion", ceSetErrorDiffusion, ceGetErrorDiffusion, 1, 1},
      {"field", ceSetField, ceGetField, 7, 1},
      {"video source", ceSetVideoSource, ceGetVideoSource, 1, 1},
      {"video standard", ceSetVideoStandard, ceGetVideoStandard, 0, 0},
      {"video standard", ceSetVideoStandard, ceGetVideoStandard, 9, 1},
  };
  for (const Case& c : cases) {
    c.set(c.written);
    EXPECT_EQ(c.get(), c.reported) << c.name << " written as " << c.written;
  }
}

TEST(CardContract, VideoRectIsKeptAsWritten) {
  CardSession card;
  // Left is negative and right lies beyond the 640-pixel power-on width, so clamping of either
  // edge would show.
  ceSetVideoRect(-5, 10, 700, 20);
  CeRect r{0, 0, 0, 0};
  EXPECT_EQ(ceGetVideoRect(&r), 0);
  EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
            std::vector<int32_t>({-5, 10, 700, 20}));
}

TEST(CardContract, ReopeningTheCardRestoresPowerOnValues) {
  {
    // The inner scope ends this session before the next one opens. Every value set here differs
    // from its power-on value, so anything carried over would be seen.
    CardSession card;
    ceSetCaptureSize(320, 240);
    ceSetImageFormat(9);
    ceSetBCHS(1, 2, 3, 4);
    ceSetImageFlip(0);
  }
  CardSession card;
  EXPECT_EQ(sizeInForce().width, 640);
  EXPECT_EQ(ceGetImageFormat(), 4);
  EXPECT_EQ(brightness(), 50);
  EXPECT_EQ(ceGetImageFlip(), 1);
}

TEST(CardContract, GrabFailsUnlessTheCardIsOpen) {
  setCardEnvironment({});
  std::vector<uint8_t> frame(640 * 480 * 3);
  // Closes whatever an earlier test may have left open, so the next two checks really meet a
  // closed card. CardSession is not used because opening and closing are what is tested.
  ceExit();
  EXPECT_NE(ceGrabImage(frame.data()), 0) << "before ceInit";
  EXPECT_NE(ceSetCaptureSize(320, 240), 0) << "a closed card takes no settings";
  ASSERT_EQ(ceInit(), 0);
  EXPECT_EQ(ceGrabImage(frame.data()), 0);
  // Checked while the card is open and has just delivered a frame, so the failure can only come
  // from the null buffer.
  EXPECT_NE(ceGrabImage(nullptr), 0);
  ceExit();
  EXPECT_NE(ceGrabImage(frame.data()), 0) << "after ceExit";
}

}  // namespace
