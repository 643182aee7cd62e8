// freeze-measure: re-measures saved pictures with the station's own
// measurement code, or watches the card's live frames. See README.md beside
// this file.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "FileMeasure.h"
#include "InOrder.h"
#include "Measure.h"
#include "Options.h"
#include "Output.h"
#include "Report.h"
#include "StationModule.h"
#include "Thumbnail.h"
#include "vcl/ReplacingFile.h"
#include "vcl/SysUtils.h"

namespace {

using namespace measure;

constexpr int kExitBadFile = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutput = 2;
constexpr int kExitOutsideLimits = 3;

void complain(const std::string& file, const std::string& why) {
  std::cerr << "freeze-measure: " << file << ": " << why << std::endl;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What one file gave, made on any thread, printed and written in order.
struct FileResult {
  std::string why;  // not empty: could not be measured
  Measurement m;
  Frame frame;          // the marked frame, kept only for --marked
  Thumbnail thumbnail;  // only for --report
};

// Loading and measuring one file; each thread has its own copy, and so its
// own reading buffers, kept from file to file. Only the marked pictures and
// the thumbnails need the whole frame; the results alone need fewer rows.
struct MeasureFile {
  const Options* options;
  FileMeasurer measurer;

  FileResult operator()(size_t i) {
    const bool wholeFrame = !options->reportPath.empty() || !options->markedDir.empty();
    FileResult r;
    if (!measurer.measure(options->command, options->files[i], wholeFrame, r.m, r.why)) return r;
    r.why.clear();
    if (!options->reportPath.empty()) r.thumbnail = makeThumbnail(measurer.frame());
    if (!options->markedDir.empty()) r.frame = measurer.frame();
    return r;
  }
};

// How many results may wait for their turn: as many as hold about four
// frames' bytes a thread, four marked frames, 64 thumbnails (a sixteenth of a
// frame each) or 4096 plain results (under a kilobyte each). A thread held
// up on one file (a slow disk, or a core taken from it on a busy machine)
// then stops the others only once they are that far ahead of it.
size_t resultsAhead(const Options& options, unsigned threads) {
  const size_t perThread = !options.markedDir.empty() ? 4 : !options.reportPath.empty() ? 64 : 4096;
  return size_t(threads) * perThread;
}

LineForm lineForm(const Options& options) {
  return options.json ? LineForm::Json : options.csv ? LineForm::Csv : LineForm::Text;
}

int measureFiles(const Options& options) {
  std::unique_ptr<MarkedOutput> marked;
  if (!options.markedDir.empty())
    marked = std::make_unique<MarkedOutput>(options.markedDir, options.files, options.overwrite);
  std::unique_ptr<Report> report;
  if (!options.reportPath.empty()) report = std::make_unique<Report>(options.command, false, options.limits);

  const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  const LineForm form = lineForm(options);
  const bool judged = options.limits.any();
  bool allMeasured = true, allPassed = true, outputFailed = false;
  std::string why;
  if (form == LineForm::Csv && !writeStandardOutput(csvHeaderLine({{"file", ""}}, options.command, judged), why)) {
    complain("standard output", why);
    return kExitOutput;
  }
  // The threads' frames are left to the process's exit, which gives back
  // the whole address space at once: given back one by one after the run,
  // each stopped the idle cores the threads had run on (about 1 ms for 8
  // threads here). Reachable to the end, so no leak.
  static std::vector<MeasureFile>* const threadsWork = new std::vector<MeasureFile>();
  runInOrder(options.files.size(), threads, resultsAhead(options, threads), MeasureFile{&options, FileMeasurer()},
             [&](size_t i, FileResult&& r) {
               const std::string& file = options.files[i];
               if (!r.why.empty()) {
                 complain(file, r.why);
                 if (report) report->addFailed(file, r.why);
                 allMeasured = false;
                 return true;
               }
               // Each line goes out whole and at once, so a long run can be followed.
               const Verdict verdict = judged ? judge(options.limits, r.m) : Verdict();
               allPassed = allPassed && verdict.pass;
               JsonRecord leading;
               leading["file"] = file;
               if (!writeStandardOutput(resultLine(form, file, leading, r.m, judged ? &verdict : nullptr), why)) {
                 complain("standard output", why);
                 outputFailed = true;
                 return false;
               }
               if (marked && !marked->write(file, r.frame, why)) {
                 complain(file, why);
                 allMeasured = false;
               }
               if (report) report->addMeasured(file, r.m, double(i + 1), resultsText(r.m), r.thumbnail);
               return true;
             },
             threadsWork);
  if (outputFailed) return kExitOutput;
  if (report) {
    const std::string heading = "freeze-measure " + std::string(commandWord(options.command)) + ": " +
                                std::to_string(options.files.size()) + " files";
    if (!writeWholeFile(options.reportPath, report->html(heading), why)) {
      std::cerr << "freeze-measure: --report " << options.reportPath << ": " << why << std::endl;
      allMeasured = false;
    }
  }
  if (!allMeasured) return kExitBadFile;
  return allPassed ? 0 : kExitOutsideLimits;
}

}  // namespace

int main(int argc, char** argv) {
  // The texts (θ) are written as the station writes them, in the
  // environment's numeric locale; the JSON numbers never depend on it.
  UseEnvironmentNumericLocale();
  Options options;
  std::string why;
  if (!parseOptions(argc, argv, options, why)) {
    std::cerr << "freeze-measure: " << why << "\n"
              << "Try 'freeze-measure --help'.\n";
    return kExitUsage;
  }
  // Every write to standard output is checked: results nobody received are
  // a failure, not a run that went well.
  if (!standardOutputOpen(why)) {
    complain("standard output", why);
    return kExitOutput;
  }
  if (options.help || options.version) {
    if (!writeStandardOutput(options.help ? kUsage : "freeze-measure " FREEZE_VERSION "\n", why)) {
      complain("standard output", why);
      return kExitOutput;
    }
    return 0;
  }
  if (options.verify) {
    switch (verifyLogsInModule(options.files)) {
      case Verified::Holds: return 0;
      case Verified::DoesNotHold: return kExitBadFile;
      case Verified::OutputFailed: return kExitOutput;
    }
  }
  if (!options.filesFrom.empty()) {
    if (!readFileList(options.filesFrom, options.nullSeparated, options.files, why)) {
      std::cerr << "freeze-measure: " << why << std::endl;
      return kExitUsage;
    }
    if (options.files.empty()) {
      std::cerr << "freeze-measure: --files-from " << options.filesFrom << ": no picture files named\n";
      return kExitUsage;
    }
  }
  // Checked before any file is measured: an operator who asked for marked
  // pictures wants all of them or a clear refusal.
  if (!options.markedDir.empty() && !isDirectory(options.markedDir)) {
    std::cerr << "freeze-measure: --marked " << options.markedDir << ": not a directory\n";
    return kExitUsage;
  }
  // The report is written at the end; a target it could never replace (a
  // device, a FIFO) is refused before the run, not after it.
  if (!options.reportPath.empty() && !ReplacingFile::Replaceable(options.reportPath, why)) {
    std::cerr << "freeze-measure: --report " << options.reportPath << ": " << why << "; not written\n";
    return kExitBadFile;
  }
  if (options.watch) {
    WatchOptions watch;
    watch.command = options.command;
    watch.form = lineForm(options);
    watch.limits = options.limits;
    watch.frames = options.frames;
    watch.seconds = options.seconds;
    watch.markedDir = options.markedDir;
    watch.every = options.every;
    watch.overwrite = options.overwrite;
    watch.reportPath = options.reportPath;
    watch.resultsLog = options.resultsLog;
    return runWatchInModule(watch);
  }
  return measureFiles(options);
}
