// The application object for tests that use controls: one for the whole
// test program, created before the first test and destroyed after the last,
// plus a bounded wait that serves the main thread's messages meanwhile.
#ifndef TESTS_SUPPORT_TESTAPPLICATION_H
#define TESTS_SUPPORT_TESTAPPLICATION_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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

// The file this test program's message boxes go to: set as
// FREEZE_MESSAGE_LOG on first use, so every box is logged and answered at
// once (tests that want a real box on screen unset it around the click).
inline const std::string& MessageLogPath() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / ("freeze-test-boxes-" + std::to_string(getpid()) + ".log")).string();
    setenv("FREEZE_MESSAGE_LOG", p.c_str(), 1);
    return p;
  }();
  return path;
}

// The application object with unattended message boxes.
class UnattendedApplicationEnvironment : public ApplicationEnvironment {
 public:
  void SetUp() override {
    MessageLogPath();
    ApplicationEnvironment::SetUp();
  }
  void TearDown() override {
    ApplicationEnvironment::TearDown();
    std::error_code ignored;
    std::filesystem::remove(MessageLogPath(), ignored);
  }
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

#define FREEZE_UNATTENDED_TEST_APPLICATION()                                             \
  static ::testing::Environment* const freeze_test_application_environment =            \
      ::testing::AddGlobalTestEnvironment(new ::test_support::UnattendedApplicationEnvironment)

#define FREEZE_TEST_APPLICATION()                                                        \
  static ::testing::Environment* const freeze_test_application_environment =            \
      ::testing::AddGlobalTestEnvironment(new ::test_support::ApplicationEnvironment)

#endif
