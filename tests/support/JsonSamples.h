// The JSON lines the tests see, kept for the schema check: a test that runs
// a program writing JSON lines hands them here, and when the test command
// names a folder (FREEZE_JSON_SAMPLES) they are appended to FOLDER/KIND.jsonl,
// which the last test of the run validates against the installed schemas.
#ifndef TESTS_SUPPORT_JSONSAMPLES_H
#define TESTS_SUPPORT_JSONSAMPLES_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_support {

// Each line of `text` that begins with '{' is appended, with one write a
// line, so tests running at once never interleave their lines.
inline void KeepJsonLines(const std::string& kind, const std::string& text) {
  const char* dir = std::getenv("FREEZE_JSON_SAMPLES");
  if (!dir || !*dir) return;
  const std::string path = std::string(dir) + "/" + kind + ".jsonl";
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text[at] == '{') {
      const std::string line = text.substr(at, end - at) + "\n";
      if (write(fd, line.data(), line.size()) < 0) break;
    }
    at = end + 1;
  }
  close(fd);
}

}  // namespace test_support

#endif
