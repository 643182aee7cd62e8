/*
 * Stands in for the card behind the C calls of CEPCI32.h, holding everything in one process-wide
 * State. Most calls first append a text line to the call list, then consult the script for a
 * refusal or a fixed answer, and only then touch the stored values. A test calls Reset with its
 * script, runs the code under test, and reads the outcome from Card() or the two call queries.
 * Nothing here locks, so calls must not overlap between threads.
 */
#include "RecordingCard.h"

#include <cstring>
#include <mutex>

#include "CEPCI32.h"

namespace recording_card {

State& Card() {
  static State state;
  return state;
}

// Clears the call list, counters and stored values too, so a script set directly on Card()
// beforehand is lost.
void Reset(const Script& script) {
  Card() = State();
  Card().script = script;
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : Card().calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

// The name must be the whole first word: "ceSetBCHS" counts "ceSetBCHS -1 -1 -1 50", but "ceSet"
// does not.
int CountCalls(const std::string& name) {
  int n = 0;
  for (const auto& c : Card().calls)
    if (c == name || c.compare(0, name.size() + 1, name + " ") == 0) ++n;
  return n;
}

namespace {

void Record(const std::string& name, std::initializer_list<long long> args = {}) {
  std::string line = name;
  for (long long a : args) line += " " + std::to_string(a);
  Card().calls.push_back(line);
}

int32_t GetSetting(const char* name) {
  Record(std::string("ceGet") + name);
  // A scripted answer wins even over a value written later.
  for (const auto& [n, v] : Card().script.reportedSettings)
    if (n == name) return v;
  // Writes are appended, not replaced, so the search runs from the newest back; a setting never
  // written reads 0.
  for (auto it = Card().settings.rbegin(); it != Card().settings.rend(); ++it)
    if (it->first == name) return it->second;
  return 0;
}

int32_t SetSetting(const char* name, int32_t value) {
  Record(std::string("ceSet") + name, {value});
  Card().settings.emplace_back(name, value);
  return 0;
}

// -1 means "leave this one as it is": ceSetBCHS(-1, -1, -1, 50) changes only the last value.
void Keep(int32_t* slot, int32_t value) {
  if (value != -1) *slot = value;
}

}  // namespace
}  // namespace recording_card

using namespace recording_card;

extern "C" {

int32_t ceInit(void) {
  Record("ceInit");
  // A scripted failure leaves the card closed, so later grabs are refused.
  Card().open = Card().script.initResult == 0;
  return Card().script.initResult;
}

int32_t ceExit(void) {
  Record("ceExit");
  Card().open = false;
  return 0;
}

int32_t ceGrabImage(uint8_t* bits) {
  // Grabs run often; keep only a count, not a line each.
  if (!Card().open) {
    // Also counts grabs made before a successful ceInit.
    ++Card().grabsAfterExit;
    return 1;
  }
  if (Card().script.grabResult != 0) return Card().script.grabResult;
  ++Card().grabs;
  // Bytes per pixel set how much of the caller's buffer is written: 640 x 480 in the initial
  // format 4 takes 3 each, 921600 bytes.
  const int bpp = Card().format == 2 ? 2 : Card().format == 9 ? 4 : 3;
  const size_t size = size_t(Card().width) * Card().height * bpp;
  if (Card().script.fillFrame)
    Card().script.fillFrame(bits, size);
  else
    std::memset(bits, Card().grabs & 0xFF, size);
  return 0;
}

int32_t ceGetCaptureSize(uint16_t* width, uint16_t* height) {
  *width = Card().width;
  *height = Card().height;
  return 0;
}

int32_t ceSetCaptureSize(uint16_t width, uint16_t height) {
  Record("ceSetCaptureSize", {width, height});
  // A refused size is still in the call list, but the old size stays in force.
  if (Card().script.refusedSizes.count({width, height})) return 1;
  Card().width = width;
  Card().height = height;
  return 0;
}

int32_t ceGetImageFormat(void) {
  Record("ceGetImageFormat");
  return Card().script.overrideFormat ? Card().script.reportedFormat : Card().format;
}

int32_t ceSetImageFormat(int32_t code) {
  Record("ceSetImageFormat", {code});
  if (Card().script.refusedFormats.count(code)) return 1;
  Card().format = code;
  return 0;
}

int32_t ceGetBCHS(int32_t* b, int32_t* c, int32_t* h, int32_t* s) {
  Record("ceGetBCHS");
  *b = Card().bchs[0];
  *c = Card().bchs[1];
  *h = Card().bchs[2];
  *s = Card().script.stuckSaturation >= 0 ? Card().script.stuckSaturation : Card().bchs[3];
  return 0;
}

int32_t ceSetBCHS(int32_t b, int32_t c, int32_t h, int32_t s) {
  Record("ceSetBCHS", {b, c, h, s});
  Keep(&Card().bchs[0], b);
  Keep(&Card().bchs[1], c);
  Keep(&Card().bchs[2], h);
  Keep(&Card().bchs[3], s);
  return 0;
}

int32_t ceGetVideoFraming(int32_t* h, int32_t* v) {
  Record("ceGetVideoFraming");
  *h = Card().framing[0];
  *v = Card().framing[1];
  return 0;
}

int32_t ceSetVideoFraming(int32_t h, int32_t v) {
  Record("ceSetVideoFraming", {h, v});
  Keep(&Card().framing[0], h);
  Keep(&Card().framing[1], v);
  return 0;
}

int32_t ceGetVideoRect(CeRect* r) {
  Record("ceGetVideoRect");
  r->left = Card().rect[0];
  r->top = Card().rect[1];
  r->right = Card().rect[2];
  r->bottom = Card().rect[3];
  return 0;
}

int32_t ceSetVideoRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  Record("ceSetVideoRect", {l, t, r, b});
  // Unlike the framing, -1 is stored here like any other value.
  Card().rect[0] = l;
  Card().rect[1] = t;
  Card().rect[2] = r;
  Card().rect[3] = b;
  return 0;
}

// The script names a setting without its prefix: "Field" answers ceGetField.
#define RECORDING_SETTING(Name)                                   \
  int32_t ceGet##Name(void) { return GetSetting(#Name); }         \
  int32_t ceSet##Name(int32_t v) { return SetSetting(#Name, v); }

RECORDING_SETTING(AcqInterlace)
RECORDING_SETTING(AdaptSourceSize)
RECORDING_SETTING(CaptureMode)
RECORDING_SETTING(ErrorDiffusion)
RECORDING_SETTING(Field)
RECORDING_SETTING(HorizontalFilter)
RECORDING_SETTING(ImageFlip)
RECORDING_SETTING(VideoSource)
RECORDING_SETTING(VideoStandard)

}  // extern "C"
