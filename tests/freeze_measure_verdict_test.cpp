// freeze-measure's limits and verdict, and its CSV lines, through the real
// binary: a table of limits against pictures of known results, each case
// read in the text, JSON and CSV forms; and CSV read back by Python's csv
// module equals the JSON lines of the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FramePixels.h"
#include "support/Files.h"
#include "support/JsonSamples.h"
#include "support/NumericLocale.h"
#include "support/Program.h"
#include "support/TempDir.h"
#include "vcl/BmpFile.h"

namespace {

namespace fs = std::filesystem;
using test_support::InEnvironmentLocale;
using Bytes = std::vector<uint8_t>;
using test_support::Lines;
using test_support::ProgramRun;
using test_support::RunProgram;
using test_support::TempDir;
using test_support::WriteFile;

const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";
const std::string kPython = "/usr/bin/python3";
const std::string kCsvCheck = std::string(FREEZE_SOURCE_DIR) + "/tests/csv_equals_json.py";

// Picture coordinates, as the cross search reads them.
struct Painter {
  Bytes file = NewBmpFile24(kFrameWidth, kFrameHeight);
  void fill(int left, int top, int right, int bottom) {
    FramePixels pixels(file.data() + kBmpHeaderSize, file.size() - kBmpHeaderSize);
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) pixels.WritePixel(x, y, TCeyesColor(0xffffffu));
  }
};

// cross X 445 Y 350, upright (no angle); no spacers.
Bytes upright() {
  Painter p;
  p.fill(440, 280, 450, 420);
  return p.file;
}

// cross X 480 Y 350 θ 63.4349488146391; no spacers.
Bytes leaning() {
  Painter p;
  for (int y = 280; y <= 420; ++y) p.fill(440 + (420 - y) / 2, y, 450 + (420 - y) / 2, y);
  return p.file;
}

// Nothing bright: no cross found.
Bytes blank() { return NewBmpFile24(kFrameWidth, kFrameHeight); }

ProgramRun runTool(const std::vector<std::string>& args) { return RunProgram(kTool, args); }

// A CSV field: quoted, its quotes doubled, when it holds a separator, a quote
// or a line break (a reason under a decimal-comma locale does).
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

TEST(FreezeMeasureVerdict, LimitsGiveTheSameVerdictInTextJsonAndCsv) {
  TempDir dir;
  const std::pair<const char*, Bytes> pictures[] = {{"upright", upright()}, {"leaning", leaning()}, {"blank", blank()}};
  for (const auto& [name, bytes] : pictures) WriteFile(dir.path() / (std::string(name) + ".bmp"), bytes);

  struct Case {
    std::vector<std::string> limits;
    const char* picture;
    std::vector<std::string> reasons;  // empty: pass
  };
  const Case cases[] = {
      {{"x=440..450"}, "upright", {}},                             // in
      {{"x=445..445", "y=350..350"}, "upright", {}},               // at both ends at once
      {{"x=446..450"}, "upright", {"x 445 < 446"}},                // below
      {{"x=440..444"}, "upright", {"x 445 > 444"}},                // above
      {{"y=..350"}, "upright", {}},                                // open low end
      {{"y=351.."}, "upright", {"y 350 < 351"}},                   // open high end
      {{"theta=60..65"}, "leaning", {}},
      // the measured angle as the station shows it (the locale's separator), the limit as given
      {{"theta=..63.4"}, "leaning", {"theta " + InEnvironmentLocale("63.4349488146391") + " > 63.4"}},
      {{"theta=89.5..90.5"}, "upright", {}},                       // upright is vertical: 90
      {{"theta=..89"}, "upright", {"theta 90 (upright) > 89"}},
      {{"spacers=1.."}, "blank", {"spacers 0 < 1"}},
      {{"spacers=0..0"}, "blank", {}},
      {{"x=0..640"}, "blank", {"cross not found"}},                // no cross found fails X, Y, θ
      {{"theta=0..180", "spacers=..5"}, "blank", {"cross not found"}},
      {{"spacers=1..", "x=..444", "y=..349"}, "upright", {"spacers 0 < 1", "x 445 > 444", "y 350 > 349"}},
      {{"x=..400", "x=..500"}, "upright", {}},                     // the later limit of a name counts
  };
  for (const Case& c : cases) {
    const std::string picture = (dir.path() / (std::string(c.picture) + ".bmp")).string();
    std::vector<std::string> args;
    for (const std::string& limit : c.limits) args.insert(args.end(), {"--limit", limit});
    const std::string what = ::testing::PrintToString(c.limits) + " on " + c.picture;
    const bool pass = c.reasons.empty();
    std::string reasonsText;
    for (const std::string& r : c.reasons) reasonsText += (reasonsText.empty() ? "" : "; ") + r;

    std::vector<std::string> text = args;
    text.insert(text.end(), {"all", picture});
    const ProgramRun t = runTool(text);
    EXPECT_EQ(t.exitStatus, pass ? 0 : 3) << what << t.err;
    const std::string tail = pass ? " pass\n" : " fail: " + reasonsText + "\n";
    EXPECT_TRUE(t.out.size() > tail.size() && t.out.compare(t.out.size() - tail.size(), tail.size(), tail) == 0)
        << what << ": " << t.out;

    std::vector<std::string> json = args;
    json.insert(json.end(), {"--json", "all", picture});
    const ProgramRun j = runTool(json);
    EXPECT_EQ(j.exitStatus, pass ? 0 : 3) << what << j.err;
    test_support::KeepJsonLines("measure", j.out);
    const nlohmann::ordered_json line = nlohmann::ordered_json::parse(j.out, nullptr, false);
    ASSERT_TRUE(line.is_object()) << what << ": " << j.out;
    EXPECT_EQ(line["verdict"], (nlohmann::ordered_json{{"pass", pass}, {"reasons", c.reasons}})) << what;
    EXPECT_EQ(line.items().begin().key(), "file");
    EXPECT_EQ((--line.end()).key(), "verdict") << what;

    std::vector<std::string> csv = args;
    csv.insert(csv.end(), {"--csv", "all", picture});
    const ProgramRun v = runTool(csv);
    EXPECT_EQ(v.exitStatus, pass ? 0 : 3) << what << v.err;
    const std::string rowEnd = std::string(pass ? ",true," : ",false,") + csvField(reasonsText) + "\r\n";
    EXPECT_TRUE(v.out.size() > rowEnd.size() && v.out.compare(v.out.size() - rowEnd.size(), rowEnd.size(), rowEnd) == 0)
        << what << ": " << v.out;
  }
}

TEST(FreezeMeasureVerdict, MeasuredButFailedIsNotUnmeasuredAndNoLimitsChangeNothing) {
  TempDir dir;
  const fs::path good = dir.path() / "upright.bmp", bad = dir.path() / "bad.bmp";
  WriteFile(good, upright());
  WriteFile(bad, std::string("no picture"));
  // A file that could not be measured outweighs a failed verdict.
  EXPECT_EQ(runTool({"--limit", "x=..400", "cross", good.string(), bad.string()}).exitStatus, 1);
  EXPECT_EQ(runTool({"--limit", "x=..400", "cross", good.string()}).exitStatus, 3);

  // Without limits no verdict is added anywhere.
  const ProgramRun text = runTool({"all", good.string()});
  EXPECT_EQ(text.out, good.string() + ": spacers 0 cross X 445 Y 350 \xCE\xB8=0\n");
  const ProgramRun json = runTool({"--json", "all", good.string()});
  EXPECT_EQ(json.out.find("verdict"), std::string::npos) << json.out;
  const ProgramRun csv = runTool({"--csv", "spacers", good.string()});
  EXPECT_EQ(csv.out, "file,spacers.count,spacers.text\r\n" + good.string() + ",0,0\r\n");

  // A limits file holds the same lines; its errors name the line.
  const fs::path limits = dir.path() / "line.limits", wrong = dir.path() / "wrong.limits";
  WriteFile(limits, std::string("# line 4\n\nx=440..450\ny=..349\n"));
  WriteFile(wrong, std::string("x=440..450\nz=1..2\n"));
  const ProgramRun file = runTool({"--limits", limits.string(), "cross", good.string()});
  EXPECT_EQ(file.exitStatus, 3);
  EXPECT_EQ(Lines(file.out), std::vector<std::string>{good.string() + ": cross X 445 Y 350 \xCE\xB8=0 fail: y 350 > 349"});
  const ProgramRun refused = runTool({"--limits", wrong.string(), "cross", good.string()});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.err.find(wrong.string() + ":2: --limit z=1..2: no result named z"), std::string::npos) << refused.err;
}

TEST(FreezeMeasureVerdict, CsvReadBackByPythonEqualsTheJsonLines) {
  TempDir dir;
  // Names that need quoting (a comma, quotes, a line break) and one that is
  // not UTF-8, beside plain ones.
  const std::vector<std::string> names{"plain.bmp", "a,b.bmp", "say \"hi\".bmp", "two\nlines.bmp", "b\xff.bmp"};
  std::vector<std::string> files;
  for (size_t i = 0; i < names.size(); ++i) {
    files.push_back((dir.path() / names[i]).string());
    WriteFile(files.back(), i % 3 == 0 ? upright() : i % 3 == 1 ? leaning() : blank());
  }
  for (const bool limits : {false, true}) {
    std::vector<std::string> args;
    if (limits) args = {"--limit", "x=..470", "--limit", "theta=80..100"};
    args.push_back("all");
    args.insert(args.end(), files.begin(), files.end());
    std::vector<std::string> json{"--json"}, csv{"--csv"};
    json.insert(json.end(), args.begin(), args.end());
    csv.insert(csv.end(), args.begin(), args.end());
    const ProgramRun j = runTool(json), c = runTool(csv);
    ASSERT_EQ(j.exitStatus, limits ? 3 : 0) << j.err;
    ASSERT_EQ(c.exitStatus, limits ? 3 : 0) << c.err;
    test_support::KeepJsonLines("measure", j.out);
    const fs::path jsonFile = dir.path() / "lines.jsonl", csvFile = dir.path() / "lines.csv";
    WriteFile(jsonFile, j.out);
    WriteFile(csvFile, c.out);
    const ProgramRun check = RunProgram(kPython, {kCsvCheck, csvFile.string(), jsonFile.string()});
    EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
    EXPECT_EQ(check.out, std::to_string(files.size()) + " rows equal\n") << check.err;
  }
}

}  // namespace
