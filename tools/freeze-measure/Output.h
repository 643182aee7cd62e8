// What freeze-measure writes: the one line printed for each measured file,
// as plain text, JSON or CSV, and the marked frames of --marked (one BMP a
// measured input, named after it, never over an input of the same run and
// never half-written).
#ifndef FREEZE_MEASURE_OUTPUT_H
#define FREEZE_MEASURE_OUTPUT_H

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FrameFile.h"
#include "JsonLine.h"
#include "Limits.h"
#include "Measure.h"

namespace measure {

// `text` (a file name, or a line naming files) with each control character
// shown as '?', so that a name holding a line break cannot split or forge
// an output line.
std::string printableName(const std::string& text);

// "FILE: spacers 12", "FILE: cross X 445 Y 350 θ 63.4349488146391 ok",
// "FILE: cross X 445 Y 350 θ=0", or both parts for All. No line break.
std::string textLine(const std::string& file, const Measurement& m);

// The line's part after "FILE: ": "spacers 12 cross X 445 Y 350 θ=0".
std::string resultsText(const Measurement& m);

// The "spacers" and "cross" members of a JSON line, added to `line`.
void addResults(JsonRecord& line, const Measurement& m);

// {"pass":false,"reasons":["spacers 25 > 24"]} as the line's "verdict".
void addVerdict(JsonRecord& line, const Verdict& verdict);

// How the result lines are written: the text line, --json or --csv.
enum class LineForm { Text, Json, Csv };

// One result line with its line end (CSV: CR LF): `label` leads the text line
// ("FILE", "frame 17 0.567 s"), `leading` holds the record's first keys
// ({"file":..} or {"frame":..,"milliseconds":..}) for JSON and CSV. The
// verdict, when given, ends the text line and is the record's last key.
std::string resultLine(LineForm form, const std::string& label, JsonRecord leading, const Measurement& m,
                       const Verdict* verdict);

// The CSV header matching resultLine's rows for `command`.
std::string csvHeaderLine(const JsonRecord& leading, Command command, bool withVerdict);

// `frame` as a BMP laid out as the station saves it, at `path`, written
// whole (through a file beside it renamed into place). With `overwrite` a
// regular file there is replaced (a link stays and the file it names is
// replaced); without, any file there is kept and the picture not written.
// Whatever else stands at `path` (a FIFO, a device) is never replaced.
bool writeMarkedPicture(const std::string& path, const Frame& frame, bool overwrite, std::string& why);

// `bytes` at `path`, replaced whole the same way, as with `overwrite`.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& why);

// Writes all of `text` to standard output at once. On failure returns false
// and says why in `why`. A closed pipe ends the process as usual (SIGPIPE).
bool writeStandardOutput(const std::string& text, std::string& why);

// Whether standard output is open at all: a closed one would let the next
// file this process opens take its number and receive the results.
bool standardOutputOpen(std::string& why);

// DIR/<input's file name without its extension>.bmp
std::string markedPath(const std::string& dir, const std::string& input);

class MarkedOutput {
 public:
  // `inputs` are all files of the run: none of them may be replaced, also not
  // one measured later than the picture whose mark would land on it. Nor
  // may a marked picture replace another of the run, or, unless `overwrite`,
  // any file that is already there.
  MarkedOutput(std::string dir, const std::vector<std::string>& inputs, bool overwrite);

  // Writes the marked `frame` of `input`. On failure returns false and says
  // why in `why`.
  bool write(const std::string& input, const Frame& frame, std::string& why);

 private:
  std::string dir_;
  bool overwrite_;
  std::set<std::pair<dev_t, ino_t>> inputFiles_;
  std::map<std::string, std::string> writtenFor_;  // marked path -> input it holds
};

}  // namespace measure

#endif
