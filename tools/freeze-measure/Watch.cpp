#include "Watch.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "CEPCI32.h"
#include "ClickTime.h"
#include "FrameTally.h"
#include "MarkedWriter.h"
#include "Output.h"
#include "Report.h"
#include "ResultLine.h"
#include "ResultStats.h"
#include "ResultsLog.h"
#include "StationCard.h"
#include "Thumbnail.h"
#include "cepci32/Testing.h"

namespace measure {
namespace {

using Clock = std::chrono::steady_clock;

// Result 4: a live source gave no frame in time, so no frame was used up.
constexpr int32_t kNoFrameCame = 4;

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

// Without SA_RESTART, so a signal also cuts a wait short where it can; a
// grab waits at most about two frame periods anyway.
void catchStopSignals(struct sigaction (&previous)[2]) {
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous[0]);
  sigaction(SIGTERM, &action, &previous[1]);
}

void restoreSignals(const struct sigaction (&previous)[2]) {
  sigaction(SIGINT, &previous[0], nullptr);
  sigaction(SIGTERM, &previous[1], nullptr);
}

int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// How many frames kept the limits and how many did not.
struct VerdictCount {
  bool judged = false;
  int64_t pass = 0, fail = 0;
};

std::string summaryText(const FrameTally& tally, const ResultStats& stats, const VerdictCount& verdicts) {
  std::string line = "summary: frames " + std::to_string(tally.frames()) + " failed " +
                     std::to_string(tally.failedGrabs()) + " missed " + std::to_string(tally.missed()) +
                     " away " + secondsText(std::llround(tally.awaySeconds() * 1000)) + " s";
  const std::string results = statsText(stats, "frames");
  if (!results.empty()) line += " " + results;
  if (verdicts.judged) line += " pass " + std::to_string(verdicts.pass) + " fail " + std::to_string(verdicts.fail);
  return line;
}

// {"kind":"summary","summary":{...}}: the kind tells it from the frame lines.
std::string summaryJson(const FrameTally& tally, const ResultStats& stats, const VerdictCount& verdicts) {
  JsonRecord summary;
  summary["frames"] = tally.frames();
  summary["failedGrabs"] = tally.failedGrabs();
  summary["missedFrames"] = tally.missed();
  summary["awayMilliseconds"] = std::llround(tally.awaySeconds() * 1000);
  const JsonRecord results = statsJson(stats);
  for (const auto& [key, value] : results.items()) summary[key] = value;
  if (verdicts.judged) summary["verdict"] = {{"pass", verdicts.pass}, {"fail", verdicts.fail}};
  JsonRecord line;
  line["kind"] = "summary";
  line["summary"] = summary;
  return JsonLineText(line);
}

// One line a measured frame in the station's results-log format, written
// by the station's own log writer, so a line monitor's results are
// collected as a station's are.
class FrameLog {
 public:
  explicit FrameLog(const std::string& path) {
    if (!path.empty()) log_.emplace(path);
  }

  // Says a failure on standard error when it starts, not at every frame of
  // it; the next line written carries the count of those lost.
  void add(Command command, const std::string& time, int64_t index, const Measurement& m) {
    if (!log_) return;
    JsonRecord line = ResultLineStart(commandWord(command), time);
    line["frame"] = index;
    addResults(line, m);
    std::string why;
    if (log_->Append(std::move(line), why)) {
      failing_ = false;
      return;
    }
    if (!failing_) std::cerr << "freeze-measure: --results-log " << log_->Path() << ": " << why << std::endl;
    failing_ = true;
    anyLost_ = true;
  }

  bool allWritten() const { return !anyLost_; }

 private:
  std::optional<ResultsLog> log_;
  bool failing_ = false, anyLost_ = false;
};

}  // namespace

std::string secondsText(int64_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(milliseconds / 1000),
                static_cast<long long>(milliseconds % 1000));
  return text;
}

std::string frameLabel(int64_t index, int64_t milliseconds) {
  return "frame " + std::to_string(index) + " " + secondsText(milliseconds) + " s";
}

std::string markedFramePath(const std::string& dir, int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.bmp", static_cast<long long>(index));
  return dir + "/" + name;
}

int runWatch(const WatchOptions& options) {
  std::ostream& err = std::cerr;
  std::string why;
  if (!openStationCard(why)) {
    err << "freeze-measure: watch: " << why << std::endl;
    return 1;
  }
  struct sigaction previous[2];
  stopRequested = 0;
  catchStopSignals(previous);

  FrameTally tally(cardFramePeriod());
  ResultStats stats(options.command);
  Report report(options.command, true, options.limits);
  FrameLog resultsLog(options.resultsLog);
  bool allWritten = true, outputFailed = false;
  VerdictCount verdicts;
  verdicts.judged = options.limits.any();
  // A few seconds of frames may wait for a slow disk.
  constexpr size_t kMarkedFramesWaiting = 64;
  std::unique_ptr<MarkedWriter> marked;
  if (!options.markedDir.empty()) {
    marked = std::make_unique<MarkedWriter>(
        // As for the file commands: a file that was there is kept unless asked.
        [&options](const std::string& path, const Frame& f, std::string& why) {
          return writeMarkedPicture(path, f, options.overwrite, why);
        },
        kMarkedFramesWaiting);
  }
  const auto reportMarkedFailures = [&] {
    for (const std::string& failure : marked->takeFailures()) {
      err << "freeze-measure: watch: " << failure << std::endl;
      allWritten = false;
    }
  };
  // Each line goes out whole and at once, so the run can be followed live.
  const auto print = [&](const std::string& line) {
    if (outputFailed || writeStandardOutput(line, why)) return;
    err << "freeze-measure: standard output: " << why << std::endl;
    outputFailed = true;
  };
  // The card writes into `grabbed`; the measurement marks `frame`, a copy,
  // so a failed grab (which writes nothing) never leaves marks behind for
  // the next frame, and the grab buffer stays the card's alone.
  Frame grabbed(kFrameBytes), frame(kFrameBytes);
  if (options.form == LineForm::Csv)
    print(csvHeaderLine({{"frame", 0}, {"milliseconds", 0}}, options.command, verdicts.judged));
  const Clock::time_point start = Clock::now();
  const int64_t limitMs = options.seconds > 0 ? std::llround(options.seconds * 1000) : -1;

  while (!stopRequested && !outputFailed && (options.frames == 0 || tally.frames() < options.frames) &&
         (limitMs < 0 || millisecondsSince(start) < limitMs)) {
    const int32_t result = ceGrabImage(grabbed.data());
    const int64_t ms = millisecondsSince(start);
    const std::string grabTime = options.resultsLog.empty() ? std::string() : ClickTimeNow().iso;
    if (result != 0) {
      tally.failed(double(ms) / 1000, result != kNoFrameCame);
      continue;
    }
    tally.grabbed(double(ms) / 1000, cepci32::currentFrameNumber());
    frame = grabbed;
    const Measurement m = measureFrame(options.command, frame);
    stats.add(m);
    const int64_t index = tally.frames();
    const Verdict verdict = verdicts.judged ? judge(options.limits, m) : Verdict();
    ++(verdict.pass ? verdicts.pass : verdicts.fail);
    JsonRecord leading;
    leading["frame"] = index;
    leading["milliseconds"] = ms;
    print(resultLine(options.form, frameLabel(index, ms), leading, m, verdicts.judged ? &verdict : nullptr));
    resultsLog.add(options.command, grabTime, index, m);

    if (marked && (index - 1) % options.every == 0) marked->add(markedFramePath(options.markedDir, index), frame);
    if (marked) reportMarkedFailures();
    if (!options.reportPath.empty()) {
      const double at = double(ms) / 1000;
      const Thumbnail thumbnail = report.keepsNext(m) ? makeThumbnail(frame) : Thumbnail();
      report.addMeasured("frame " + std::to_string(index), m, at, resultsText(m), thumbnail);
    }
  }
  tally.finish(double(millisecondsSince(start)) / 1000);
  restoreSignals(previous);
  closeCard();
  if (marked) {
    marked->finish();
    reportMarkedFailures();
  }

  // A CSV file holds the frames' rows alone; the summary goes to the
  // person watching, on standard error.
  if (options.form == LineForm::Csv)
    err << summaryText(tally, stats, verdicts) << std::endl;
  else
    print((options.form == LineForm::Json ? summaryJson(tally, stats, verdicts) : summaryText(tally, stats, verdicts)) +
          "\n");
  if (outputFailed) return 2;
  if (!options.reportPath.empty()) {
    report.setRunFacts({"frames " + std::to_string(tally.frames()), "failed grabs " + std::to_string(tally.failedGrabs()),
                        "missed frames " + std::to_string(tally.missed()),
                        "away " + secondsText(std::llround(tally.awaySeconds() * 1000)) + " s"});
    if (!writeWholeFile(options.reportPath, report.html("freeze-measure watch"), why)) {
      err << "freeze-measure: --report " << options.reportPath << ": " << why << std::endl;
      allWritten = false;
    }
  }
  if (!allWritten || !resultsLog.allWritten()) return 1;
  return verdicts.fail == 0 ? 0 : 3;
}

}  // namespace measure
