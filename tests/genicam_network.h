// The camera tests' first test environment: the test program moves into a
// network namespace of its own (genicam_emulator.h) before anything else
// runs, so the threads it starts, the programs and the emulators it runs
// are all in it.
#ifndef FREEZE_TESTS_GENICAM_NETWORK_H
#define FREEZE_TESTS_GENICAM_NETWORK_H

#include <gtest/gtest.h>

#include <string>

#include "genicam_emulator.h"

namespace genicamtest {

class PrivateNetwork : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(enterPrivateNetwork(why)) << why;
  }
};

}  // namespace genicamtest

// Registers PrivateNetwork; put it before any other test environment.
#define FREEZE_GENICAM_PRIVATE_NETWORK()                                    \
  static ::testing::Environment* const freeze_genicam_network_environment = \
      ::testing::AddGlobalTestEnvironment(new ::genicamtest::PrivateNetwork)

#endif
