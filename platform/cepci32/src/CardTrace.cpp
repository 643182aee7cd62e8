/*
 * Appends card calls to a text file, one flushed line each; while no file is open, call does
 * nothing, so tracing can stay off without checks by the caller.
 */
#include "CardTrace.h"

#include <cerrno>
#include <cstring>

namespace cepci32 {

CardTrace::~CardTrace() { close(); }

bool CardTrace::open(const std::string& path, std::string& why) {
  // Closing first means a reopen does not leak the old file, and a failed open leaves tracing off.
  close();
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) {
    why = "CEPCI32_TRACE: cannot open \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  return true;
}

void CardTrace::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void CardTrace::call(const char* name, std::initializer_list<int64_t> arguments, int64_t result,
                     std::initializer_list<int64_t> outputs) {
  if (!file_) return;
  std::string line = name;
  for (int64_t a : arguments) line += " " + std::to_string(a);
  line += " -> " + std::to_string(result);
  for (int64_t o : outputs) line += " " + std::to_string(o);
  line += "\n";
  std::fputs(line.c_str(), file_);
  std::fflush(file_);
}

}  // namespace cepci32
