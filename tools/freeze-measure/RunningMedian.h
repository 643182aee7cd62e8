// The median of a stream of values, exact at every step, for judging each
// picture against the pictures before it while a run is still going.
#ifndef FREEZE_MEASURE_RUNNINGMEDIAN_H
#define FREEZE_MEASURE_RUNNINGMEDIAN_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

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

  // The median absolute deviation from the median, the same lower median:
  // the spread of the bulk, which a few far values do not move.
  double mad() const {
    if (n_ == 0) return 0;
    const Value m = median();
    std::vector<std::pair<double, int64_t>> deviations;
    deviations.reserve(counts_.size());
    for (const auto& [value, count] : counts_) deviations.push_back({value > m ? double(value - m) : double(m - value), count});
    std::sort(deviations.begin(), deviations.end());
    int64_t seen = 0;
    const int64_t half = (n_ + 1) / 2;
    for (const auto& [deviation, count] : deviations) {
      seen += count;
      if (seen >= half) return deviation;
    }
    return 0;
  }

 private:
  std::map<Value, int64_t> counts_;
  int64_t n_ = 0;
};

}  // namespace measure

#endif
