// The call trace (CEPCI32_TRACE=FILE): one line per call, appended and
// flushed at once, so a test can read the order of calls a program made even
// while the program still runs or after it crashed.
#ifndef CEPCI32_SRC_CARDTRACE_H
#define CEPCI32_SRC_CARDTRACE_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace cepci32 {

class CardTrace {
 public:
  ~CardTrace();
  bool open(const std::string& path, std::string& why);
  void close();
  bool isOpen() const { return file_ != nullptr; }

  // "name a b -> result o1 o2"
  void call(const char* name, std::initializer_list<int64_t> arguments, int64_t result,
            std::initializer_list<int64_t> outputs = {});

 private:
  FILE* file_ = nullptr;
};

}  // namespace cepci32

#endif
