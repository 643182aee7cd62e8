// Base object, text, events, sets and the exception family of the class
// library. Text is UTF-8 throughout.
#ifndef VCL_SYSTEM_H
#define VCL_SYSTEM_H

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

using String = std::string;

class TObject {
 public:
  virtual ~TObject() = default;
};

// A method pointer the class library can call back: the code, and the name
// of the published method it was bound to by the form loader (empty when it
// was assigned in code), so that a form writer can store it again.
template <class... Args>
struct TEvent {
  std::function<void(Args...)> Code;
  String MethodName;

  TEvent() = default;
  template <class F, class = decltype(std::function<void(Args...)>(std::declval<F>()))>
  TEvent(F code, String name = String()) : Code(std::move(code)), MethodName(std::move(name)) {}
  explicit operator bool() const { return static_cast<bool>(Code); }
  void operator()(Args... args) const { Code(args...); }
  void Clear() { Code = nullptr; MethodName.clear(); }
};

using TNotifyEvent = TEvent<TObject*>;

// A set of enumerators, as the class library's set types: at most 64
// members, ordinals 0..63 (an enumeration with negative ordinals is never a
// set element).
template <class E>
class TSet {
 public:
  TSet() = default;
  TSet(std::initializer_list<E> items) {
    for (E e : items) *this << e;
  }
  TSet& operator<<(E e) { bits_ |= bit(e); return *this; }
  TSet& operator>>(E e) { bits_ &= ~bit(e); return *this; }
  bool Contains(E e) const { return (bits_ & bit(e)) != 0; }
  bool Empty() const { return bits_ == 0; }
  uint64_t Bits() const { return bits_; }
  static TSet FromBits(uint64_t bits) { TSet s; s.bits_ = bits; return s; }
  friend bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }
  friend bool operator!=(TSet a, TSet b) { return a.bits_ != b.bits_; }

 private:
  static uint64_t bit(E e) { return uint64_t(1) << static_cast<unsigned>(e); }
  uint64_t bits_ = 0;
};

// The base of every exception the class library and the program raise: a
// fixed message, shown by the error box with one "." appended.
class Exception : public std::exception {
 public:
  explicit Exception(String message) : message_(std::move(message)) {}
  const String& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  String message_;
};

class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};
// "Out of system resources": the display cannot supply a bitmap.
class EOutOfResources : public EOutOfMemory {
 public:
  EOutOfResources() : EOutOfMemory("Out of system resources") {}
  using EOutOfMemory::EOutOfMemory;
};
class EStreamError : public Exception {
 public:
  using Exception::Exception;
  EStreamError(String message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
  // The system's error number behind the failure (errno), 0 when it has none
  // (an unmapped drive, say). The message stays fixed; this says why.
  int ErrorCode = 0;
};
// "Cannot create file %s", with the path exactly as the caller passed it.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// "Stream write error"
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
  explicit EWriteError(int errorCode) : EStreamError("Stream write error", errorCode) {}
  using EStreamError::EStreamError;
};
class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// "Error reading %s.%s: %s" while a stored form description is applied.
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EThread : public Exception {
 public:
  using Exception::Exception;
};

#endif
