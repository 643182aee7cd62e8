// The application object for tests that use controls: one for the whole
// test program, created before the first test and destroyed after the last,
// plus a bounded wait that serves the main thread's messages meanwhile.
#ifndef TESTS_SUPPORT_TESTAPPLICATION_H
#define TESTS_SUPPORT_TESTAPPLICATION_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "vcl/Forms.h"

namespace test_support {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "freeze";
    static char* argv[] = {name, nullptr};
    host_ = std::make_unique<TApplicationHost>(argc, argv);
  }
  void TearDown() override { host_.reset(); }

 private:
  std::unique_ptr<TApplicationHost> host_;
};

// Serves messages until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Application->ProcessMessages();
  }
  return true;
}

// Serves messages for `ms` milliseconds.
inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace test_support

#define FREEZE_TEST_APPLICATION()                                                        \
  static ::testing::Environment* const freeze_test_application_environment =            \
      ::testing::AddGlobalTestEnvironment(new ::test_support::ApplicationEnvironment)

#endif
