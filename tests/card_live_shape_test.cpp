// Shape changes on a live source under load: after a change of capture size
// or image format, every frame a grab delivers has the new shape and the
// new format's exact pixels; a grab may fail until the first such frame
// arrives, but no frame decided under an earlier shape is ever a success.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "card_support.h"

using namespace cardtest;

namespace {

// Spins on a few cores while it lives, so that the pipeline's threads are
// preempted at random points between the card's calls (more would only slow
// the other tests running beside it).
class BusyLoad {
 public:
  BusyLoad() {
    const unsigned spinners = std::clamp(std::thread::hardware_concurrency(), 2u, 5u) - 1;
    for (unsigned i = 0; i < spinners; ++i)
      spinners_.emplace_back([this] {
        volatile unsigned long turns = 0;
        while (!stop_.load(std::memory_order_relaxed)) turns = turns + 1;
      });
  }
  ~BusyLoad() {
    stop_ = true;
    for (std::thread& t : spinners_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> spinners_;
};

struct Format {
  int32_t code;
  std::vector<uint8_t> pixel;  // ARGB 0xff336699 in this format
};

TEST(CardLiveShape, EveryDeliveredFrameHasTheShapeInForce) {
  // A fast source, so that many frames are on their way at each change.
  CardSession card({{"CEPCI32_SOURCE",
                     "gst:videotestsrc pattern=solid-color foreground-color=0xff336699 ! "
                     "video/x-raw,framerate=500/1"}});
  ASSERT_EQ(card.initResult(), 0);
  const Format formats[] = {
      {2, {0x33, 0x33}},  // 5-6-5 truncated, little-endian
      {4, {0x99, 0x66, 0x33}},
      {9, {0x99, 0x66, 0x33, 0x00}},
  };
  const std::pair<uint16_t, uint16_t> sizes[] = {{640, 480}, {321, 203}, {97, 61}};
  constexpr int kRounds = 1000;
  constexpr size_t kGuard = 64;
  BusyLoad load;
  int delivered = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Every format follows every other, and the size changes with it or not.
    const Format& format = formats[(round + round / 3) % 3];
    const auto& size = sizes[(round / 2) % 3];
    ASSERT_EQ(ceSetCaptureSize(size.first, size.second), 0);
    ASSERT_EQ(ceSetImageFormat(format.code), 0);
    const size_t bytes = size_t(size.first) * size.second * format.pixel.size();
    std::vector<uint8_t> buffer(bytes + kGuard, 0xA5);
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (ceGrabImage(buffer.data()) != 0) continue;
      ++delivered;
      ASSERT_TRUE(std::all_of(buffer.begin() + long(bytes), buffer.end(), [](uint8_t b) { return b == 0xA5; }))
          << "round " << round << ": a grab wrote past its frame";
      size_t wrong = 0;
      for (size_t at = 0; at < bytes; at += format.pixel.size())
        wrong += !std::equal(format.pixel.begin(), format.pixel.end(), buffer.begin() + long(at));
      ASSERT_EQ(wrong, 0u) << "round " << round << ": " << size.first << "x" << size.second
                           << " format " << format.code << ", first bytes " << int(buffer[0]) << " "
                           << int(buffer[1]) << " " << int(buffer[2]);
      break;
    }
  }
  EXPECT_GT(delivered, 0) << "the source delivered nothing";
}

}  // namespace
