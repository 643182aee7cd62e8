#include "Options.h"

#include <charconv>
#include <iterator>
#include <set>

namespace measure {

const char kUsage[] =
    "Usage: freeze-measure [--json] [--marked DIR [--overwrite]] [--report FILE.html] [-j N]\n"
    "                      COMMAND FILE...\n"
    "       freeze-measure [--json] [--marked DIR [--every N] [--overwrite]] [--report FILE.html]\n"
    "                      [--frames N] [--seconds T] watch COMMAND\n"
    "       freeze-measure verify LOG...\n"
    "       freeze-measure --help | --version\n"
    "\n"
    "Measures saved 640 x 480 pictures (24-bit BMP or PNG) as the station\n"
    "measures a frozen picture, and prints one line a file; or, with watch,\n"
    "every live frame of the card, a line a frame and a summary at the end.\n"
    "\n"
    "Commands:\n"
    "  spacers       count the spacers                  FILE: spacers 12\n"
    "  cross         locate the cross mark              FILE: cross X 445 Y 350 \xCE\xB8 63.4349488146391 ok\n"
    "                (upright arm: no angle)            FILE: cross X 445 Y 350 \xCE\xB8=0\n"
    "  all           spacers, then cross on the marked frame\n"
    "                                                   FILE: spacers 12 cross X 445 Y 350 \xCE\xB8=0\n"
    "  watch COMMAND the card's frames (CEPCI32_SOURCE, as the station opens it)\n"
    "                                                   frame 17 0.567 s: spacers 12\n"
    "  verify LOG    check the pictures a station's results log names against\n"
    "                its hashes                         PATH: ok\n"
    "\n"
    "Options:\n"
    "  --json        print one JSON object a file (or frame) instead\n"
    "  --marked DIR  also write each measured frame with its marks as\n"
    "                DIR/<input name without extension>.bmp; never over an input,\n"
    "                another marked picture of the run, or a file already there;\n"
    "                watch: DIR/frame-NNNNNN.bmp\n"
    "  --overwrite   let --marked replace files that were there before the run\n"
    "  --report FILE.html  also write one self-contained HTML page: thumbnails,\n"
    "                results, a histogram of the counts, X, Y and \xCE\xB8 plotted\n"
    "  -j N, --jobs N  measure files on N threads (default: one a core);\n"
    "                the output is the same as with -j 1\n"
    "  --frames N    watch: stop after N frames\n"
    "  --seconds T   watch: stop after T seconds (SIGINT and SIGTERM also stop it)\n"
    "  --every N     watch: keep the marked frame of every Nth frame (default 1)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "  --            end of options\n"
    "\n"
    "Exit status: 0 all files measured, 1 some file could not be measured or\n"
    "its marked picture not written (each named on standard error), 2 usage\n"
    "error or standard output not written.\n"
    "watch: 0 ran to its end, 1 the card could not be opened or a marked frame\n"
    "or the report not written, 2 usage error or standard output not written.\n"
    "verify: 0 every log read, every line and picture as logged, 1 otherwise,\n"
    "2 usage error or standard output not written.\n";

namespace {

struct CommandWord {
  const char* word;
  Command command;
};

const CommandWord kCommands[] = {
    {"spacers", Command::Spacers},
    {"cross", Command::Cross},
    {"all", Command::All},
};

// A whole number from `least` up, all of `text`.
bool wholeNumber(const std::string& text, int64_t least, int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= least;
}

// Seconds as digits with an optional fraction ("2", "0.5"), read the same in
// every locale.
bool positiveSeconds(const std::string& text, double& value) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  return ec == std::errc() && ptr == end && value > 0;
}

// Most a batch is worth: beyond the cores only the queue grows.
constexpr int64_t kMaxThreads = 256;

// A flag takes a value when `missingValue` says what to report without one;
// the value then follows as the next word or after "=". `set` returns false
// when the value is not one the flag takes.
struct Flag {
  const char* name;
  const char* alias;         // nullptr: none
  const char* missingValue;  // nullptr: the flag takes no value; else also the text of a bad one
  bool (*set)(Options& options, const std::string& value);
};

const Flag kFlags[] = {
    {"--help", "-h", nullptr, [](Options& o, const std::string&) {
       o.help = true;
       return true;
     }},
    {"--json", nullptr, nullptr, [](Options& o, const std::string&) {
       o.json = true;
       return true;
     }},
    {"--marked", nullptr, "--marked needs a directory",
     [](Options& o, const std::string& dir) {
       o.markedDir = dir;
       return true;
     }},
    {"--version", nullptr, nullptr, [](Options& o, const std::string&) {
       o.version = true;
       return true;
     }},
    {"--overwrite", nullptr, nullptr, [](Options& o, const std::string&) {
       o.overwrite = true;
       return true;
     }},
    {"--report", nullptr, "--report needs a file name",
     [](Options& o, const std::string& file) {
       o.reportPath = file;
       return true;
     }},
    {"--jobs", "-j", "-j needs a number of threads from 1 to 256",
     [](Options& o, const std::string& n) {
       int64_t threads = 0;
       if (!wholeNumber(n, 1, threads) || threads > kMaxThreads) return false;
       o.threads = unsigned(threads);
       return true;
     }},
    {"--frames", nullptr, "--frames needs a number of frames from 1 up",
     [](Options& o, const std::string& n) { return wholeNumber(n, 1, o.frames); }},
    {"--seconds", nullptr, "--seconds needs a positive number of seconds",
     [](Options& o, const std::string& t) { return positiveSeconds(t, o.seconds); }},
    {"--every", nullptr, "--every needs a number from 1 up",
     [](Options& o, const std::string& n) { return wholeNumber(n, 1, o.every); }},
};

// "spacers, cross or all"
std::string commandList() {
  std::string list;
  const size_t n = std::size(kCommands);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) list += i + 1 == n ? " or " : ", ";
    list += kCommands[i].word;
  }
  return list;
}

// Applies the flag `arg` (and its value, from argv[i + 1] when separate).
// Returns false with `why` set when `arg` is no flag or lacks its value.
bool applyFlag(int argc, char** argv, int& i, Options& options, std::set<std::string>& given,
               std::string& why) {
  const std::string arg = argv[i];
  for (const Flag& flag : kFlags) {
    const std::string prefix = std::string(flag.name) + "=";
    const bool separate = arg == flag.name || (flag.alias && arg == flag.alias);
    const bool joined =
        flag.missingValue && arg.size() > prefix.size() && arg.compare(0, prefix.size(), prefix) == 0;
    if (!separate && !joined) continue;
    given.insert(flag.name);
    if (!flag.missingValue) return flag.set(options, std::string());
    if (joined && flag.set(options, arg.substr(prefix.size()))) return true;
    if (separate && i + 1 < argc && argv[i + 1][0] != '\0' && flag.set(options, argv[i + 1])) {
      ++i;
      return true;
    }
    why = flag.missingValue;
    return false;
  }
  why = "unknown option " + arg;
  return false;
}

bool applyCommand(const std::string& word, Options& options, std::string& why) {
  for (const CommandWord& c : kCommands) {
    if (word == c.word) {
      options.command = c.command;
      return true;
    }
  }
  why = "unknown command " + word + " (" + commandList() + ")";
  return false;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& why) {
  options = Options();
  std::set<std::string> given;  // flags used, by their long names
  bool haveCommand = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (!applyFlag(argc, argv, i, options, given, why)) {
        return false;
      }
      continue;
    }
    if (!haveCommand) {
      if (arg == "watch" && !options.watch) {
        options.watch = true;
        continue;
      }
      if (arg == "verify" && !options.watch) {
        options.verify = true;
        haveCommand = true;
        continue;
      }
      if (!applyCommand(arg, options, why)) return false;
      haveCommand = true;
      continue;
    }
    options.files.push_back(arg);
  }
  if (options.help || options.version) return true;
  if (options.verify) {
    if (!given.empty()) why = "verify takes no options, only results logs";
    if (options.files.empty()) why = "verify needs a results log";
    return why.empty();
  }
  if (!haveCommand) {
    why = options.watch ? "watch needs a command (" + commandList() + ")" : "no command given";
    return false;
  }
  if (options.watch) {
    if (!options.files.empty()) {
      why = "watch measures the card's frames and takes no files";
      return false;
    }
    if (given.count("--jobs")) {
      why = "-j is for the file commands; watch measures each frame as it comes";
      return false;
    }
    return true;
  }
  for (const char* watchOnly : {"--frames", "--seconds", "--every"}) {
    if (given.count(watchOnly)) {
      why = std::string(watchOnly) + " is for watch";
      return false;
    }
  }
  if (options.files.empty()) {
    why = "no picture files given";
    return false;
  }
  return true;
}

}  // namespace measure
