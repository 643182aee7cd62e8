// The GenICam camera source end to end: the card library and libaravis
// against the GigE Vision emulator over the real control and stream
// protocols, in a network namespace of the test's own (genicam_emulator.h).
// The emulator fills frame F with the diagonal ramp (x + y + F) mod 255 of
// its region, grey for Mono8 and through a colour map for RGB8 and Bayer, so
// what reached the camera and what came back are both read from the grabs.
#include <arv.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card_support.h"
#include "cepci32/Testing.h"
#include "genicam_emulator.h"
#include "genicam_network.h"

using namespace cardtest;
using genicamtest::Emulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 640, kHeight = 480;
// The emulator's sensor, on which the card centres its region.
constexpr int kSensorSide = 2048;

FREEZE_GENICAM_PRIVATE_NETWORK();

// A top-row-first view of a grabbed 24-bit upright frame.
struct Frame {
  std::vector<uint8_t> bytes;
  int width = kWidth, height = kHeight;
  const uint8_t* at(int x, int y) const { return &bytes[(size_t(height - 1 - y) * width + size_t(x)) * 3]; }
};

// Grabs until one succeeds, for `seconds` at most.
bool grabWithin(Frame& frame, double seconds) {
  uint16_t w = 0, h = 0;
  ceGetCaptureSize(&w, &h);
  frame.width = w;
  frame.height = h;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    int32_t result = -1;
    frame.bytes = grabFrame(&result);
    if (result == 0) return true;
  }
  return false;
}

// True when the frame is the emulator's grey ramp, whole: every pixel grey
// and one more than its left neighbour and its upper one, modulo 255.
bool isWholeGreyRamp(const Frame& f, std::string& why) {
  const int first = f.at(0, 0)[0];
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint8_t* p = f.at(x, y);
      if (p[0] != p[1] || p[1] != p[2] || p[0] != (first + x + y) % 255) {
        why = "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(p[2]) + "," +
              std::to_string(p[1]) + "," + std::to_string(p[0]) + ", the ramp from " + std::to_string(first) +
              " has " + std::to_string((first + x + y) % 255);
        return false;
      }
    }
  return true;
}

// The column of row 0 where the colour map starts again: its last entry is
// dark red, its first dark blue (the card's bytes are blue, green, red).
int colourWrap(const Frame& f) {
  for (int x = 1; x < f.width; ++x) {
    const uint8_t* before = f.at(x - 1, 0);
    const uint8_t* after = f.at(x, 0);
    if (before[2] >= 128 && before[0] == 0 && after[0] >= 128 && after[2] == 0) return x;
  }
  return -1;
}

// A reading connection to the camera: another program may read a GigE
// Vision camera's features while the card controls it.
struct CameraReader {
  explicit CameraReader(const std::string& name) {
    GError* error = nullptr;
    camera = arv_camera_new(name.c_str(), &error);
    if (error) g_error_free(error);
  }
  ~CameraReader() {
    if (camera) g_object_unref(camera);
  }
  int64_t integer(const char* feature) const {
    GError* error = nullptr;
    const int64_t value = arv_camera_get_integer(camera, feature, &error);
    if (error) g_error_free(error);
    return error ? -1 : value;
  }
  double frameRate() const {
    GError* error = nullptr;
    const double value = arv_camera_get_frame_rate(camera, &error);
    if (error) g_error_free(error);
    return value;
  }
  ArvCamera* camera = nullptr;
};

class CardGenicam : public ::testing::Test {
 protected:
  void TearDown() override {
    ceExit();
    camera_.stop();
  }
  void startCamera(int lossPerThousand = 0, const char* pixelFormat = nullptr) {
    ASSERT_TRUE(camera_.start(lossPerThousand)) << "the emulator does not start";
    if (pixelFormat) {
      ASSERT_TRUE(camera_.setFeature("PixelFormat", pixelFormat));
    }
  }
  void openCard(std::map<std::string, std::string> more = {}) {
    more["CEPCI32_SOURCE"] = "genicam:" + camera_.name();
    setCardEnvironment(more);
    ASSERT_EQ(ceInit(), 0);
    applyStationSettings();
  }
  Emulator camera_{"CardTest"};
};

TEST_F(CardGenicam, Mono8ArrivesAsTheWholeGreyRampOfACentredRegion) {
  startCamera(0, "Mono8");
  openCard();
  Frame frame;
  ASSERT_TRUE(grabWithin(frame, 5));
  std::string why;
  EXPECT_TRUE(isWholeGreyRamp(frame, why)) << why;

  CameraReader reader(camera_.name());
  ASSERT_NE(reader.camera, nullptr);
  EXPECT_EQ(reader.integer("Width"), kWidth);
  EXPECT_EQ(reader.integer("Height"), kHeight);
  EXPECT_EQ(reader.integer("OffsetX"), (kSensorSide - kWidth) / 2);
  EXPECT_EQ(reader.integer("OffsetY"), (kSensorSide - kHeight) / 2);
  EXPECT_NEAR(reader.frameRate(), 30000.0 / 1001, 0.01);

  // A new capture size is a new region, still centred and unscaled.
  ASSERT_EQ(ceSetCaptureSize(320, 240), 0);
  ASSERT_TRUE(grabWithin(frame, 5));
  EXPECT_EQ(frame.width, 320);
  EXPECT_TRUE(isWholeGreyRamp(frame, why)) << why;
  EXPECT_EQ(reader.integer("Width"), 320);
  EXPECT_EQ(reader.integer("Height"), 240);
  EXPECT_EQ(reader.integer("OffsetX"), (kSensorSide - 320) / 2);
  EXPECT_EQ(reader.integer("OffsetY"), (kSensorSide - 240) / 2);
}

// The standard's rate reaches the camera's AcquisitionFrameRate, and frames
// keep coming after the change.
TEST_F(CardGenicam, TheStandardSetsTheCamerasFrameRate) {
  startCamera(0, "Mono8");
  openCard();
  CameraReader reader(camera_.name());
  ASSERT_NE(reader.camera, nullptr);
  struct Case {
    int32_t standard;
    double rate;
  };
  for (const Case& c : {Case{0, 25.0}, Case{1, 30000.0 / 1001}}) {
    ASSERT_EQ(ceSetVideoStandard(c.standard), 0);
    // The camera takes the rate as the card sets up its stream anew.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (std::abs(reader.frameRate() - c.rate) > 0.01 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NEAR(reader.frameRate(), c.rate, 0.01) << "standard " << c.standard;
    Frame frame;
    ASSERT_TRUE(grabWithin(frame, 5));
    const uint64_t number = cepci32::currentFrameNumber();
    ASSERT_TRUE(grabWithin(frame, 1));
    EXPECT_GT(cepci32::currentFrameNumber(), number);
  }
}

TEST_F(CardGenicam, RgbAndBayerArriveInTheCardsColourOrder) {
  // The colour map over the ramp's 255 steps, from an RGB8 frame: entry i
  // is the colour i columns right of row 0's wrap.
  startCamera(0, "RGB8");
  openCard();
  Frame rgb;
  ASSERT_TRUE(grabWithin(rgb, 5));
  const int wrap = colourWrap(rgb);
  ASSERT_GE(wrap, 0) << "no dark red next to dark blue on row 0: red and blue swapped?";
  ASSERT_LT(wrap + 255, kWidth);
  for (int y = 1; y < kHeight; ++y)  // a diagonal ramp: the same colour one step down-left
    for (int x = 0; x + 1 < kWidth; ++x)
      ASSERT_EQ(std::memcmp(rgb.at(x, y), rgb.at(x + 1, y - 1), 3), 0) << x << "," << y;
  std::vector<const uint8_t*> map;
  for (int i = 0; i < 255; ++i) map.push_back(rgb.at(wrap + i, 0));
  ceExit();

  // A Bayer mosaic, demosaiced: within a few levels of the colour map
  // (an interpolation across one ramp step), away from the map's wrap. This
  // emulator lays each mosaic with red and blue on each other's sites (its
  // BayerRG8 starts with blue), where the standard's naming, which cameras
  // and the card follow, puts them; so its frames arrive as the map with red
  // and blue exchanged. A mosaic read at the wrong phase (green for red)
  // would be far off either way.
  for (const char* mosaic : {"BayerRG8", "BayerBG8"}) {
    SCOPED_TRACE(mosaic);
    ASSERT_TRUE(camera_.setFeature("PixelFormat", mosaic));
    openCard();
    Frame bayer;
    ASSERT_TRUE(grabWithin(bayer, 5));
    // The frame's place in the ramp: the shift that best fits row 8.
    int bestShift = 0;
    long bestError = -1;
    for (int shift = 0; shift < 255; ++shift) {
      long error = 0;
      for (int x = 2; x < kWidth - 2; ++x)
        for (int ch = 0; ch < 3; ++ch)
          error += std::abs(bayer.at(x, 8)[ch] - map[(x + 8 + shift) % 255][2 - ch]);
      if (bestError < 0 || error < bestError) {
        bestError = error;
        bestShift = shift;
      }
    }
    long total = 0, counted = 0;
    for (int y = 2; y < kHeight - 2; ++y)
      for (int x = 2; x < kWidth - 2; ++x) {
        const int index = (x + y + bestShift) % 255;
        if (index < 3 || index > 251) continue;  // red beside blue across the wrap
        for (int ch = 0; ch < 3; ++ch) total += std::abs(bayer.at(x, y)[ch] - map[index][2 - ch]);
        counted += 3;
      }
    EXPECT_LT(double(total) / double(counted), 6.0);
    ceExit();
  }
}

// The emulator drops stream packets at random (2 in a thousand: about a
// third of the 220 packets' frames lose one) and does not answer resend
// requests, so a frame that loses a packet stays incomplete. Every frame
// delivered is whole; the ones dropped show as gaps in the frame numbers
// and in the trace's packet counts.
TEST_F(CardGenicam, UnderPacketLossOnlyWholeFramesAreDelivered) {
  startCamera(2, "Mono8");
  const std::string trace = temporaryPath("genicam_loss.trace");
  std::remove(trace.c_str());
  openCard({{"CEPCI32_TRACE", trace}});
  int delivered = 0;
  uint64_t firstNumber = 0, lastNumber = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(4);
  while (Clock::now() < deadline) {
    Frame frame;
    if (!grabWithin(frame, 1)) continue;
    std::string why;
    ASSERT_TRUE(isWholeGreyRamp(frame, why)) << "frame " << cepci32::currentFrameNumber() << ": " << why;
    lastNumber = cepci32::currentFrameNumber();
    if (!firstNumber) firstNumber = lastNumber;
    ++delivered;
  }
  ceExit();
  ASSERT_GT(delivered, 10);
  EXPECT_GT(lastNumber - firstNumber + 1, uint64_t(delivered)) << "no frame was lost: is the loss on?";

  // The last statistics line: whole, incomplete, missing, resent, requests.
  std::string statistics;
  for (const std::string& line : readLines(trace))
    if (line.rfind("cameraStatistics -> 0 ", 0) == 0) statistics = line;
  std::remove(trace.c_str());
  ASSERT_FALSE(statistics.empty());
  std::istringstream fields(statistics.substr(std::strlen("cameraStatistics -> 0 ")));
  uint64_t whole = 0, incomplete = 0, missing = 0, resent = 0, requests = 0;
  fields >> whole >> incomplete >> missing >> resent >> requests;
  EXPECT_GE(whole, uint64_t(delivered));
  EXPECT_GT(incomplete, 0u);
  EXPECT_GE(missing, incomplete);
  EXPECT_GT(requests, 0u) << "lost packets are asked for again";
}

// The camera loses its power and comes back with its power-on settings
// (512 x 512 Mono8 at 25 a second): grabs fail within a second, never hand
// out an old frame as new, and resume with the card's region, the pixel
// format the card had and the standard's rate applied again.
TEST_F(CardGenicam, ACameraThatVanishesAndReturnsIsReopenedWithItsSettings) {
  startCamera(0, "RGB8");
  openCard();
  Frame frame;
  ASSERT_TRUE(grabWithin(frame, 5));
  uint64_t lastNumber = cepci32::currentFrameNumber();

  camera_.stop();
  const auto gone = Clock::now();
  double firstFailure = -1;
  while (Clock::now() - gone < std::chrono::seconds(2)) {
    int32_t result;
    grabFrame(&result);
    if (result == 0) {
      EXPECT_GT(cepci32::currentFrameNumber(), lastNumber) << "an old frame handed out again";
      lastNumber = cepci32::currentFrameNumber();
    } else if (firstFailure < 0) {
      EXPECT_EQ(result, 4);
      firstFailure = std::chrono::duration<double>(Clock::now() - gone).count();
    }
  }
  ASSERT_GE(firstFailure, 0) << "grabs went on without the camera";
  EXPECT_LT(firstFailure, 1.0);

  ASSERT_TRUE(camera_.start());
  ASSERT_TRUE(grabWithin(frame, 20)) << "the card did not reopen the camera";
  EXPECT_GT(cepci32::currentFrameNumber(), lastNumber);
  EXPECT_GE(colourWrap(frame), 0) << "not the RGB8 colour map again";
  CameraReader reader(camera_.name());
  ASSERT_NE(reader.camera, nullptr);
  EXPECT_EQ(reader.integer("Width"), kWidth);
  EXPECT_EQ(reader.integer("OffsetX"), (kSensorSide - kWidth) / 2);
  EXPECT_NEAR(reader.frameRate(), 30000.0 / 1001, 0.01);
}

TEST_F(CardGenicam, ACameraThatCannotBeUsedFailsInitWithItsLine) {
  startCamera();
  struct Case {
    std::string source;
    bool holdControl;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"genicam:Aravis-Fake-Nobody", false,
       "CEPCI32: CEPCI32_SOURCE: cannot use camera \"Aravis-Fake-Nobody\": no camera answers to that name"},
      {"genicam:" + camera_.name(), true,
       "CEPCI32: CEPCI32_SOURCE: cannot use camera \"" + camera_.name() +
           "\": another program controls the camera"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Opening a camera nobody controls takes its control, as the peer
    // viewer does, until the connection closes.
    std::unique_ptr<CameraReader> holder;
    if (c.holdControl) {
      holder = std::make_unique<CameraReader>(camera_.name());
      ASSERT_NE(holder->camera, nullptr);
    }
    setCardEnvironment({{"CEPCI32_SOURCE", c.source}});
    int32_t result = 0;
    const std::string err = captureStderr([&] { result = ceInit(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ceExit();
  }
  // Once the other program lets go, the camera opens; so does the first
  // camera found when no name is given.
  for (const std::string& source : {"genicam:" + camera_.name(), std::string("genicam:")}) {
    setCardEnvironment({{"CEPCI32_SOURCE", source}});
    ASSERT_EQ(ceInit(), 0) << source;
    Frame frame;
    EXPECT_TRUE(grabWithin(frame, 5)) << source;
    ceExit();
  }
}

// 50 packets in a thousand lost, 660 packets a frame: no frame arrives
// whole, as on a network whose MTU is smaller than the camera's packets.
// ceInit gives up after its two waits for a first frame and says so.
TEST_F(CardGenicam, ACameraWhoseFramesAllArriveIncompleteFailsInit) {
  startCamera(50, "RGB8");
  setCardEnvironment({{"CEPCI32_SOURCE", "genicam:" + camera_.name()}});
  int32_t result = 0;
  const std::string err = captureStderr([&] { result = ceInit(); });
  EXPECT_EQ(result, 1);
  const std::string line = "CEPCI32: CEPCI32_SOURCE: cannot use camera \"" + camera_.name() +
                           "\": no frame within 5 seconds: ";
  EXPECT_EQ(err.rfind(line, 0), 0u) << err;
  EXPECT_NE(err.find(" frames came incomplete, "), std::string::npos) << err;
}

}  // namespace
