// A card library for the capture control's contract tests: it records every
// call with its arguments and answers as the test scripts it. Linked in
// place of the real card library.
#ifndef TESTS_RECORDING_CARD_H
#define TESTS_RECORDING_CARD_H

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace recording_card {

struct Script {
  int32_t initResult = 0;
  std::set<std::pair<int, int>> refusedSizes;
  std::set<int32_t> refusedFormats;
  // Returned by ceGetImageFormat instead of the format in force, when set.
  bool overrideFormat = false;
  int32_t reportedFormat = 0;
  // Every grab returns this; 0 writes a frame.
  int32_t grabResult = 0;
  // Fills the frame on a successful grab (default: every byte = grab number).
  std::function<void(uint8_t* bits, size_t size)> fillFrame;
  // A saturation the card keeps whatever is written (-1: keeps what is written).
  int32_t stuckSaturation = -1;
  // Answers of ceGet<Setting> for the nine settings, by name, when set.
  std::vector<std::pair<std::string, int32_t>> reportedSettings;
};

struct State {
  Script script;
  std::vector<std::string> calls;  // "ceSetBCHS -1 -1 -1 50"
  uint16_t width = 640, height = 480;
  int32_t format = 4;
  int32_t bchs[4] = {0, 0, 0, 0};
  int32_t framing[2] = {0, 0};
  int32_t rect[4] = {0, 0, 0, 0};
  std::vector<std::pair<std::string, int32_t>> settings;  // last written ordinals
  int grabs = 0;
  int grabsAfterExit = 0;
  bool open = false;
};

// The card's state; Reset() starts a test afresh with a script.
State& Card();
void Reset(const Script& script = Script());
// Calls whose names start with `prefix`, in order.
std::vector<std::string> CallsStartingWith(const std::string& prefix);
int CountCalls(const std::string& name);

}  // namespace recording_card

#endif
