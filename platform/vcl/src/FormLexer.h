// The tokens of a stored form description: identifiers (dotted for
// sub-object properties such as Font.Name), integers (decimal, or
// hexadecimal after '$', optionally negative), strings (quoted pieces and
// #nnn code points, joined where they touch) and single-character symbols.
#ifndef VCL_SRC_FORMLEXER_H
#define VCL_SRC_FORMLEXER_H

#include <cstdint>
#include <limits>
#include <string>

#include "FormText.h"
#include "vcl/System.h"

namespace vcl_detail {

// Cuts a form description into tokens, one per call of Next, so that a parser can hold a single
// token of lookahead. Next skips blanks, picks the token's kind from its first one or two
// characters and hands over to the matching Read method, which leaves the position just past what
// it took. The position and the line count are shared by all these steps and move only forward.
// Bad input ends in Fail, which throws, so no partial token is returned.
enum class FormToken { End, Ident, Integer, String, Symbol };

struct FormTok {
  FormToken kind = FormToken::End;
  std::string text;      // Ident: the name; String: the UTF-8 value
  long long number = 0;  // Integer
  char symbol = 0;       // Symbol
  int line = 1;
};

class FormLexer {
 public:
  // Keeps a reference, not a copy: the text must outlive the lexer.
  explicit FormLexer(const std::string& text) : text_(text) {}

  // Raises EReadError "Line N: <what>".
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw EReadError("Line " + std::to_string(line) + ": " + what);
  }

  // At the end of the text the position stays put, so further calls return End again. A '-' counts
  // as a sign only directly before a digit or '$'; "- 5" is an invalid character.
  FormTok Next() {
    SkipBlanks();
    FormTok tok;
    tok.line = line_;
    if (pos_ >= text_.size()) return tok;
    const char c = text_[pos_];
    if (IsIdentStart(c)) {
      tok.kind = FormToken::Ident;
      tok.text = ReadIdent();
    } else if (IsDigit(c) || c == '$' || (c == '-' && pos_ + 1 < text_.size() &&
                                          (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '$'))) {
      tok.kind = FormToken::Integer;
      tok.number = ReadInteger();
    } else if (c == '\'' || c == '#') {
      tok.kind = FormToken::String;
      tok.text = ReadString();
    } else if (std::string("=:[],+()").find(c) != std::string::npos) {
      tok.kind = FormToken::Symbol;
      tok.symbol = c;
      ++pos_;
    } else {
      Fail(line_, std::string("Invalid character '") + c + "'");
    }
    return tok;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
  static int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++pos_;
    }
  }

  // A dot is taken only when a name can start after it: "Font.Name" is one token, while in "Font."
  // the dot stays behind and fails as an invalid character on the next call.
  std::string ReadIdent() {
    const std::size_t start = pos_;
    for (;;) {
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsIdentStart(text_[pos_ + 1])) {
        ++pos_;
        continue;
      }
      return text_.substr(start, pos_ - start);
    }
  }

  // Digits in `base` at the position; at least one.
  unsigned long long ReadDigits(int base) {
    unsigned long long value = 0;
    std::size_t count = 0;
    while (pos_ < text_.size()) {
      const int d = base == 16 ? HexValue(text_[pos_]) : (IsDigit(text_[pos_]) ? text_[pos_] - '0' : -1);
      if (d < 0) break;
      // Tests value * base + d against the maximum without computing it, as the product itself
      // could wrap around. In decimal, 1844674407370955161 may still take the digit 5, but not 6.
      if (value > (std::numeric_limits<unsigned long long>::max() - static_cast<unsigned>(d)) / base) {
        Fail(line_, "Number too large");
      }
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
      ++pos_;
      ++count;
    }
    if (count == 0) Fail(line_, "Number expected");
    // Without this, "12px" would pass as the number 12 followed by a name.
    if (pos_ < text_.size() && IsIdentChar(text_[pos_])) Fail(line_, "Invalid number");
    return value;
  }

  long long ReadInteger() {
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    const bool hex = text_[pos_] == '$';
    if (hex) ++pos_;
    const unsigned long long magnitude = ReadDigits(hex ? 16 : 10);
    const unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // The negative range reaches one further than the positive: -$8000000000000000 is accepted,
    // the same digits without the sign are not.
    if (magnitude > limit + (negative ? 1 : 0)) Fail(line_, "Number too large");
    // The magnitude 2^63 does not fit a long long, so it cannot be converted and then negated; the
    // minimum is returned directly.
    if (negative) return magnitude == limit + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
  }

  std::string ReadString() {
    std::string value;
    // Each pass takes one quoted piece or one code point. A blank ends the token, so 'A'#10'B' is
    // one string but 'A' 'B' is two.
    while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
      if (text_[pos_] == '#') {
        ++pos_;
        const bool hex = pos_ < text_.size() && text_[pos_] == '$';
        if (hex) ++pos_;
        const unsigned long long cp = ReadDigits(hex ? 16 : 10);
        if (cp > 0x10FFFF) Fail(line_, "Invalid character code");
        AppendUtf8(value, static_cast<uint32_t>(cp));
        continue;
      }
      ++pos_;  // opening quote
      for (;;) {
        // A quoted piece may not cross a line end, which also keeps line_ right, as only
        // SkipBlanks counts lines.
        if (pos_ >= text_.size() || text_[pos_] == '\n') Fail(line_, "Unterminated string");
        if (text_[pos_] == '\'') {
          // Two quotes inside a piece stand for one: 'it''s' gives it's, and '''' gives a single
          // quote.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            value += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        value += text_[pos_++];
      }
    }
    return value;
  }

  const std::string& text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace vcl_detail

#endif
