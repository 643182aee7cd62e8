/*
 * Turns the argument list into an Options value and reads the name lists given by --files-from.
 * parseOptions builds getopt_long's tables from kFlags, lets each flag's set function store its
 * value, and hands the other words to applyWord, which takes the command first and files after it.
 * Combinations are checked only once all words are in, since a flag may stand before or after the
 * command it depends on. A failure returns false with the text in `why`, and `options` may then be
 * half filled.
 */
#include "Options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

namespace measure {

// Written by hand, not built from the tables, so a new flag or command has to be added here as
// well. \xCE\xB8 is θ in UTF-8; a hex escape takes in the hex digits that follow it, so a digit or
// a letter from a to f directly after it would need the literal split in two.
const char kUsage[] =
    "Usage: freeze-measure [--json | --csv] [--limit NAME=LOW..HIGH]... [--limits FILE]\n"
    "                      [--marked DIR [--overwrite]] [--report FILE.html] [-j N]\n"
    "                      [--files-from FILE [--null]] COMMAND FILE...\n"
    "       freeze-measure [--json | --csv] [--limit NAME=LOW..HIGH]... [--limits FILE]\n"
    "                      [--marked DIR [--every N] [--overwrite]] [--report FILE.html]\n"
    "                      [--frames N] [--seconds T] [--results-log FILE] watch COMMAND\n"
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
    "  --csv         print one CSV row a file (or frame) under a header instead\n"
    "  --limit NAME=LOW..HIGH  judge each file (or frame): NAME is spacers, x, y or\n"
    "                theta (degrees; upright is 90); LOW or HIGH may be left out;\n"
    "                the line ends with pass or fail: and the reasons\n"
    "  --limits FILE the same, one NAME=LOW..HIGH a line ('#' begins a comment)\n"
    "  --marked DIR  also write each measured frame with its marks as\n"
    "                DIR/<input name without extension>.bmp; never over an input,\n"
    "                another marked picture of the run, or a file already there;\n"
    "                watch: DIR/frame-NNNNNN.bmp\n"
    "  --overwrite   let --marked replace files that were there before the run\n"
    "  --report FILE.html  also write one self-contained HTML page: thumbnails,\n"
    "                results, a histogram of the counts, X, Y and \xCE\xB8 plotted\n"
    "  -j N, --jobs=N  measure files on N threads (default: one a core);\n"
    "                the output is the same as with -j 1\n"
    "  --files-from FILE  also measure the files named in FILE, one a line\n"
    "                (- for standard input)\n"
    "  --null        --files-from names end with NUL, as find -print0 writes them\n"
    "  --frames N    watch: stop after N frames\n"
    "  --seconds T   watch: stop after T seconds (SIGINT and SIGTERM also stop it)\n"
    "  --every N     watch: keep the marked frame of every Nth frame (default 1)\n"
    "  --results-log FILE  watch: append one JSON line a measured frame to FILE,\n"
    "                as the station's results log\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "  --            end of options\n"
    "\n"
    "Exit status: 0 all files measured (and within the limits), 3 all measured\n"
    "and some outside the limits, 1 some file could not be measured or its marked\n"
    "picture not written (each named on standard error), 2 usage error or\n"
    "standard output not written.\n"
    "watch: 0 ran to its end, 3 ran to its end and some frame outside the limits,\n"
    "1 the card could not be opened or a marked frame, the report or a results-log\n"
    "line not written, 2 usage error or standard output not written.\n"
    "verify: 0 every log read, every line and picture as logged, 1 otherwise,\n"
    "2 usage error or standard output not written.\n";

namespace {

// getopt_long's value for kFlags[i] is kFirstValue + i, beyond every
// one-letter flag.
constexpr int kFirstValue = 256;

struct CommandWord {
  const char* word;
  Command command;
};

// watch and verify are not listed because they are no Command values: applyWord handles them
// before it looks here.
const CommandWord kCommands[] = {
    {"spacers", Command::Spacers},
    {"cross", Command::Cross},
    {"all", Command::All},
};

// A whole number from `least` up, all of `text`.
bool wholeNumber(const std::string& text, int64_t least, int64_t& value) {
  // from_chars takes no leading space or plus sign and reports overflow through ec. Comparing ptr
  // with end refuses trailing text: "12x" stops at the x. `value` may already be changed when the
  // answer is false, as with "0" where `least` is 1.
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= least;
}

// Seconds as digits with an optional fraction ("2", "0.5"), read the same in
// every locale.
bool positiveSeconds(const std::string& text, double& value) {
  // The character test keeps out what from_chars would accept by itself: a minus sign, "inf" and
  // "nan". It lets "1.2.3" pass, but from_chars stops at the second point, so ptr is not end and
  // the text is refused.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  return ec == std::errc() && ptr == end && value > 0;
}

// Most a batch is worth: beyond the cores only the queue grows.
constexpr int64_t kMaxThreads = 256;

// A flag takes a value when `missingValue` says what to report without one
// (also the text of a value it does not take). `set` returns false with
// `why` left empty for a bad value, or with its own reason.
struct Flag {
  const char* name;          // without the leading "--"
  char alias;                // the one-letter form, or 0
  const char* missingValue;  // nullptr: the flag takes no value
  bool (*set)(Options& options, const std::string& value, std::string& why);
};

// A flag is known by its place here: parseOptions gives entry i the value kFirstValue + i and
// turns that value back into the entry, so rows can be moved or added without a change to the
// parser. The entries without a value return an assignment of true, which is the success answer
// set has to give.
const Flag kFlags[] = {
    {"help", 'h', nullptr, [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"json", 0, nullptr, [](Options& o, const std::string&, std::string&) { return o.json = true; }},
    {"csv", 0, nullptr, [](Options& o, const std::string&, std::string&) { return o.csv = true; }},
    {"marked", 0, "--marked needs a directory",
     [](Options& o, const std::string& dir, std::string&) {
       o.markedDir = dir;
       return true;
     }},
    {"version", 0, nullptr, [](Options& o, const std::string&, std::string&) { return o.version = true; }},
    {"overwrite", 0, nullptr, [](Options& o, const std::string&, std::string&) { return o.overwrite = true; }},
    {"report", 0, "--report needs a file name",
     [](Options& o, const std::string& file, std::string&) {
       o.reportPath = file;
       return true;
     }},
    {"jobs", 'j', "-j needs a number of threads from 1 to 256",
     [](Options& o, const std::string& n, std::string&) {
       int64_t threads = 0;
       // Held in 64 bits until the bound is checked; cast to a 32-bit unsigned first, 4294967297
       // would become 1 thread.
       if (!wholeNumber(n, 1, threads) || threads > kMaxThreads) return false;
       o.threads = unsigned(threads);
       return true;
     }},
    {"frames", 0, "--frames needs a number of frames from 1 up",
     [](Options& o, const std::string& n, std::string&) { return wholeNumber(n, 1, o.frames); }},
    {"seconds", 0, "--seconds needs a positive number of seconds",
     [](Options& o, const std::string& t, std::string&) { return positiveSeconds(t, o.seconds); }},
    {"every", 0, "--every needs a number from 1 up",
     [](Options& o, const std::string& n, std::string&) { return wholeNumber(n, 1, o.every); }},
    {"results-log", 0, "--results-log needs a file name",
     [](Options& o, const std::string& file, std::string&) {
       o.resultsLog = file;
       return true;
     }},
    {"files-from", 0, "--files-from needs a file name (- for standard input)",
     [](Options& o, const std::string& file, std::string&) {
       o.filesFrom = file;
       return true;
     }},
    {"null", 0, nullptr, [](Options& o, const std::string&, std::string&) { return o.nullSeparated = true; }},
    {"limit", 0, "--limit needs NAME=LOW..HIGH",
     [](Options& o, const std::string& limit, std::string& why) { return addLimit(limit, o.limits, why); }},
    {"limits", 0, "--limits needs a file name",
     [](Options& o, const std::string& file, std::string& why) { return addLimitsFile(file, o.limits, why); }},
};
constexpr size_t kFlagCount = std::size(kFlags);

// "spacers, cross or all"
std::string commandList() {
  std::string list;
  const size_t n = std::size(kCommands);
  for (size_t i = 0; i < n; ++i) {
    // With three commands, i = 1 adds ", cross" and i = 2, the last, adds " or all".
    if (i > 0) list += i + 1 == n ? " or " : ", ";
    list += kCommands[i].word;
  }
  return list;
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

// The words that are no options, in their order: the command, then files.
bool applyWord(const std::string& word, Options& options, bool& haveCommand, std::string& why) {
  // Tested first, so that after the command even a word such as watch or all is a file name.
  if (haveCommand) {
    options.files.push_back(word);
    return true;
  }
  // haveCommand stays false, so the next word is still taken as the command. A second watch falls
  // through to applyCommand and is refused as unknown.
  if (word == "watch" && !options.watch) {
    options.watch = true;
    return true;
  }
  // verify stands in for the command, so the words after it go to `files` as logs. After watch it
  // is no longer special and ends as an unknown command.
  if (word == "verify" && !options.watch) {
    options.verify = true;
    haveCommand = true;
    return true;
  }
  if (!applyCommand(word, options, why)) return false;
  haveCommand = true;
  return true;
}

// Whether `arg` is "--NAME" or "--NAME=..." of a flag taking no value.
bool namesFlag(const std::string& arg, const Flag& flag) {
  const std::string name = std::string("--") + flag.name;
  return arg.compare(0, name.size(), name) == 0 && (arg.size() == name.size() || arg[name.size()] == '=');
}

// What getopt_long refused in `arg`, in words.
std::string refusal(const std::string& arg, int optopt) {
  for (const Flag& flag : kFlags) {
    // getopt_long sets optopt when it knows the flag but not its use: kFirstValue + i for a long
    // one, the letter for a short one. At 0 it gives no clue, and the text of `arg` is compared
    // instead.
    const bool isFlag = optopt != 0 ? optopt == int(&flag - kFlags) + kFirstValue || optopt == flag.alias
                                    : namesFlag(arg, flag);
    if (!isFlag) continue;
    if (flag.missingValue) return flag.missingValue;
    return std::string("--") + flag.name + " takes no value";
  }
  // The letter is named rather than `arg`, since several letters can share one argument, as in
  // "-hx".
  if (optopt > 0 && optopt < kFirstValue) return "unknown option -" + std::string(1, char(optopt));
  return "unknown option " + arg;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& why) {
  options = Options();
  std::set<std::string> given;  // flags used, by their long names
  bool haveCommand = false;

  std::string shortFlags = "-:";  // words in order as value 1; ':' for a missing value
  std::vector<option> longFlags;
  for (size_t i = 0; i < kFlagCount; ++i) {
    const Flag& flag = kFlags[i];
    longFlags.push_back({flag.name, flag.missingValue ? required_argument : no_argument, nullptr,
                         kFirstValue + int(i)});
    if (flag.alias) shortFlags += std::string(1, flag.alias) + (flag.missingValue ? ":" : "");
  }
  longFlags.push_back({nullptr, 0, nullptr, 0});

  // getopt_long keeps its place in globals: start afresh on every call.
  optind = 0;
  // Keeps getopt_long from printing its own messages; the caller gets the text in `why`.
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, shortFlags.c_str(), longFlags.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      if (!applyWord(optarg, options, haveCommand, why)) return false;
      continue;
    }
    if (c == '?' || c == ':') {
      // optind has moved past a refused long flag, so the argument before it is the one to name.
      // For a known long flag or an unknown letter, optopt is enough and the argument's text is
      // not needed.
      why = refusal(argv[std::max(1, optind - 1)], optopt);
      return false;
    }
    const Flag* flag = nullptr;
    // Both forms lead to the same entry: -j returns 'j' and --jobs returns kFirstValue plus its
    // index.
    for (const Flag& f : kFlags)
      if (c == int(&f - kFlags) + kFirstValue || (f.alias && c == f.alias)) flag = &f;
    if (!flag) {
      why = "unknown option " + std::string(argv[std::max(1, optind - 1)]);
      return false;
    }
    // The long name is stored even for -j, so later tests look for "--jobs" alone. The set also
    // tells a flag given with its default value from one not given.
    given.insert(std::string("--") + flag->name);
    const std::string value = optarg ? optarg : "";
    // An empty value, as in "--report=", counts as missing.
    if (flag->missingValue && value.empty()) {
      why = flag->missingValue;
      return false;
    }
    std::string reason;
    if (!flag->set(options, value, reason)) {
      // missingValue is not null here: the entries that take no value have set functions that
      // return true.
      why = reason.empty() ? flag->missingValue : reason;
      return false;
    }
  }
  // After "--": every word is the command or a file.
  for (int i = optind; i < argc; ++i)
    if (!applyWord(argv[i], options, haveCommand, why)) return false;

  // Comes before the checks on combinations, so --help needs no command. A bad flag before or
  // after it has already failed the parse.
  if (options.help || options.version) return true;
  if (options.verify) {
    // When both are wrong the second message replaces the first. `why` doubles as the result, so
    // it has to be empty when parseOptions is called.
    if (!given.empty()) why = "verify takes no options, only results logs";
    if (options.files.empty()) why = "verify needs a results log";
    return why.empty();
  }
  if (!haveCommand) {
    why = options.watch ? "watch needs a command (" + commandList() + ")" : "no command given";
    return false;
  }
  if (options.json && options.csv) {
    why = "--json and --csv are two forms of the same lines: give one";
    return false;
  }
  if (options.nullSeparated && options.filesFrom.empty()) {
    why = "--null is for --files-from";
    return false;
  }
  // All makes both true. A limit on a result the command does not measure is an error, not a limit
  // that is passed over.
  const bool spacers = options.command != Command::Cross, cross = options.command != Command::Spacers;
  if (options.limits.spacers.set && !spacers) {
    why = "a spacers limit needs the spacers or all command";
    return false;
  }
  if ((options.limits.x.set || options.limits.y.set || options.limits.theta.set) && !cross) {
    why = "an x, y or theta limit needs the cross or all command";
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
    if (given.count("--files-from")) {
      why = "--files-from is for the file commands; watch measures the card's frames";
      return false;
    }
    return true;
  }
  // Asked of `given` and not of the values: "--every 1" leaves options.every at its default but is
  // refused just the same.
  for (const char* watchOnly : {"--frames", "--seconds", "--every", "--results-log"}) {
    if (given.count(watchOnly)) {
      why = std::string(watchOnly) + " is for watch";
      return false;
    }
  }
  // --files-from is enough here; the list is not read yet, so it may still turn out to hold no
  // names.
  if (options.files.empty() && options.filesFrom.empty()) {
    why = "no picture files given";
    return false;
  }
  return true;
}

// Names already in `files` stay in front of the new ones, and those read before a failure stay in
// it too.
bool readFileList(const std::string& path, bool nullSeparated, std::vector<std::string>& files, std::string& why) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      why = "--files-from " + path + ": " + std::strerror(errno);
      return false;
    }
    in = &file;
  }
  std::string name;
  // A last name without its terminator is still returned by getline. "a", an empty line and "b"
  // give two names.
  while (std::getline(*in, name, nullSeparated ? '\0' : '\n'))
    if (!name.empty()) files.push_back(name);
  // A normal end of input sets failbit as well, so only bad() tells a read error from the end.
  if (in->bad()) {
    why = "--files-from " + path + ": cannot be read";
    return false;
  }
  return true;
}

}  // namespace measure
