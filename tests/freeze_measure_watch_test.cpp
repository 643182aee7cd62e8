// freeze-measure watch and -j, run as the engineers run them: the real
// binary in a child process, on the simulated card's sources and on picture
// files written here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FramePixels.h"
#include "cepci32/Scene.h"
#include "support/Files.h"
#include "support/JsonSamples.h"
#include "support/Program.h"
#include "support/ScenePicture.h"
#include "support/TempDir.h"
#include "vcl/BmpFile.h"

namespace {

using test_support::Lines;
using test_support::WriteFile;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test_support::Program;
using test_support::ProgramRun;
using test_support::RunProgram;
using test_support::TempDir;
using test_support::WaitUntil;
using Env = std::map<std::string, std::string>;

// The tool is started from the build tree, so the binary has to be built before these tests run;
// FREEZE_BINARY_DIR comes from the build and must be a string the compiler sees here.
const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";

// The station's saved picture: the frame buffer (bottom row first) after the
// station's own 54-byte header.
void writeFrame(const fs::path& path, const Bytes& frame) { WriteFile(path, test_support::FramePicture(frame)); }

Bytes sceneFrame(uint32_t seed, uint64_t number) { return test_support::SceneFrame(seed, number); }

// A bright stroke whose top lies right of its bottom, so the cross search
// gives an angle.
Bytes leaningStroke() {
  // The frame starts all zero, so whatever the cross search finds comes from the stroke alone.
  Bytes frame(kFrameBytes, 0);
  FramePixels pixels(frame.data(), frame.size());
  for (int y = 280; y <= 420; ++y) {
    // The stroke moves one column right for every two rows up and stays 11 columns wide: row 420
    // has shift 0 and fills columns 440 to 450, row 280 has shift 70 and fills 510 to 520.
    const int shift = (420 - y) / 2;
    for (int x = 440 + shift; x <= 450 + shift; ++x) pixels.WritePixel(x, y, TCeyesColor(0xffffffu));
  }
  return frame;
}

// "frame 3 0.004 s: spacers 12" -> "spacers 12"; "a.bmp: spacers 12" likewise.
std::string resultsOf(const std::string& line) { return line.substr(line.find(": ") + 2); }

// The JSON line without its first member ("file" or "frame" and "milliseconds").
std::string jsonResultsOf(const std::string& line) { return line.substr(line.find(",\"spacers\"")); }

// Counts the pictures directly in the folder, not in subfolders, by adding the comparison's true
// or false as 1 or 0. The tests poll it to see that a running watch makes progress, so the folder
// must exist before the call.
size_t filesIn(const fs::path& dir) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) n += entry.path().extension() == ".bmp";
  return n;
}

// The summary's number after `word` ("missed 0" -> 0).
long long summaryNumber(const std::string& summary, const std::string& word) {
  // The spaces on both sides keep the word from matching inside a longer one. The first match
  // counts, and the text after it must begin with a number: for "missed" in " missed 0 away", 6 +
  // 2 characters are skipped and the parse stops after the 0.
  const size_t at = summary.find(" " + word + " ");
  // A missing word gives -1, which no count can be, so a test expecting 0 fails instead of passing
  // on a summary that lacks the word.
  if (at == std::string::npos) return -1;
  return std::stoll(summary.substr(at + word.size() + 2));
}

// Measures a picture once through the file command and six times as the card's source, then
// compares the results part of the lines. The file command acts as the reference, so the test
// holds no measured values of its own.
TEST(FreezeMeasureWatch, EachFrameOfAPictureSourceReadsAsTheFileCommandReadsThePicture) {
  TempDir dir;
  // The generated scene gives the spacers something to count; the leaning stroke makes the cross
  // results carry an angle as well.
  const std::pair<const char*, Bytes> pictures[] = {{"scene.bmp", sceneFrame(7, 13)},
                                                   {"leaning.bmp", leaningStroke()}};
  for (const auto& [name, frame] : pictures) {
    const fs::path file = dir.path() / name;
    writeFrame(file, frame);
    const Env env{{"CEPCI32_SOURCE", "file:" + file.string()}, {"CEPCI32_PACING", "off"}};
    for (const bool json : {false, true}) {
      std::vector<std::string> fileArgs{"all", file.string()}, watchArgs{"--frames", "6", "watch", "all"};
      if (json) {
        // The option goes in front of the command word in both argument lists, so the two runs
        // differ only in where the picture comes from.
        fileArgs.insert(fileArgs.begin(), "--json");
        watchArgs.insert(watchArgs.begin(), "--json");
      }
      const ProgramRun expected = RunProgram(kTool, fileArgs);
      ASSERT_EQ(expected.exitStatus, 0) << expected.err;
      const ProgramRun run = RunProgram(kTool, watchArgs, env);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      if (json) test_support::KeepJsonLines("watch", run.out);
      const std::vector<std::string> lines = Lines(run.out);
      // Six frame lines and the summary. This must hold before the loop and the summary checks
      // index into the lines.
      ASSERT_EQ(lines.size(), 7u) << run.out;
      const std::string want = json ? jsonResultsOf(expected.out) : resultsOf(expected.out);
      for (int i = 0; i < 6; ++i) {
        // Only the start of the line is compared, because the time that follows the frame number
        // differs from run to run.
        const std::string head = json ? "{\"frame\":" + std::to_string(i + 1) + ",\"milliseconds\":"
                                      : "frame " + std::to_string(i + 1) + " ";
        // rfind with position 0 tries a match at the very start and nowhere else, so a result of 0
        // means "starts with". The same idiom is used throughout these tests.
        EXPECT_EQ(lines[size_t(i)].rfind(head, 0), 0u) << lines[size_t(i)];
        // The reference is the file command's raw output, which still ends in a newline, while
        // Lines has split the watch's output; the newline is put back to make the two comparable.
        EXPECT_EQ(json ? jsonResultsOf(lines[size_t(i)]) + "\n" : resultsOf(lines[size_t(i)]) + "\n", want)
            << name << " frame " << i + 1;
      }
      if (json) {
        EXPECT_EQ(lines[6].rfind("{\"kind\":\"summary\",\"summary\":{\"frames\":6,\"failedGrabs\":0,\"missedFrames\":0,", 0), 0u)
            << lines[6];
      } else {
        EXPECT_EQ(lines[6].rfind("summary: frames 6 failed 0 missed 0 away 0.000 s spacers ", 0), 0u) << lines[6];
      }
    }
  }
}

// The expected counts are computed in this process from the seed that the child gets through its
// environment, so nothing but the seed and the frame number ties the two sides together.
TEST(FreezeMeasureWatch, SceneCountsEqualItsGroundTruthAndTheSummaryTheirRange) {
  const uint32_t seed = 2024;
  const ProgramRun run = RunProgram(kTool, {"--frames", "40", "watch", "spacers"},
                                    {{"CEPCI32_SEED", std::to_string(seed)}, {"CEPCI32_PACING", "off"}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 41u);
  // Both start outside the range the counts are expected in, so the first frame replaces them.
  int low = 1000, high = -1;
  for (uint64_t n = 1; n <= 40; ++n) {
    // Unpaced, the card's frame number is the count of grabs: frame n here.
    const int truth = cepci32::sceneTruth(seed, n).countableSpacers;
    EXPECT_EQ(resultsOf(lines[n - 1]), "spacers " + std::to_string(truth)) << "frame " << n;
    low = std::min(low, truth);
    high = std::max(high, truth);
  }
  EXPECT_EQ(summaryNumber(lines[40], "min"), low) << lines[40];
  EXPECT_EQ(summaryNumber(lines[40], "max"), high) << lines[40];
}

// The first run, without a limit, tells where the cross lies in each frame; the limit is then
// chosen from those columns and the same frames are judged again. This depends on the unpaced
// scene repeating itself exactly from run to run.
TEST(FreezeMeasureWatch, LimitsJudgeEveryFrameAndTheSummaryCountsThem) {
  // The scene's cross drifts by a column or two from frame to frame.
  const Env env{{"CEPCI32_PACING", "off"}};
  const ProgramRun plain = RunProgram(kTool, {"--json", "--frames", "40", "watch", "cross"}, env);
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  test_support::KeepJsonLines("watch", plain.out);
  std::vector<int> xs;
  for (const std::string& line : Lines(plain.out)) {
    // Parsing is told not to throw: a line that is not JSON becomes a discarded value that
    // contains nothing, and the count of 40 below then reports it. The summary line has no "cross"
    // member at its top level and is passed over the same way.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.contains("cross")) xs.push_back(j["cross"]["X"]);
  }
  ASSERT_EQ(xs.size(), 40u);
  // One below the largest column, so at least one frame fails; the check after it makes sure at
  // least one passes. With columns from 400 to 402 the limit would be "x=..401", and the frames at
  // 402 would end in "fail: x 402 > 401".
  const int high = *std::max_element(xs.begin(), xs.end()) - 1;  // the frames furthest right fail
  ASSERT_LE(*std::min_element(xs.begin(), xs.end()), high) << "the cross did not drift";
  const std::string limit = "x=.." + std::to_string(high);
  const int fails = int(std::count_if(xs.begin(), xs.end(), [&](int x) { return x > high; }));

  // Unpaced, the scene's frames are the same in every run.
  const ProgramRun text = RunProgram(kTool, {"--frames", "40", "--limit", limit, "watch", "cross"}, env);
  // Status 3 says that the measuring worked but some frame broke a limit; the tests below see
  // status 1 where something could not be opened or written.
  EXPECT_EQ(text.exitStatus, 3) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 41u);
  for (size_t i = 0; i < 40; ++i) {
    const std::string verdict = xs[i] > high ? " fail: x " + std::to_string(xs[i]) + " > " + std::to_string(high)
                                             : std::string(" pass");
    EXPECT_EQ(lines[i].substr(lines[i].size() - verdict.size()), verdict) << lines[i];
  }
  const std::string counts = " pass " + std::to_string(40 - fails) + " fail " + std::to_string(fails);
  EXPECT_EQ(lines[40].substr(lines[40].size() - counts.size()), counts) << lines[40];

  // Measuring all adds the spacers, but the limit names x alone, so the pass and fail counts must
  // be those of the run on the cross.
  const ProgramRun json = RunProgram(kTool, {"--json", "--frames", "40", "--limit", limit, "watch", "all"}, env);
  EXPECT_EQ(json.exitStatus, 3) << json.err;
  test_support::KeepJsonLines("watch", json.out);
  const nlohmann::json summary = nlohmann::json::parse(Lines(json.out).back(), nullptr, false);
  EXPECT_EQ(summary["kind"], "summary");
  EXPECT_EQ(summary["summary"]["verdict"], (nlohmann::json{{"pass", 40 - fails}, {"fail", fails}}));

  // CSV: the rows alone on standard output, the summary on standard error.
  const ProgramRun csv = RunProgram(kTool, {"--csv", "--frames", "3", "watch", "spacers"}, env);
  EXPECT_EQ(csv.exitStatus, 0) << csv.err;
  const std::vector<std::string> rows = Lines(csv.out);
  ASSERT_EQ(rows.size(), 4u) << csv.out;
  // The carriage return is part of the expected text: the rows end in CR LF and Lines leaves the
  // CR in place.
  EXPECT_EQ(rows[0], "frame,milliseconds,spacers.count,spacers.text\r");
  EXPECT_EQ(rows[1].rfind("1,", 0), 0u) << rows[1];
  EXPECT_EQ(csv.err.rfind("summary: frames 3 ", 0), 0u) << csv.err;
}

TEST(FreezeMeasureWatch, TheReportHasARowForEachFrameWithItsResults) {
  TempDir dir;
  const fs::path page = dir.path() / "watch.html";
  const ProgramRun run = RunProgram(kTool, {"--frames", "12", "--report", page.string(), "watch", "all"},
                                    {{"CEPCI32_SEED", "2024"}, {"CEPCI32_PACING", "off"}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 13u) << run.out;
  const std::string html = test_support::ReadFileText(page);
  // The rows in the order of the frames, each with the frame's results as
  // standard output gave them (the row's time is rounded for the page).
  const std::regex row("<td class=\"name\">([^<]*)</td><td class=\"results\">[^:<]*: ([^<]*)");
  std::vector<std::string> rows, printed;
  for (auto m = std::sregex_iterator(html.begin(), html.end(), row); m != std::sregex_iterator(); ++m)
    rows.push_back((*m)[1].str() + ": " + (*m)[2].str());
  // The last line is the summary, which has no row in the table, so the loop stops one short.
  // Comparing the whole lists then catches a missing, doubled or misplaced row.
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    printed.push_back("frame " + std::to_string(i + 1) + ": " + resultsOf(lines[i]));
  EXPECT_EQ(rows, printed);
}

TEST(FreezeMeasureWatch, SecondsBoundAPacedRunAndMarkedFramesKeepEveryNth) {
  TempDir marked;
  // No pacing variable is set here, unlike in the tests that want fixed frames, because the run
  // has to last real time for --seconds to mean anything.
  const ProgramRun run =
      RunProgram(kTool, {"--seconds", "0.5", "--marked", marked.str(), "--every", "4", "watch", "cross"}, {}, 30000);
  ASSERT_TRUE(run.exited) << "a 0.5 s watch did not end by itself";
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u);
  const long long frames = summaryNumber(lines.back(), "frames");
  EXPECT_EQ(frames, (long long)lines.size() - 1) << lines.back();
  // Paced at 30000/1001 a second, half a second holds 15 frame times after
  // the first frame, which comes as the card starts: 16 frames, one more or
  // less with the phase of the run's start; a frame the run was too busy to
  // take still counts as missed.
  const long long paced = frames + summaryNumber(lines.back(), "missed");
  EXPECT_GE(paced, 15) << lines.back();
  EXPECT_LE(paced, 17) << lines.back();
  // Frames 1, 5, 9 and so on are kept, which is the frame count divided by 4 and rounded up: 16
  // frames leave 4 pictures, 17 leave 5.
  EXPECT_EQ(filesIn(marked.path()), size_t((frames + 3) / 4));
  // A kept picture carries its frame's own number, not a running count of the pictures, so the
  // second one is 5 and there is no number 2.
  for (const char* kept : {"frame-000001.bmp", "frame-000005.bmp"})
    EXPECT_TRUE(fs::exists(marked.path() / kept)) << kept;
  EXPECT_FALSE(fs::exists(marked.path() / "frame-000002.bmp"));
}

// A marked frame's name already taken: a file is kept unless --overwrite,
// a FIFO always; a report that could never be written is refused before
// the run.
TEST(FreezeMeasureWatch, MarkedFramesAndTheReportReplaceOnlyRegularFiles) {
  TempDir marked;
  const fs::path kept = marked.path() / "frame-000001.bmp", fifo = marked.path() / "frame-000002.bmp";
  const std::string fifoRefused = "freeze-measure: watch: " + fifo.string() + " is a FIFO, not a regular file";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The run without --overwrite has to come first. It leaves frame-000003.bmp behind, which the
  // second run may replace; in the other order that file would be a third name already taken and
  // the count of errors would change.
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    // Written afresh for each run, so that the size check below can tell the 4 bytes of "keep"
    // from a whole picture.
    WriteFile(kept, std::string("keep"));
    std::vector<std::string> args{"--frames", "3", "--marked", marked.str(), "watch", "spacers"};
    if (overwrite) args.insert(args.begin(), "--overwrite");
    // Opening a FIFO for writing normally blocks until somebody reads it, and nobody does here.
    // The time limit and the check of exited turn such a hang into a failed test.
    const ProgramRun run = RunProgram(kTool, args, {{"CEPCI32_PACING", "off"}}, 30000);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const std::vector<std::string> errors = Lines(run.err);
    // Without --overwrite both names are taken; with it, the FIFO still is.
    ASSERT_EQ(errors.size(), overwrite ? 1u : 2u) << run.err;
    EXPECT_EQ(errors.back().rfind(overwrite ? fifoRefused : "freeze-measure: watch: marked picture " + fifo.string() +
                                                                " already exists; not written",
                                  0),
              0u)
        << run.err;
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::file_size(kept), overwrite ? kBmpHeaderSize + kFrameBytes : 4u);
    // The third frame's picture is written in full in both runs: a refused name costs that picture
    // but does not end the watch.
    EXPECT_EQ(fs::file_size(marked.path() / "frame-000003.bmp"), kBmpHeaderSize + kFrameBytes);
  }
  const ProgramRun report = RunProgram(kTool, {"--frames", "3", "--report", fifo.string(), "watch", "spacers"},
                                       {{"CEPCI32_PACING", "off"}}, 30000);
  EXPECT_EQ(report.exitStatus, 1);
  // Empty standard output shows that the refusal came before any frame was measured, although
  // three were asked for.
  EXPECT_EQ(report.out, "");
  EXPECT_EQ(report.err, "freeze-measure: --report " + fifo.string() + ": is a FIFO, not a regular file; not written\n");
}

TEST(FreezeMeasureWatch, SigintAndSigtermEndItWithTheSummary) {
  for (const int sig : {SIGINT, SIGTERM}) {
    TempDir marked;
    // Neither --frames nor --seconds is given, so only the signal brings this watch to an end.
    Program watch(kTool, {}, {"--marked", marked.str(), "watch", "all"}, Program::Output::Collect);
    ASSERT_TRUE(watch.Started());
    // Paced: the marked frames show it is running and measuring.
    ASSERT_TRUE(WaitUntil([&] { return filesIn(marked.path()) >= 3; }, 20000)) << "no frames measured";
    watch.Signal(sig);
    const ProgramRun run = watch.Wait(20000);
    ASSERT_TRUE(run.exited) << "signal " << sig << " did not end the watch";
    // Status 0 means the watch took the signal as a request to finish and left normally.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // Three marked pictures were seen before the signal, so there must be at least three frame
    // lines and the summary.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back().rfind("summary: frames ", 0), 0u) << lines.back();
    EXPECT_EQ(summaryNumber(lines.back(), "frames"), (long long)lines.size() - 1);
    EXPECT_EQ(summaryNumber(lines.back(), "failed"), 0);
  }
}

TEST(FreezeMeasureWatch, FailingGrabsAreCountedAndTheSourceKeepsBeingAsked) {
  // Every 4th grab fails: 12 frames take 15 grabs, 3 of them failed.
  const ProgramRun run = RunProgram(kTool, {"--frames", "12", "watch", "spacers"},
                                    {{"CEPCI32_PACING", "off"}, {"CEPCI32_FAIL", "grab=4"}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(summaryNumber(lines.back(), "frames"), 12);
  // Grabs 4, 8 and 12 fail. The 15th grab brings the 12th good frame and ends the run before a
  // 16th could fail, so --frames counts frames taken and not grabs tried.
  EXPECT_EQ(summaryNumber(lines.back(), "failed"), 3);
  EXPECT_EQ(summaryNumber(lines.back(), "missed"), 0) << "a failed grab's frame is not a missed one";
}

TEST(FreezeMeasureWatch, ASourceThatEndsAndComesBackIsAwayMeanwhile) {
  TempDir dir;
  const std::string clip = (dir.path() / "line.avi").string(), away = clip + ".away";
  // Makes a clip of 20 frames at 30 a second, about two thirds of a second long, so its end comes
  // soon. The timeout keeps a stuck pipeline from holding up the test, and a missing
  // gst-launch-1.0 gives a status other than 0.
  ASSERT_EQ(std::system(("timeout 30 gst-launch-1.0 -q videotestsrc num-buffers=20 pattern=snow ! "
                         "video/x-raw,width=160,height=120,framerate=30/1 ! jpegenc ! avimux ! filesink location=" +
                         clip + " >/dev/null 2>&1")
                            .c_str()),
            0);
  TempDir marked;
  const std::string trace = (dir.path() / "card.trace").string();
  // A description, not file:, so its end reopens the file rather than seeking.
  Program watch(kTool, {{"CEPCI32_SOURCE", "gst:filesrc location=" + clip + " ! decodebin"}, {"CEPCI32_TRACE", trace}},
                {"--marked", marked.str(), "watch", "spacers"}, Program::Output::Collect);
  // The first marked picture proves that the source has the clip open. Moving the file any earlier
  // could make the first opening fail, which is a different case.
  ASSERT_TRUE(WaitUntil([&] { return filesIn(marked.path()) >= 1; }, 20000));
  // A rename does not disturb a file that is already open, so playing goes on to the end; only
  // opening it again by its name fails.
  ASSERT_EQ(std::rename(clip.c_str(), away.c_str()), 0);
  // The clip plays to its end and cannot be reopened: the card's trace shows
  // the grabs failing, several in a row, with no frame between them.
  const auto failingAtTheEnd = [&] {
    const std::vector<std::string> lines = test_support::ReadLines(trace);
    int failing = 0;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (line->rfind("ceGrabImage -> ", 0) != 0) continue;
      if (*line == "ceGrabImage -> 0") break;
      ++failing;
    }
    return failing;
  };
  ASSERT_TRUE(WaitUntil([&] { return failingAtTheEnd() >= 3; }, 30000)) << "the grabs never failed";
  // Taken while the grabs are failing and before the clip returns, so a picture beyond this number
  // must come from the source after it was opened again.
  const size_t before = filesIn(marked.path());
  ASSERT_EQ(std::rename(away.c_str(), clip.c_str()), 0);
  EXPECT_TRUE(WaitUntil([&] { return filesIn(marked.path()) > before; }, 30000)) << "frames did not come back";
  watch.Signal(SIGINT);
  const ProgramRun run = watch.Wait(20000);
  ASSERT_TRUE(run.exited);
  const std::string summary = Lines(run.out).back();
  EXPECT_GT(summaryNumber(summary, "failed"), 0) << summary;
  // The time away cannot be known beforehand, so the test asks only that it is not printed as
  // zero.
  EXPECT_EQ(summary.find(" away 0.000 s"), std::string::npos) << summary;
  EXPECT_EQ(summaryNumber(summary, "frames"), (long long)Lines(run.out).size() - 1);
}

TEST(FreezeMeasureWatch, AResultsLogTakesOneStationLineAFrame) {
  TempDir dir;
  const fs::path picture = dir.path() / "scene.bmp", log = dir.path() / "results.jsonl";
  writeFrame(picture, sceneFrame(7, 13));
  // The file command's JSON supplies the spacers and cross that each log line must repeat, as the
  // watch gets the same picture as its source.
  const ProgramRun expected = RunProgram(kTool, {"--json", "all", picture.string()});
  ASSERT_EQ(expected.exitStatus, 0) << expected.err;
  const nlohmann::ordered_json want = nlohmann::ordered_json::parse(expected.out);
  // The quotes in the station's name must survive being written as JSON. In a POSIX TZ value the
  // sign counts westward, so XST-8 is eight hours ahead of UTC and the log's times must end in
  // +08:00.
  const Env env{{"CEPCI32_SOURCE", "file:" + picture.string()},
                {"CEPCI32_PACING", "off"},
                {"FREEZE_STATION", "monitor \"3\""},
                {"TZ", "XST-8"}};
  // Two runs append to one log; each run's lines share their own random part.
  for (int run = 0; run < 2; ++run) {
    const ProgramRun watch = RunProgram(kTool, {"--frames", "4", "--results-log", log.string(), "watch", "all"}, env);
    ASSERT_EQ(watch.exitStatus, 0) << watch.err;
    EXPECT_EQ(Lines(watch.out).size(), 5u) << "the printed lines are as without a log";
  }
  const std::vector<std::string> lines = Lines(test_support::ReadFileText(log));
  test_support::KeepJsonLines("results-log", test_support::ReadFileText(log));
  ASSERT_EQ(lines.size(), 8u);
  std::set<std::string> processParts;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // The ordered kind of JSON keeps the members as they were written; the plain kind would sort
    // them, and the check of the keys below could not see their order.
    const nlohmann::ordered_json line = nlohmann::ordered_json::parse(lines[i]);
    std::vector<std::string> keys;
    for (const auto& item : line.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"time", "command", "id", "station", "pid", "source", "frame",
                                              "spacers", "cross"}));
    // The first 23 characters are a date and time down to the millisecond, which change with each
    // run; what follows is the offset from UTC.
    EXPECT_EQ(line["time"].get<std::string>().substr(23), "+08:00");
    EXPECT_EQ(line["command"], "all");
    const std::string id = line["id"];
    // The id is 32 characters shared by the run, then a dash and the frame number. The number
    // starts again with each run: the fifth line, i = 4, ends in "-1".
    EXPECT_EQ(id.substr(32), "-" + std::to_string(i % 4 + 1));
    processParts.insert(id.substr(0, 32));
    EXPECT_EQ(line["station"], "monitor \"3\"");
    EXPECT_EQ(line["source"], "file:" + picture.string());
    EXPECT_EQ(line["frame"], i % 4 + 1);
    EXPECT_EQ(line["spacers"], want["spacers"]);
    EXPECT_EQ(line["cross"], want["cross"]);
  }
  // Eight lines yield two different first parts, one for each run, so ids stay distinct although
  // both runs number their frames from 1.
  EXPECT_EQ(processParts.size(), 2u);

  // A log that cannot be written is said once, the frames are still
  // measured and printed, and the status tells.
  const ProgramRun refused =
      RunProgram(kTool, {"--frames", "3", "--results-log", dir.str(), "watch", "spacers"}, env);
  EXPECT_EQ(refused.exitStatus, 1);
  // Three frames and the summary are printed although the log, here a folder, was refused.
  EXPECT_EQ(Lines(refused.out).size(), 4u);
  EXPECT_EQ(refused.err, "freeze-measure: --results-log " + dir.str() + ": is a directory, not a regular file\n");
  // Only watch takes it.
  EXPECT_EQ(RunProgram(kTool, {"--results-log", log.string(), "all", picture.string()}).exitStatus, 2);
}

TEST(FreezeMeasureWatch, ACardThatCannotOpenIsOneLineAndStatusOne) {
  // There is no limit on frames or time, so the run ends by itself only because the card's failure
  // to open is final.
  const ProgramRun run = RunProgram(kTool, {"watch", "all"}, {{"CEPCI32_FAIL", "init"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "freeze-measure: watch: cannot open the card (ceInit failed)\n");
}

// ---------------------------------------------------------------------------
// -j

TEST(FreezeMeasureJobs, ManyThreadsPrintAndWriteExactlyWhatOneDoes) {
  // Runs one mixed list of good and bad files with one thread and with eight. Threads finish in no
  // fixed order, so equal output, errors, pictures and reports show that the results are put back
  // in the order of the arguments.
  TempDir dir;
  const fs::path a = dir.path() / "a", b = dir.path() / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  std::vector<std::string> files;
  for (int i = 0; i < 24; ++i) {
    // Odd numbers go to folder a and even ones to b, so p0.bmp lies in b and the later p0.bmp in a
    // shares its name without replacing it.
    const fs::path p = (i % 2 ? a : b) / ("p" + std::to_string(i) + ".bmp");
    writeFrame(p, i % 5 == 4 ? leaningStroke() : sceneFrame(uint32_t(i), uint64_t(i * 31)));
    files.push_back(p.string());
    // Bad ones in between: damaged, not a picture, a folder, missing, and a
    // second "p0.bmp" whose marked picture would replace the first one's.
    if (i == 3) {
      Bytes cut = test_support::ReadFile(p);
      cut.resize(cut.size() / 2);
      WriteFile(a / "cut.bmp", cut);
      files.push_back((a / "cut.bmp").string());
    }
    if (i == 7) {
      WriteFile(a / "notes.bmp", Bytes{'h', 'i'});
      files.push_back((a / "notes.bmp").string());
      files.push_back(b.string());
    }
    if (i == 11) files.push_back((a / "missing.bmp").string());
    if (i == 15) {
      writeFrame(a / "p0.bmp", sceneFrame(99, 5));
      files.push_back((a / "p0.bmp").string());
    }
  }
  for (const bool json : {false, true}) {
    std::map<std::string, ProgramRun> runs;
    std::map<std::string, std::vector<Bytes>> marks;
    TempDir marked;  // one folder, emptied for each run: its name is in the messages
    for (const std::string jobs : {"1", "8"}) {
      // Without this the second run would meet the pictures of the first, and a picture it failed
      // to write would go unnoticed.
      for (const auto& entry : fs::directory_iterator(marked.path())) fs::remove(entry.path());
      std::vector<std::string> args{"-j", jobs, "--marked", marked.str(), "--report",
                                    (dir.path() / ("report-" + jobs + ".html")).string(), "all"};
      if (json) args.insert(args.begin(), "--json");
      args.insert(args.end(), files.begin(), files.end());
      runs[jobs] = RunProgram(kTool, args);
      if (json) test_support::KeepJsonLines("measure", runs[jobs].out);
      for (const auto& entry : fs::directory_iterator(marked.path()))
        marks[jobs].push_back(test_support::ReadFile(entry.path()));
      // A folder is listed in no particular order, so the pictures are sorted by content before
      // they are compared; their names play no part.
      std::sort(marks[jobs].begin(), marks[jobs].end());
    }
    EXPECT_EQ(runs["1"].exitStatus, 1);
    EXPECT_EQ(runs["8"].exitStatus, 1);
    EXPECT_EQ(runs["8"].out, runs["1"].out);
    EXPECT_EQ(runs["8"].err, runs["1"].err);
    // The 24 pictures and the second p0.bmp are measured and printed. That second one still causes
    // the fifth error, beside the cut file, the notes, the folder and the missing file, because
    // its marked picture is not written; hence 24 marks and not 25.
    EXPECT_EQ(Lines(runs["1"].out).size(), 25u);
    EXPECT_EQ(Lines(runs["1"].err).size(), 5u) << runs["1"].err;
    EXPECT_EQ(marks["8"].size(), 24u);
    EXPECT_TRUE(marks["8"] == marks["1"]) << "the marked pictures differ";
    EXPECT_TRUE(test_support::ReadFile(dir.path() / "report-8.html") ==
                test_support::ReadFile(dir.path() / "report-1.html"))
        << "the reports differ";
  }
}

}  // namespace
