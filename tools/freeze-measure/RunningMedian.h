// The median of a stream of values, exact at every step, for judging each
// picture against the pictures before it while a run is still going.
#ifndef FREEZE_MEASURE_RUNNINGMEDIAN_H
#define FREEZE_MEASURE_RUNNINGMEDIAN_H

#include <cstdint>
#include <map>

namespace measure {

// Results take few distinct values (counts, pixel positions, the angles of
// whole quotients), so a count per value holds a shift's frames in little
// memory and finds the median in a walk over the distinct values.
template <class Value>
class RunningMedian {
 public:
  void add(Value value) {
    ++counts_[value];
    ++n_;
  }
  int64_t size() const { return n_; }

  // The lower median (a value that was seen); Value() when empty.
  Value median() const {
    int64_t seen = 0;
    const int64_t half = (n_ + 1) / 2;
    for (const auto& [value, count] : counts_) {
      seen += count;
      if (seen >= half) return value;
    }
    return Value();
  }

 private:
  std::map<Value, int64_t> counts_;
  int64_t n_ = 0;
};

}  // namespace measure

#endif
