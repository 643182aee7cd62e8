// A station for plant_database_test, started by it as a child process: the
// real window, clicked in a steady rotation (one save in twelve clicks) until
// the stop file FREEZE_TEST_PLANT_STOP names appears. Its settings
// (FREEZE_STATION, FREEZE_RESULTS_LOG, ...) come from the environment, as
// the station's do. Not a test of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Tfreeze.h"
#include "support/Files.h"
#include "support/StationWindow.h"
#include "support/TestApplication.h"

FREEZE_UNATTENDED_TEST_APPLICATION();

namespace {

namespace fs = std::filesystem;
using namespace test_support;

TEST(PlantStation, ClicksUntilStopped) {
  const char* stop = std::getenv("FREEZE_TEST_PLANT_STOP");
  const char* station = std::getenv("FREEZE_STATION");
  ASSERT_TRUE(stop && station) << "started by plant_database_test only";
  // The test removes a killed station's message-box log by this number.
  WriteFile(fs::path(stop).parent_path() / (std::string(station) + ".pid"), std::to_string(getpid()));
  Tfreeze* form = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenStationWindow(form));
  ASSERT_TRUE(WaitUntilLive(form));
  const std::vector<TButton*> rotation = {form->freeze, form->Button1, form->preview, form->freeze, form->Button1,
                                          form->preview, form->Button1, form->freeze, form->preview, form->freeze,
                                          form->saveIMG, form->preview};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (size_t i = 0; !fs::exists(stop) && std::chrono::steady_clock::now() < deadline; ++i) {
    ClickButton(rotation[i % rotation.size()]);
    QTest::qWait(60);
  }
  delete form;
}

}  // namespace
