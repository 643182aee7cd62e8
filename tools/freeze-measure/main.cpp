// freeze-measure: re-measures saved pictures with the station's own
// measurement code. See README.md beside this file.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "FrameFile.h"
#include "Measure.h"
#include "Options.h"
#include "Output.h"

namespace {

constexpr int kExitBadFile = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutput = 2;

void complain(const std::string& file, const std::string& why) {
  std::cerr << "freeze-measure: " << file << ": " << why << std::endl;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace measure;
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
  // Checked before any file is measured: an operator who asked for marked
  // pictures wants all of them or a clear refusal.
  if (!options.markedDir.empty() && !isDirectory(options.markedDir)) {
    std::cerr << "freeze-measure: --marked " << options.markedDir << ": not a directory\n";
    return kExitUsage;
  }
  std::unique_ptr<MarkedOutput> marked;
  if (!options.markedDir.empty())
    marked = std::make_unique<MarkedOutput>(options.markedDir, options.files, options.overwrite);

  bool allMeasured = true;
  FrameReader reader;
  for (const std::string& file : options.files) {
    Frame& frame = reader.frame();
    if (isDirectory(file)) {
      why = "is a directory";
    } else if (reader.read(file, why)) {
      why.clear();
    }
    if (!why.empty()) {
      complain(file, why);
      allMeasured = false;
      continue;
    }
    const Measurement m = measureFrame(options.command, frame);
    // Each line goes out whole and at once, so a long run can be followed.
    if (!writeStandardOutput((options.json ? jsonLine(file, m) : textLine(file, m)) + "\n", why)) {
      complain("standard output", why);
      return kExitOutput;
    }
    if (marked && !marked->write(file, frame, why)) {
      complain(file, why);
      allMeasured = false;
    }
  }
  return allMeasured ? 0 : kExitBadFile;
}
