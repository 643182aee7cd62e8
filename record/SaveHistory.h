// The picture history: every saved picture kept under a name of its own,
// DIR/bu-YYYYMMDD-HHMMSS-mmm.bmp, beside the one bu.bmp that each save
// replaces.
#ifndef RECORD_SAVEHISTORY_H
#define RECORD_SAVEHISTORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// DIR/bu-STAMP.bmp, or DIR/bu-STAMP-N.bmp for the Nth clash (".png" for a
// PNG history).
std::string HistoryPath(const std::string& dir, const std::string& stamp, int clash = 0,
                        const std::string& extension = ".bmp");

// Writes `bytes` as a new file in `dir` named after `stamp`, written beside
// and named only once whole; never over an existing file: on a clash the
// name gets -1, -2, ... before ".bmp". A missing `dir` is made, with the
// folders above it, but never inside a folder marked read-only, nor is a
// `dir` marked read-only written (even by root). Returns the path written,
// or an empty string with the reason in `why`.
std::string KeepInHistory(const std::string& dir, const std::string& stamp, const std::vector<uint8_t>& bytes,
                          std::string& why);
// The same for `size` bytes of a file named with `extension` (".png").
std::string KeepInHistory(const std::string& dir, const std::string& stamp, const void* data, size_t size,
                          std::string& why, const std::string& extension);

#endif
