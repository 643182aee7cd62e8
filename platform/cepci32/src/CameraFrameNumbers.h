// A camera stream's frame numbers (frames the camera sent, whole or not)
// from the frame ids on the buffers it hands out. GigE Vision's ids run
// 1..65535 and wrap; a jump forward counts the frames that never came.
//
// The stream hands out its frames in the order it finishes them, which is
// not always the order they were sent: a frame waiting for packets that
// never come is given up on only after its wait, and on a busy machine the
// frames after it may be finished first. Such a late frame was counted
// already, in the jump that passed over it: it moves no number, and it is
// older than a frame already handed on, so it is not handed on. Nor is a
// frame without an id (0, which GigE Vision never gives a frame: the stream
// hands out now and then a frame it gave up on so, on a busy machine),
// which the jump to the next id counts likewise. (A USB3 Vision camera may
// number its first frame 0: that one frame is then not shown.)
//
// A camera that restarted its count (a jump backwards further than a late
// frame could be, or forward implausibly far) counts one frame.
#ifndef CEPCI32_SRC_CAMERAFRAMENUMBERS_H
#define CEPCI32_SRC_CAMERAFRAMENUMBERS_H

#include <cstdint>

namespace cepci32 {

class CameraFrameNumbers {
 public:
  // Jumps up to this far are frames that never came; further ones a restart.
  static constexpr uint64_t kLongestJump = 1000;
  // Frames behind the newest up to this far are late ones (about three
  // seconds of a camera at 30 frames a second); further back, a restart.
  static constexpr uint64_t kLatestFrame = 100;

  // A new stream: its first frame is number `framesBefore` + 1.
  void startAt(uint64_t framesBefore) {
    counted_ = framesBefore;
    newestId_ = 0;
  }

  // The frame with id `id` came. False for a late frame or one without an
  // id, which leave the count as it was; else its number goes to `number`.
  bool take(uint64_t id, uint64_t& number) {
    if (id == 0) return false;
    uint64_t step = 1;
    if (newestId_ != 0) {
      const uint64_t ahead = distance(newestId_, id);
      const uint64_t behind = distance(id, newestId_);
      if (ahead > 0 && ahead < kLongestJump) {
        step = ahead;
      } else if (behind <= kLatestFrame) {
        return false;  // ahead == 0 too: the same id twice
      }
    }
    newestId_ = id;
    counted_ += step;
    number = counted_;
    return true;
  }

 private:
  static constexpr uint64_t kWrap = 65535;  // GigE Vision's 16-bit ids skip 0

  // How far id `to` is ahead of id `from`: plainly, or across the 16-bit
  // wrap; "very far" when neither applies.
  static uint64_t distance(uint64_t from, uint64_t to) {
    if (to >= from) return to - from;
    if (from <= kWrap && from > kWrap - kLongestJump && to < kLongestJump) return kWrap - from + to;
    return UINT64_MAX;
  }

  uint64_t counted_ = 0;
  uint64_t newestId_ = 0;  // 0: no frame yet since the stream started
};

}  // namespace cepci32

#endif
