// Shared fixture pieces for the card tests: a card session opened with a
// chosen environment, stderr capture, and frame helpers.
#ifndef FREEZE_TESTS_CARD_SUPPORT_H
#define FREEZE_TESTS_CARD_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "CEPCI32.h"

namespace cardtest {

// Sets exactly the CEPCI32_* variables given (pacing off unless given),
// clears the others, and restores nothing: every test states what it needs.
inline void setCardEnvironment(std::map<std::string, std::string> vars) {
  for (const char* name : {"CEPCI32_SOURCE", "CEPCI32_SEED", "CEPCI32_PACING", "CEPCI32_FAIL",
                           "CEPCI32_TRACE"})
    unsetenv(name);
  if (!vars.count("CEPCI32_PACING")) vars["CEPCI32_PACING"] = "off";
  for (const auto& v : vars) setenv(v.first.c_str(), v.second.c_str(), 1);
}

// An open card for the length of a scope.
class CardSession {
 public:
  using Variable = std::pair<std::string, std::string>;
  explicit CardSession(std::initializer_list<Variable> vars = {}) {
    setCardEnvironment(std::map<std::string, std::string>(vars.begin(), vars.end()));
    initResult_ = ceInit();
  }
  ~CardSession() { ceExit(); }
  CardSession(const CardSession&) = delete;
  CardSession& operator=(const CardSession&) = delete;
  int32_t initResult() const { return initResult_; }

 private:
  int32_t initResult_;
};

// Runs `f` with standard error going to a file and returns what it wrote.
inline std::string captureStderr(const std::function<void()>& f) {
  std::fflush(stderr);
  char path[] = "/tmp/card_stderr_XXXXXX";
  const int fd = mkstemp(path);
  const int saved = dup(2);
  dup2(fd, 2);
  f();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path);
  return text.str();
}

inline std::string temporaryPath(const std::string& name) {
  return "/tmp/card_test_" + std::to_string(getpid()) + "_" + name;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A grab into a fresh buffer of the size in force.
inline std::vector<uint8_t> grabFrame(int32_t* result = nullptr) {
  uint16_t w = 0, h = 0;
  ceGetCaptureSize(&w, &h);
  const int32_t format = ceGetImageFormat();
  const size_t bpp = format == 2 ? 2 : format == 9 ? 4 : 3;
  std::vector<uint8_t> frame(size_t(w) * h * bpp, 0xA5);
  const int32_t r = ceGrabImage(frame.data());
  if (result) *result = r;
  return frame;
}

// The video settings the inspection station writes after opening the card.
inline void applyStationSettings() {
  ceSetVideoStandard(1);
  ceSetVideoSource(0);
  ceSetVideoFraming(4, 2);
  ceSetBCHS(50, 50, 50, 1);
  ceSetImageFlip(1);
}

// Builds a BMP file: 24 bits, rows given top row first as blue-green-red.
inline std::vector<uint8_t> makeBmp(int width, int height, const std::vector<uint8_t>& bgrTopDown,
                                    bool topDown = false) {
  const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t pixelBytes = stride * uint32_t(height);
  std::vector<uint8_t> file(54 + pixelBytes, 0);
  auto put16 = [&](size_t at, uint32_t v) { file[at] = uint8_t(v); file[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xffff); put16(at + 2, v >> 16); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, topDown ? uint32_t(-height) : uint32_t(height));
  put16(26, 1);
  put16(28, 24);
  put32(34, pixelBytes);
  for (int y = 0; y < height; ++y) {
    const int fileRow = topDown ? y : height - 1 - y;
    std::copy_n(&bgrTopDown[size_t(y) * width * 3], size_t(width) * 3, &file[54 + size_t(fileRow) * stride]);
  }
  return file;
}

// Reverses the row order of a packed frame.
inline std::vector<uint8_t> flipRows(const std::vector<uint8_t>& frame, size_t rowBytes) {
  std::vector<uint8_t> flipped(frame.size());
  const size_t rows = frame.size() / rowBytes;
  for (size_t y = 0; y < rows; ++y)
    std::copy_n(&frame[y * rowBytes], rowBytes, &flipped[(rows - 1 - y) * rowBytes]);
  return flipped;
}

inline uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace cardtest

#endif
