// The --report page in a real browser: headless chromium loads the report of
// a batch, and the page it renders holds what the tool promises (every
// picture's row, or past the limit the outliers' rows and a note), shows its
// outliers in red, logs no error and asks the network for nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FramePixels.h"
#include "cepci32/PictureFile.h"
#include "cepci32/Scene.h"
#include "support/Files.h"
#include "support/Program.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"
#include "vcl/BmpFile.h"

namespace {

using test_support::WriteFile;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test_support::ProgramRun;
using test_support::RunProgram;
using test_support::TempDir;

const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";
const std::string kChromium = "/usr/bin/chromium";
constexpr int kBrowserTimeoutMs = 90000;

void writeScene(const fs::path& path, uint32_t seed, uint64_t number) {
  WriteFile(path, test_support::ScenePicture(seed, number));
}

// A panel with no cross and no spacers: its count and position lie far from
// the scene's, so it is an outlier of every plot.
void writeBlank(const fs::path& path) {
  Bytes file = NewBmpFile24(kFrameWidth, kFrameHeight);
  std::fill(file.begin() + kBmpHeaderSize, file.end(), uint8_t(135));
  WriteFile(path, file);
}

// An upright stroke far left of the scene's cross: a cross found at X 340,
// Y 350, far outside the bulk of the scene's positions.
void writeFarCross(const fs::path& path) {
  Bytes file = NewBmpFile24(kFrameWidth, kFrameHeight);
  FramePixels pixels(file.data() + kBmpHeaderSize, file.size() - kBmpHeaderSize);
  for (int y = 280; y <= 420; ++y)
    for (int x = 335; x <= 345; ++x) pixels.WritePixel(x, y, TCeyesColor(0xffffffu));
  WriteFile(path, file);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct Browser {
  ProgramRun run;
  nlohmann::json netLog;
};

// One headless chromium, on a profile of its own, every network request sent
// to a closed port, its console on standard error and its network log kept.
Browser load(const TempDir& dir, const fs::path& page, const std::string& what, const std::string& name) {
  const fs::path profile = dir.path() / ("profile-" + name), log = dir.path() / ("net-" + name + ".json");
  fs::create_directories(profile);
  std::vector<std::string> args{"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                                "--disable-component-update", "--disable-sync",
                                // A container's /dev/shm may be too small for it.
                                "--disable-dev-shm-usage", "--user-data-dir=" + profile.string(),
                                "--proxy-server=127.0.0.1:9", "--log-net-log=" + log.string(),
                                "--enable-logging=stderr", "--v=0", "--timeout=30000", "--window-size=1000,1400",
                                what, "file://" + page.string()};
  // Chromium's sandbox refuses to start as root (CI runs as root).
  if (geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  Browser b;
  b.run = RunProgram(kChromium, args, {{"HOME", profile.string()}}, kBrowserTimeoutMs);
  std::ifstream in(log);
  b.netLog = nlohmann::json::parse(in, nullptr, false);
  return b;
}

// URLs the page asked for: requests with an origin behind them. Chromium's
// own background requests have none ("not an origin").
std::vector<std::string> pageRequests(const nlohmann::json& netLog) {
  std::vector<std::string> urls;
  const auto& types = netLog["constants"]["logEventTypes"];
  if (!types.contains("URL_REQUEST_START_JOB")) return {"(no network log)"};
  const int startJob = types["URL_REQUEST_START_JOB"];
  for (const auto& event : netLog["events"]) {
    if (event.value("type", -1) != startJob || !event.contains("params") || !event["params"].contains("url"))
      continue;
    const auto& params = event["params"];
    if (params.value("initiator", "") != "not an origin") urls.push_back(params.value("url", "?"));
  }
  return urls;
}

std::string consoleLines(const std::string& err) {
  std::string lines;
  size_t at = 0;
  while ((at = err.find(":CONSOLE", at)) != std::string::npos) {
    const size_t end = err.find('\n', at);
    lines += err.substr(at, end - at) + "\n";
    at = end;
  }
  return lines;
}

class FreezeMeasureReportBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kChromium)) << "chromium is not installed (tools/freeze-dev installs it)";
  }
};

TEST_F(FreezeMeasureReportBrowser, TheNetworkLogSeesARequestOfAPage) {
  // Without this the check below could pass by seeing nothing at all.
  TempDir dir;
  const fs::path page = dir.path() / "asks.html";
  std::ofstream(page) << "<!DOCTYPE html><p>x</p><img src=\"http://example.invalid/x.png\">";
  const Browser b = load(dir, page, "--dump-dom", "control");
  ASSERT_TRUE(b.run.exited) << b.run.err;
  const std::vector<std::string> asked = pageRequests(b.netLog);
  EXPECT_NE(std::find(asked.begin(), asked.end(), "http://example.invalid/x.png"), asked.end());
}

TEST_F(FreezeMeasureReportBrowser, TheConsoleCheckSeesALineThePageLogs) {
  // Without this the "no console line" checks below could pass by reading
  // nothing at all.
  TempDir dir;
  const fs::path page = dir.path() / "logs.html";
  std::ofstream(page) << "<!DOCTYPE html><p>x</p><script>console.error('seen by the check')</script>";
  const Browser b = load(dir, page, "--dump-dom", "console");
  ASSERT_TRUE(b.run.exited) << b.run.err;
  EXPECT_NE(consoleLines(b.run.err).find("seen by the check"), std::string::npos) << b.run.err;
}

TEST_F(FreezeMeasureReportBrowser, ABatchShowsEveryRowOrPastTheLimitItsOutliers) {
  TempDir dir;
  std::vector<std::string> scenes;
  for (int i = 0; i < 6; ++i) {
    const fs::path p = dir.path() / ("scene" + std::to_string(i) + ".bmp");
    writeScene(p, 5, uint64_t(i * 40));
    scenes.push_back(p.string());
  }
  const fs::path blank = dir.path() / "blank.bmp", bad = dir.path() / "bad.bmp";
  writeBlank(blank);
  WriteFile(bad, Bytes{'n', 'o'});

  struct Case {
    const char* name;
    size_t pictures;                 // scenes, cycled
    std::vector<size_t> blankAfter;  // positions of the outliers among them
    int rows;                        // picture rows on the page, the bad file's included
    bool note;
  };
  const Case cases[] = {
      {"small", 12, {4}, 12 + 1 + 1, false},
      {"large", 340, {10, 200, 320}, 3 + 1, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"-j", "4", "--report", (dir.path() / (std::string(c.name) + ".html")).string(), "all"};
    for (size_t i = 0; i < c.pictures; ++i) {
      args.push_back(scenes[i % scenes.size()]);
      if (std::count(c.blankAfter.begin(), c.blankAfter.end(), i)) args.push_back(blank.string());
      if (i == 2) args.push_back(bad.string());
    }
    const ProgramRun tool = RunProgram(kTool, args);
    ASSERT_EQ(tool.exitStatus, 1) << tool.err;  // the bad file
    const fs::path page = dir.path() / (std::string(c.name) + ".html");
    const std::string html = test_support::ReadFileText(page);
    EXPECT_EQ(html.find("http:"), std::string::npos) << c.name << ": the page names a network address";
    EXPECT_EQ(html.find("https:"), std::string::npos) << c.name << ": the page names a network address";
    EXPECT_EQ(count(html, "src=\""), count(html, "src=\"data:")) << c.name << ": something to fetch";

    const Browser b = load(dir, page, "--dump-dom", c.name);
    ASSERT_TRUE(b.run.exited) << c.name << ": chromium did not finish\n" << b.run.err;
    EXPECT_EQ(b.run.exitStatus, 0) << b.run.err;
    const std::string& dom = b.run.out;
    EXPECT_EQ(count(dom, "<tr class=\"picture"), c.rows) << c.name;
    EXPECT_EQ(count(dom, "<tr class=\"picture outlier\""), int(c.blankAfter.size())) << c.name;
    EXPECT_EQ(count(dom, "<tr class=\"picture failed\""), 1) << c.name;
    EXPECT_EQ(count(dom, "<img "), c.rows - 1) << c.name;
    EXPECT_EQ(dom.find("id=\"rows-note\"") != std::string::npos, c.note) << c.name;
    EXPECT_EQ(count(dom, "<svg id=\"plot-"), 4) << c.name;
    // Each blank panel: a red bar at count 0; its cross, not found, is a gap.
    EXPECT_EQ(count(dom, "<rect class=\"bar off\""), 1) << c.name;
    EXPECT_EQ(consoleLines(b.run.err), "") << c.name << ": the page logged errors";
    EXPECT_EQ(pageRequests(b.netLog), std::vector<std::string>{}) << c.name;
  }

  // Drawn, not only parsed: the screenshot holds the red of the outliers.
  const fs::path shot = dir.path() / "small.png";
  const Browser b = load(dir, dir.path() / "small.html", "--screenshot=" + shot.string(), "shot");
  ASSERT_TRUE(b.run.exited) << b.run.err;
  cepci32::Picture picture;
  std::string why;
  ASSERT_TRUE(cepci32::loadPictureFile(shot.string(), picture, why)) << why;
  EXPECT_EQ(picture.width, 1000);
  EXPECT_EQ(picture.height, 1400);
  size_t red = 0;
  std::map<uint32_t, int> colours;
  for (size_t i = 0; i + 2 < picture.bgr.size(); i += 3) {
    const uint8_t bl = picture.bgr[i], g = picture.bgr[i + 1], r = picture.bgr[i + 2];
    if (r > 180 && g < 40 && bl < 40) ++red;
    if (colours.size() < 100) colours[uint32_t(bl) | uint32_t(g) << 8 | uint32_t(r) << 16] = 1;
  }
  EXPECT_GT(red, 20u) << "no outlier drawn in red";
  EXPECT_GE(colours.size(), 50u) << "the page looks blank";
}

// The element of `dom` from `<svg id="ID"` to its end.
std::string svgElement(const std::string& dom, const std::string& id) {
  const size_t from = dom.find("<svg id=\"" + id + "\"");
  if (from == std::string::npos) return "";
  return dom.substr(from, dom.find("</svg>", from) - from);
}

// The value axis's tick labels (anchored at their end, left of the axis).
std::vector<double> valueTicks(const std::string& svg) {
  std::vector<double> ticks;
  const std::regex tick("<text x=\"58\" y=\"[0-9]+\" text-anchor=\"end\">(-?[0-9.]+)</text>");
  for (auto m = std::sregex_iterator(svg.begin(), svg.end(), tick); m != std::sregex_iterator(); ++m)
    ticks.push_back(std::stod((*m)[1].str()));
  return ticks;
}

TEST_F(FreezeMeasureReportBrowser, PlotsShowTheBulkTheFarOutlierAtTheEdgeGapsAndTheirBand) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) {
    const fs::path p = dir.path() / ("scene" + std::to_string(i) + ".bmp");
    if (i == 4) {
      writeBlank(dir.path() / "blank.bmp");  // no cross found: a gap in X and Y
      files.push_back((dir.path() / "blank.bmp").string());
    }
    if (i == 7) {
      writeFarCross(dir.path() / "far.bmp");
      files.push_back((dir.path() / "far.bmp").string());
    }
    writeScene(p, 5, uint64_t(i * 40));
    files.push_back(p.string());
  }
  // The scene's own positions, from the tool's JSON lines.
  std::vector<std::string> jsonArgs{"--json", "cross"};
  jsonArgs.insert(jsonArgs.end(), files.begin(), files.end());
  const ProgramRun json = RunProgram(kTool, jsonArgs);
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  int bulkLo = 1000, bulkHi = 0;
  for (const std::string& line : test_support::Lines(json.out)) {
    const nlohmann::json j = nlohmann::json::parse(line);
    if (j["file"].get<std::string>().find("scene") == std::string::npos) continue;
    bulkLo = std::min(bulkLo, j["cross"]["X"].get<int>());
    bulkHi = std::max(bulkHi, j["cross"]["X"].get<int>());
  }
  ASSERT_GT(bulkLo, 400) << json.out;

  struct Case {
    const char* name;
    std::vector<std::string> limits;
    const char* bandSource;  // data-band of the outliers paragraph
    std::string title;       // in the X plot's title
    int failRows, passRows;
  };
  const Case cases[] = {
      {"data", {}, "spread", "band: the data's spread", 0, 0},
      {"limits", {"--limit", "x=" + std::to_string(bulkLo - 2) + "..", "--limit", "y=300..400"}, "limits",
       "band: the limits " + std::to_string(bulkLo - 2) + "..", 2, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path page = dir.path() / (std::string(c.name) + ".html");
    std::vector<std::string> args = c.limits;
    args.insert(args.end(), {"--report", page.string(), "cross"});
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun tool = RunProgram(kTool, args);
    ASSERT_EQ(tool.exitStatus, c.limits.empty() ? 0 : 3) << tool.err;

    const Browser b = load(dir, page, "--dump-dom", c.name);
    ASSERT_TRUE(b.run.exited) << b.run.err;
    const std::string& dom = b.run.out;
    EXPECT_NE(dom.find("id=\"outliers\" data-band=\"" + std::string(c.bandSource) + "\""), std::string::npos);
    const std::string x = svgElement(dom, "plot-x");
    ASSERT_NE(x, "");
    EXPECT_NE(x.find(c.title), std::string::npos) << x.substr(0, 400);
    EXPECT_EQ(count(x, "<rect class=\"band\""), 1);

    // The axis covers the bulk, with readable round ticks; the far cross
    // does not stretch it down to 340.
    const std::vector<double> ticks = valueTicks(x);
    ASSERT_GE(ticks.size(), 3u) << x;
    EXPECT_LE(ticks.front(), bulkHi);
    EXPECT_GE(ticks.back(), bulkLo);
    EXPECT_GT(ticks.front(), bulkLo - 30) << "the axis reaches far below the bulk";
    for (double t : ticks) EXPECT_EQ(t, std::round(t)) << "pixel ticks are whole numbers";
    // The far cross: a marker at the edge that carries its value.
    EXPECT_EQ(count(x, "<g class=\"clipped\">"), 1);
    EXPECT_NE(x.find(">340</text></g>"), std::string::npos);
    // The blank panel, whose cross was not found, splits the line: a gap, not a zero.
    EXPECT_EQ(count(x, "<polyline class=\"line\""), 2);
    EXPECT_EQ(count(svgElement(dom, "plot-y"), "<polyline class=\"line\""), 2);

    EXPECT_EQ(count(dom, "<tr class=\"picture verdict-fail\""), c.failRows);
    EXPECT_EQ(count(dom, "<tr class=\"picture verdict-pass\""), c.passRows);
    if (c.failRows) {
      EXPECT_NE(dom.find("fail: cross not found"), std::string::npos);
    }
    EXPECT_EQ(consoleLines(b.run.err), "");
    EXPECT_EQ(pageRequests(b.netLog), std::vector<std::string>{});
  }
}

}  // namespace
