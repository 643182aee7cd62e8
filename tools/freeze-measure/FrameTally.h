// What became of the frames of a `watch` run: measured, failed grabs, frames
// the source gave that no grab took, and how long the source was away.
#ifndef FREEZE_MEASURE_FRAMETALLY_H
#define FREEZE_MEASURE_FRAMETALLY_H

#include <cstdint>

namespace measure {

class FrameTally {
 public:
  // `framePeriod` in seconds: the time between frames of the video standard,
  // for a source without a frame sequence.
  explicit FrameTally(double framePeriod) : period_(framePeriod) {}

  // A good grab returned at `t` seconds. `sequence` is the source's frame
  // number, or 0 when it has none; then a gap is judged by time.
  void grabbed(double t, uint64_t sequence);

  // A grab failed at `t`. `tookFrame`: the grab used up a frame of the source
  // (a fault on a frame that came), so that frame is a failed grab, not a
  // missed one.
  void failed(double t, bool tookFrame);

  // The run ended at `t`: a source still away counts as away until then.
  void finish(double t);

  int64_t frames() const { return frames_; }
  int64_t failedGrabs() const { return failedGrabs_; }
  int64_t missed() const { return missed_; }
  double awaySeconds() const { return away_; }

 private:
  double period_;
  int64_t frames_ = 0, failedGrabs_ = 0, missed_ = 0;
  double away_ = 0;

  bool haveLast_ = false;
  double lastTime_ = 0;
  uint64_t lastSequence_ = 0;
  int64_t takenSinceLast_ = 0;  // frames used up by failed grabs since the last good one

  bool awayNow_ = false;
  double awaySince_ = 0;
};

}  // namespace measure

#endif
