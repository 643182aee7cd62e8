#include "Options.h"

#include <cstring>

namespace measure {

const char kUsage[] =
    "Usage: freeze-measure [--json] [--marked DIR] COMMAND FILE...\n"
    "       freeze-measure --help\n"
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
    "\n"
    "Options:\n"
    "  --json        print one JSON object a file instead\n"
    "  --marked DIR  also write each measured frame with its marks as\n"
    "                DIR/<input name without extension>.bmp (never over an input)\n"
    "  --help        show this text\n"
    "  --            end of options\n"
    "\n"
    "Exit status: 0 all files measured, 1 some file could not be measured or\n"
    "its marked picture not written (each named on standard error), 2 usage error.\n";

bool parseOptions(int argc, char** argv, Options& options, std::string& why) {
  options = Options();
  bool haveCommand = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "--help" || arg == "-h") {
        options.help = true;
      } else if (arg == "--json") {
        options.json = true;
      } else if (arg == "--marked") {
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
          why = "--marked needs a directory";
          return false;
        }
        options.markedDir = argv[++i];
      } else if (arg.rfind("--marked=", 0) == 0 && arg.size() > std::strlen("--marked=")) {
        options.markedDir = arg.substr(std::strlen("--marked="));
      } else {
        why = "unknown option " + arg;
        return false;
      }
      continue;
    }
    if (!haveCommand) {
      if (arg == "spacers") {
        options.command = Command::Spacers;
      } else if (arg == "cross") {
        options.command = Command::Cross;
      } else if (arg == "all") {
        options.command = Command::All;
      } else {
        why = "unknown command " + arg + " (spacers, cross or all)";
        return false;
      }
      haveCommand = true;
      continue;
    }
    options.files.push_back(arg);
  }
  if (options.help) return true;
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
