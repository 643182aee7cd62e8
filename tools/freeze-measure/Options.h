// The command line of freeze-measure. Commands and flags are declared in one
// table each in Options.cpp; the parser and the usage error texts follow them.
#ifndef FREEZE_MEASURE_OPTIONS_H
#define FREEZE_MEASURE_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Limits.h"
#include "Measure.h"

namespace measure {

struct Options {
  bool help = false;
  bool version = false;
  bool json = false;
  bool csv = false;   // one CSV row a file (or frame) under a header line
  std::string markedDir;  // empty: no marked pictures
  std::string reportPath; // empty: no report
  bool overwrite = false;  // marked pictures may replace files that were there before the run
  Command command = Command::Spacers;
  std::vector<std::string> files;
  std::string filesFrom;       // --files-from: more files, one a line ("-": standard input)
  bool nullSeparated = false;  // --null: its names end with NUL instead

  Limits limits;  // --limit, --limits: none set means no verdict

  unsigned threads = 0;  // -j: 0 means one a core

  // `verify`: the files are results logs to re-check (Verify.h).
  bool verify = false;

  // `watch`: the card's live frames instead of files.
  bool watch = false;
  int64_t frames = 0;   // 0: no bound
  double seconds = 0;   // 0: no bound
  int64_t every = 1;    // keep every Nth marked frame
  std::string resultsLog;  // empty: no results log
};

extern const char kUsage[];

// Options may stand anywhere before "--", parsed as getopt_long parses
// them ("-j4", "-j 4", "--jobs=4", "--jobs 4"); the first other word is the
// command, the rest are files ("watch" takes a command and no files). On a
// usage error returns false and says why.
bool parseOptions(int argc, char** argv, Options& options, std::string& why);

// Appends the names in the --files-from file `path` ("-": standard input),
// one a line or, with `nullSeparated`, each ended by a NUL; empty names are
// passed over. On failure returns false and says why.
bool readFileList(const std::string& path, bool nullSeparated, std::vector<std::string>& files, std::string& why);

}  // namespace measure

#endif
