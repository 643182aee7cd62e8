/*
 * Turns a record into CSV text by walking its nested objects down to their leaves. Header and row
 * come from the same walk, one taking each leaf's path and the other its value, so columns line up
 * only between records with the same keys in the same order.
 */
#include "Csv.h"

#include "vcl/Utf8Text.h"

namespace measure {
namespace {

// Leaves of `value` in order, each with its dotted path.
template <class Visit>
void eachLeaf(const JsonRecord& value, const std::string& path, Visit&& visit) {
  // An array counts as a leaf and fills one cell; an empty object visits nothing and so gets no
  // column.
  if (!value.is_object()) {
    visit(path, value);
    return;
  }
  for (const auto& [key, member] : value.items()) eachLeaf(member, path.empty() ? key : path + "." + key, visit);
}

std::string wellFormed(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD, as the JSON line's \ufffd
      // Stepping a single byte gives each bad byte its own mark and picks up valid text right
      // after it.
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  // For example, a"b,c becomes "a""b,c".
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string cellText(const JsonRecord& value) {
  switch (value.type()) {
    case JsonRecord::value_t::null: return "";
    case JsonRecord::value_t::string: return wellFormed(value.get_ref<const std::string&>());
    case JsonRecord::value_t::array: {
      std::string joined;
      for (const JsonRecord& element : value) joined += (joined.empty() ? "" : "; ") + cellText(element);
      return joined;
    }
    default: return JsonLineText(value);
  }
}

std::string line(const JsonRecord& record, bool header) {
  std::string text;
  // A flag, since `text` stays empty after an empty first cell: null then 5 must give ",5".
  bool first = true;
  eachLeaf(record, "", [&](const std::string& path, const JsonRecord& value) {
    if (!first) text += ',';
    first = false;
    text += field(header ? path : cellText(value));
  });
  return text + "\r\n";
}

}  // namespace

std::string csvHeader(const JsonRecord& record) { return line(record, true); }

std::string csvRow(const JsonRecord& record) { return line(record, false); }

}  // namespace measure
