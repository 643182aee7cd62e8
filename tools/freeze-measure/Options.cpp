#include "Options.h"

#include <iterator>

namespace measure {

const char kUsage[] =
    "Usage: freeze-measure [--json] [--marked DIR [--overwrite]] COMMAND FILE...\n"
    "       freeze-measure verify LOG...\n"
    "       freeze-measure --help | --version\n"
    "\n"
    "Measures saved 640 x 480 pictures (24-bit BMP or PNG) as the station\n"
    "measures a frozen picture, and prints one line a file.\n"
    "\n"
    "Commands:\n"
    "  spacers       count the spacers                  FILE: spacers 12\n"
    "  cross         locate the cross mark              FILE: cross X 445 Y 350 \xCE\xB8 63.4349488146391 ok\n"
    "                (upright arm: no angle)            FILE: cross X 445 Y 350 \xCE\xB8=0\n"
    "  all           spacers, then cross on the marked frame\n"
    "                                                   FILE: spacers 12 cross X 445 Y 350 \xCE\xB8=0\n"
    "  verify        check the pictures a station's results log names against\n"
    "                their logged hashes                PATH: ok\n"
    "\n"
    "Options:\n"
    "  --json        print one JSON object a file instead\n"
    "  --marked DIR  also write each measured frame with its marks as\n"
    "                DIR/<input name without extension>.bmp; never over an input,\n"
    "                another marked picture of the run, or a file already there\n"
    "  --overwrite   let --marked replace files that were there before the run\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "  --            end of options\n"
    "\n"
    "Exit status: 0 all files measured, 1 some file could not be measured or\n"
    "its marked picture not written (each named on standard error), 2 usage\n"
    "error or standard output not written. verify: 0 every picture checked\n"
    "and matching, 1 otherwise.\n";

namespace {

struct CommandWord {
  const char* word;
  Command command;
};

const CommandWord kCommands[] = {
    {"spacers", Command::Spacers},
    {"cross", Command::Cross},
    {"all", Command::All},
    {"verify", Command::Verify},
};

// A flag takes a value when `missingValue` says what to report without one;
// the value then follows as the next word or after "=".
struct Flag {
  const char* name;
  const char* alias;         // nullptr: none
  const char* missingValue;  // nullptr: the flag takes no value
  void (*set)(Options& options, const std::string& value);
};

const Flag kFlags[] = {
    {"--help", "-h", nullptr, [](Options& o, const std::string&) { o.help = true; }},
    {"--version", nullptr, nullptr, [](Options& o, const std::string&) { o.version = true; }},
    {"--json", nullptr, nullptr, [](Options& o, const std::string&) { o.json = true; }},
    {"--marked", nullptr, "--marked needs a directory",
     [](Options& o, const std::string& dir) { o.markedDir = dir; }},
    {"--overwrite", nullptr, nullptr, [](Options& o, const std::string&) { o.overwrite = true; }},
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
bool applyFlag(int argc, char** argv, int& i, Options& options, std::string& why) {
  const std::string arg = argv[i];
  for (const Flag& flag : kFlags) {
    if (arg == flag.name || (flag.alias && arg == flag.alias)) {
      if (!flag.missingValue) {
        flag.set(options, std::string());
        return true;
      }
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        why = flag.missingValue;
        return false;
      }
      flag.set(options, argv[++i]);
      return true;
    }
    const std::string prefix = std::string(flag.name) + "=";
    if (flag.missingValue && arg.size() > prefix.size() && arg.compare(0, prefix.size(), prefix) == 0) {
      flag.set(options, arg.substr(prefix.size()));
      return true;
    }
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
  bool haveCommand = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (!applyFlag(argc, argv, i, options, why)) {
        return false;
      }
      continue;
    }
    if (!haveCommand) {
      if (!applyCommand(arg, options, why)) return false;
      haveCommand = true;
      continue;
    }
    options.files.push_back(arg);
  }
  if (options.help || options.version) return true;
  if (!haveCommand) {
    why = "no command given";
    return false;
  }
  if (options.files.empty()) {
    why = "no picture files given";
    return false;
  }
  return true;
}

}  // namespace measure
