#include "JsonLine.h"

#include <charconv>

#include "vcl/Utf8Text.h"

namespace {

// Well-formed text, escaped by the library, without its quotes.
void AppendEscaped(std::string& out, const std::string& text) {
  const std::string quoted = JsonRecord(text).dump();
  out.append(quoted, 1, quoted.size() - 2);
}

// The library would replace a bad sequence as a whole and write U+FFFD
// unescaped; each bad byte becomes its own \ufffd instead.
void AppendString(std::string& out, const std::string& s) {
  out += '"';
  size_t wellFormedFrom = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t length = Utf8SequenceLength(s, i);
    if (length > 0) {
      i += length;
      continue;
    }
    AppendEscaped(out, s.substr(wellFormedFrom, i - wellFormedFrom));
    out += "\\ufffd";
    wellFormedFrom = ++i;
  }
  AppendEscaped(out, s.substr(wellFormedFrom));
  out += '"';
}

// The library writes the shortest text that reads back as the double, and
// "0.0" for zero; the lines have always carried "%.17g". std::to_chars is
// that format in the C locale, under any locale the process runs in.
void AppendDouble(std::string& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  out.append(text, result.ptr);
}

void Append(std::string& out, const JsonRecord& value) {
  switch (value.type()) {
    case JsonRecord::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        AppendString(out, key);
        out += ':';
        Append(out, member);
      }
      out += '}';
      break;
    }
    case JsonRecord::value_t::array: {
      out += '[';
      bool first = true;
      for (const JsonRecord& element : value) {
        if (!first) out += ',';
        first = false;
        Append(out, element);
      }
      out += ']';
      break;
    }
    case JsonRecord::value_t::string:
      AppendString(out, value.get_ref<const std::string&>());
      break;
    case JsonRecord::value_t::number_float:
      AppendDouble(out, value.get<double>());
      break;
    default:  // null, booleans, integers: the library's text is the usual one
      out += value.dump();
  }
}

}  // namespace

std::string JsonLineText(const JsonRecord& value) {
  std::string out;
  Append(out, value);
  return out;
}
