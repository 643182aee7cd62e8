// The pieces behind freeze-measure's watch, -j and --report, each on its own:
// the frame tally, the medians and outliers, the statistics' text, work in
// order on many threads, thumbnails and the report page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "FrameFile.h"
#include "FrameTally.h"
#include "InOrder.h"
#include "MarkedWriter.h"
#include "Options.h"
#include "Outliers.h"
#include "Report.h"
#include "ResultStats.h"
#include "SvgPlot.h"
#include "Thumbnail.h"
#include "cepci32/PictureFile.h"
#include "support/Files.h"
#include "support/Program.h"
#include "support/TempDir.h"
#include "vcl/BmpFile.h"
#include "vcl/SysUtils.h"

namespace {

using namespace measure;

// Seconds between two NTSC frames, about 0.03337. The tally needs this period to turn a time step
// into a number of frames when no sequence is at hand.
constexpr double kNtsc = 1001.0 / 30000;

// ---------------------------------------------------------------------------
// Frame tally

struct Grab {
  double t;
  int64_t sequence;  // -1: the grab failed and used up a frame; -2: failed, no frame came
};

TEST(FrameTally, MissedFramesFailedGrabsAndAwayTime) {
  // One run of grabs, the time at which the run ends, and the totals the tally must then show.
  // `away` is in seconds, like the grab times.
  struct Case {
    const char* what;
    std::vector<Grab> grabs;
    double end;
    int64_t frames, failed, missed;
    double away;
  };
  // An away stretch runs from the first failed grab to the next good one, so failures at 0.033 and
  // 0.066 before a frame at 0.1 make 0.067 seconds. Sequence 5 followed by 8 leaves two frames
  // unseen, and failed grabs that used up a frame are taken off that gap. With the sequence stuck
  // at 0, a step of three periods counts as two missed.
  const Case cases[] = {
      {"steady sequence", {{0.033, 5}, {0.066, 6}, {0.1, 7}}, 0.1, 3, 0, 0, 0},
      {"a gap of two in the sequence", {{0.033, 5}, {0.133, 8}}, 0.133, 2, 0, 2, 0},
      {"failed grabs that used up frames are not missed", {{0, 5}, {0.033, -1}, {0.066, -1}, {0.1, 8}}, 0.1, 2, 2,
       0, 0.067},
      {"no frame came: the gap is missed", {{0, 5}, {0.066, -2}, {0.1, 8}}, 0.1, 2, 1, 2, 0.034},
      {"no sequence: judged by time", {{0, 0}, {kNtsc, 0}, {4 * kNtsc, 0}}, 4 * kNtsc, 3, 0, 2, 0},
      {"a restarted sequence shows no gap", {{0, 900}, {0.033, 1}, {0.066, 2}}, 0.066, 3, 0, 0, 0},
      {"away at the end counts until the end", {{0, 1}, {0.5, -2}, {0.6, -2}}, 2.0, 1, 2, 0, 1.5},
      {"away from the start", {{0.2, -2}, {1.0, 7}}, 1.0, 1, 1, 0, 0.8},
  };
  for (const Case& c : cases) {
    FrameTally tally(kNtsc);
    for (const Grab& g : c.grabs) {
      // Only the negative marks stand for failures. A sequence of 0 must go in as a good grab,
      // since the case judged by time depends on it.
      if (g.sequence >= 0)
        tally.grabbed(g.t, uint64_t(g.sequence));
      else
        tally.failed(g.t, g.sequence == -1);
    }
    // Finishing closes an away stretch that is still open: failures from 0.5 on with the end at
    // 2.0 give 1.5 seconds.
    tally.finish(c.end);
    EXPECT_EQ(tally.frames(), c.frames) << c.what;
    EXPECT_EQ(tally.failedGrabs(), c.failed) << c.what;
    EXPECT_EQ(tally.missed(), c.missed) << c.what;
    // Away time is a sum of differences such as 0.1 - 0.033, which binary doubles do not hold
    // exactly, hence the tolerance.
    EXPECT_NEAR(tally.awaySeconds(), c.away, 1e-9) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Medians and outliers

Measurement measured(int32_t count, int32_t x, int32_t y, int32_t q) {
  // Builds a result as if both the spacers and the cross had been measured. `q` sets the slope of
  // the cross: 70 gives about 89.18 degrees, 35 about 88.36, 1 gives 45, and 0 stands for an
  // upright cross without an angle.
  Measurement m;
  m.countedSpacers = true;
  m.count = count;
  m.countText = IntToStr(count);
  m.locatedCross = true;
  m.cross.X = x;
  m.cross.Y = y;
  m.cross.xText = IntToStr(x);
  m.cross.yText = IntToStr(y);
  // A whole quotient gives the angle as the station computes it.
  m.cross.X1 = q == 0 ? 1 : 2;
  // X1 - X2 is 1, or 0 when q is 0, and Y2 - Y1 is q, so the quotient of the two differences is q
  // itself.
  m.cross.X2 = 1;
  m.cross.Y1 = 280;
  m.cross.Y2 = 280 + q;
  cross::FinishCrossResult(m.cross);
  // The position and its texts are set again after the finishing step, so the caller's x and y
  // hold whatever that step left in these fields.
  m.cross.X = x;
  m.cross.Y = y;
  m.cross.xText = IntToStr(x);
  m.cross.yText = IntToStr(y);
  return m;
}

// A result whose cross was looked for but not found. `locatedCross` stays true from measured() and
// only the cross itself is emptied, which keeps this apart from a run that never asked for the
// cross.
Measurement notFound(int32_t count) {
  Measurement m = measured(count, 0, 0, 0);
  m.cross = CrossResult();
  cross::FinishCrossResult(m.cross);
  return m;
}

TEST(Outliers, MedianMadAndTheBands) {
  // An empty median must answer 0 for both figures, so callers need no check for missing data.
  RunningMedian<int64_t> median;
  EXPECT_EQ(median.median(), 0);
  EXPECT_EQ(median.mad(), 0);
  for (int64_t v : {12, 30, 11, 12, 13, 12}) median.add(v);
  EXPECT_EQ(median.median(), 12);  // lower median of 11 12 12 12 13 30
  EXPECT_EQ(median.mad(), 0);      // deviations 0 0 0 1 1 18
  // An even number of values takes the lower of the two middle ones, here 468 rather than 469. One
  // value at 1000 moves neither the median nor the deviation, which is why the bands rest on these
  // and not on mean and variance.
  RunningMedian<int64_t> spread;
  for (int64_t v : {464, 466, 468, 470, 472, 1000}) spread.add(v);
  EXPECT_EQ(spread.median(), 468);
  EXPECT_EQ(spread.mad(), 2);  // lower median of 0 2 2 4 4 532: the far value does not widen it

  // The data's own band: X spread 466..470 around 468, so the band is
  // 468 ± 3 × 1.4826 × 2; a count that never varies keeps ± one step.
  ResultSpread data;
  for (int x : {466, 467, 468, 468, 469, 470}) data.add(resultPoint(measured(12, x, 355, 70), 0));
  data.add(resultPoint(notFound(0), 0));  // its zeros are no position
  // With no limit set, the bands come from the data's own spread.
  const Bands b = data.bands(Limits());
  EXPECT_FALSE(b.fromLimits);
  EXPECT_EQ(b.XMedian, 468);
  EXPECT_NEAR(b.X.high - b.X.low, 2 * 3 * 1.4826 * 1, 1e-9);  // MAD 1: deviations 0 0 1 1 2 2
  // All six found crosses came with a count of 12, so the deviation is 0. A band of no width would
  // mark every change of one, so it is kept at one step to each side.
  EXPECT_EQ(bandText(b.count), "11..13");
  EXPECT_EQ(bandText(b.Y), "354..356");

  Limits limits;
  std::string why;
  ASSERT_TRUE(addLimit("x=..470", limits, why)) << why;
  // One limit is enough to switch every band over to the limits. The count then has no band at
  // all, although the data could have given one.
  const Bands l = data.bands(limits);
  EXPECT_TRUE(l.fromLimits);
  EXPECT_EQ(bandText(l.X), "..470");
  EXPECT_FALSE(l.count.hasLow || l.count.hasHigh);

  // A result, the bands it is judged by and the exact set of flags expected, so a flag too many
  // fails as surely as one too few.
  struct Case {
    Measurement m;
    const Bands* bands;
    uint8_t off;
  };
  // The data's X band is 468 ± 4.4478, that is about 463.55 to 472.45, so 471 is inside and 473
  // outside. Band ends belong to the band: 13 passes 11..13, and 470 passes a limit of ..470. A
  // cross that was not found gets its own flag and none for X, Y or angle, even though its
  // position reads 0.
  const Case cases[] = {
      {measured(13, 471, 356, 70), &b, 0},  // at the bands' edges
      {measured(14, 468, 355, 70), &b, kOffCount},
      {measured(12, 473, 355, 70), &b, kOffX},
      {measured(12, 468, 353, 70), &b, kOffY},
      {measured(12, 468, 355, 1), &b, kOffTheta},  // 45 degrees against about 89
      {measured(12, 468, 355, 0), &b, 0},          // upright: no angle to judge
      {notFound(40), &b, kOffCount | kOffNotFound},
      {measured(40, 470, 0, 1), &l, 0},            // only X is limited
      {measured(40, 471, 0, 1), &l, kOffX},
      {notFound(12), &l, kOffNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(offFlags(resultPoint(c.m, 0), *c.bands), c.off) << c.m.count << " " << c.m.cross.X << " " << c.m.cross.Y;
}

// ---------------------------------------------------------------------------
// Statistics

TEST(ResultStats, TextAndJsonOfMinMeanMax) {
  // Before any result is added, the text shows a dash for each figure instead of a 0 that could be
  // taken for a measurement.
  ResultStats stats(Command::All);
  EXPECT_EQ(statsText(stats, "frames"),
            "spacers min - mean - max - cross X min - mean - max - Y min - mean - max - "
            "\xCE\xB8 min - mean - max - (0 frames) ok 0 \xCE\xB8=0 0");
  // The middle one is upright and has no angle. It counts for spacers, X and Y, but not for the
  // angle's min, mean and max, which rest on the other two.
  const Measurement a = measured(12, 470, 355, 70), b = measured(15, 471, 350, 0), c = measured(11, 469, 353, 35);
  stats.add(a);
  stats.add(b);
  stats.add(c);
  // Spacers average (12 + 15 + 11) / 3 and Y (355 + 350 + 353) / 3. The smallest angle belongs to
  // c, whose slope of 35 is less steep than a's 70. The upright cross is tallied at the end as θ=0
  // and not as ok.
  EXPECT_EQ(statsText(stats, "frames"),
            "spacers min 11 mean " + realText(38.0 / 3) + " max 15 cross X min 469 mean 470 max 471 Y min 350 mean " +
                realText(1058.0 / 3) + " max 355 \xCE\xB8 min " + c.cross.thetaText + " mean " +
                realText((a.cross.theta + c.cross.theta) / 2) + " max " + a.cross.thetaText +
                " (2 frames) ok 2 \xCE\xB8=0 1");
  EXPECT_EQ(statsJson(stats)["cross"]["theta"]["frames"], 2);
  EXPECT_EQ(statsJson(stats)["spacers"]["max"], 15);

  // The command decides what is reported: the same result carries a cross, yet neither the text
  // nor the JSON may mention it.
  ResultStats spacersOnly(Command::Spacers);
  spacersOnly.add(a);
  EXPECT_EQ(statsText(spacersOnly, "pictures"), "spacers min 12 mean 12 max 12");
  EXPECT_FALSE(statsJson(spacersOnly).contains("cross"));
}

// The summary line's means are texts like the station's θ label: they take
// the numeric locale's separator; the JSON numbers never do.
TEST(ResultStats, TextsTakeTheNumericLocaleAndJsonNumbersNever) {
  // Copied into a string because the pointer from setlocale may point to storage that the next
  // call overwrites.
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is missing (locale-gen)";
  ResultStats stats(Command::Spacers);
  stats.add(measured(12, 470, 355, 70));
  stats.add(measured(13, 470, 355, 70));
  // Both outputs are made while the comma locale is in force. Made after the restore, they would
  // prove nothing about it.
  const std::string text = statsText(stats, "frames");
  const std::string json = statsJson(stats).dump();
  // Restored before the checks, so a failed check cannot leave the process in the comma locale for
  // later tests.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "spacers min 12 mean 12,5 max 13");
  EXPECT_EQ(json, "{\"spacers\":{\"min\":12,\"mean\":12.5,\"max\":13}}");
}

// ---------------------------------------------------------------------------
// Work in order

TEST(InOrder, ResultsInOrderOnManyThreadsWithinTheWindow) {
  for (unsigned threads : {1u, 2u, 8u}) {
    // The counters are shared by all copies of the work and therefore atomic. An atomic cannot be
    // copied, so each copy holds pointers to them.
    std::atomic<int> running{0}, mostRunning{0};
    std::atomic<size_t> highestStarted{0};
    // A plain bool, like the plain vector `order` below: both are touched only in the take
    // function, which must be called for one item at a time.
    bool beyondWindow = false;
    struct Work {
      std::atomic<int>* running;
      std::atomic<int>* mostRunning;
      std::atomic<size_t>* highest;
      // Written without a lock: one copy a thread, or ThreadSanitizer says so.
      std::vector<size_t> mine;
      std::pair<size_t, size_t> operator()(size_t i) {
        const int now = ++*running;
        int most = *mostRunning;
        // Raises the maximum without a lock. A failed exchange loads the current value into
        // `most`, so the loop ends as soon as another thread has stored something at least as
        // high.
        while (now > most && !mostRunning->compare_exchange_weak(most, now)) {
        }
        size_t high = *highest;
        // The same lock-free maximum, here for the highest item number that any thread has begun.
        while (i > high && !highest->compare_exchange_weak(high, i)) {
        }
        mine.push_back(i);
        // Later items finish sooner, so order comes only from the taking.
        std::this_thread::sleep_for(std::chrono::microseconds((97 - i % 97) * 20));
        // Counted down only after the sleep, so a sleeping item still counts as running. Item 0
        // sleeps 97 × 20 = 1940 microseconds and item 96 only 20, which makes overlap and
        // finishing out of order likely.
        --*running;
        return {i, mine.size()};
      }
    };
    std::vector<size_t> order;
    // 300 items with a window of 16. The work object is passed once and copied for the threads,
    // each copy with its own `mine`.
    runInOrder(300, threads, 16, Work{&running, &mostRunning, &highestStarted, {}},
               [&](size_t i, std::pair<size_t, size_t> r) {
                 // While item i is being taken, no item beyond i + 16 may have started. Without
                 // this bound, finished results could pile up behind one slow item.
                 if (highestStarted > i + 16) beyondWindow = true;
                 order.push_back(r.first);
                 return true;
               });
    std::vector<size_t> expected(300);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(order, expected) << threads << " threads";
    EXPECT_FALSE(beyondWindow) << "work ran more than the window ahead of the taking";
    EXPECT_LE(mostRunning.load(), int(threads));
    // A single thread cannot overlap with itself, so only runs with more threads must show two
    // items under way at once.
    if (threads > 1) {
      EXPECT_GT(mostRunning.load(), 1) << "the work never ran at once";
    }
  }
}

// A held-up item (a file on a slow disk, a thread whose core was taken)
// stops only the taking: the other threads finish every item in the window
// meanwhile, and the taker, asleep for that one item, wakes when it ends.
TEST(InOrder, AHeldUpItemHoldsUpOnlyTheTaking) {
  // Serves as the number of items and as the window. With a smaller window the other 59 items
  // could not all start while item 0 is held up.
  constexpr size_t kItems = 60;
  std::atomic<size_t> othersDone{0};
  const auto work = [&](size_t i) {
    if (i != 0) {
      ++othersDone;
      return true;
    }
    // The deadline turns a run that waits for item 0 into a failed check instead of a test that
    // hangs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (othersDone < kItems - 1 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // True only if the other 59 items were all done before item 0 ended, false if the deadline
    // came first.
    return othersDone == kItems - 1;
  };
  std::vector<size_t> order;
  bool othersFirst = false;
  // Item 0 is taken first and carries the verdict in its result. The order must still be 0 to 59,
  // although item 0 finished last.
  runInOrder(kItems, 4, kItems, work, [&](size_t i, bool r) {
    if (i == 0) othersFirst = r;
    order.push_back(i);
    return true;
  });
  EXPECT_TRUE(othersFirst) << "the other items waited for the held-up one";
  ASSERT_EQ(order.size(), kItems);
  for (size_t i = 0; i < kItems; ++i) EXPECT_EQ(order[i], i);
}

TEST(InOrder, AnErrorOrAStopEndsTheRunAtItsTurn) {
  std::vector<size_t> taken;
  const auto work = [](size_t i) {
    // Thrown on whichever thread runs the item, perhaps while earlier items are still unfinished
    // or untaken.
    if (i == 5) throw std::runtime_error("item 5");
    return i;
  };
  const auto take = [&](size_t i, size_t) {
    taken.push_back(i);
    return true;
  };
  // The error reaches the caller only at item 5's turn. Items 0 to 4 are taken first, and results
  // of later items that may already have run are dropped.
  EXPECT_THROW(runInOrder(40, 4, 8, work, take), std::runtime_error);
  EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2, 3, 4}));

  // A take that says stop ends the run there, on one thread or many.
  for (unsigned threads : {1u, 4u}) {
    taken.clear();
    // The item whose take returns false has itself been taken: 2 is pushed before `i < 2` turns
    // false, so the list is 0, 1, 2.
    runInOrder(40, threads, 8, [](size_t i) { return i; }, [&](size_t i, size_t) {
      taken.push_back(i);
      return i < 2;
    });
    EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2})) << threads;
  }
}

// A caller given the threads' copies of the work gets the very copies that
// ran the items (the buffers it leaves to the process's exit), one a thread.
TEST(InOrder, TheThreadsCopiesOfTheWorkAreLeftToTheCaller) {
  struct Work {
    std::vector<size_t> ran;
    size_t operator()(size_t i) {
      ran.push_back(i);
      return i;
    }
  };
  for (unsigned threads : {1u, 4u}) {
    std::vector<Work> kept;
    // The last argument receives the copies once the run is over. One thread also hands back one
    // copy, so callers need no special case.
    runInOrder(50, threads, 8, Work(), [](size_t, size_t) { return true; }, &kept);
    ASSERT_EQ(kept.size(), threads);
    std::vector<size_t> ran;
    for (const Work& copy : kept) ran.insert(ran.end(), copy.ran.begin(), copy.ran.end());
    // Which thread runs which item changes from run to run, so only the sorted union can be
    // compared. Equal to 0..49, it shows that no item was lost or run twice.
    std::sort(ran.begin(), ran.end());
    std::vector<size_t> all(50);
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    EXPECT_EQ(ran, all) << threads << " threads";
  }
}

// ---------------------------------------------------------------------------
// Marked frames written off the grab loop

// Whether thread `tid` of this process is asleep (state S in its stat line).
bool threadSleeps(pid_t tid) {
  // If the thread has already ended there is no such file, the line stays empty and the answer is
  // false.
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The line reads like "123 (name) S ...". The name may itself hold spaces and brackets, so the
  // last closing bracket is the one that ends it, and the state letter stands two places further
  // on.
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

TEST(MarkedWriter, WritesInOrderWaitsWhenFullAndReportsFailures) {
  // The mutex and the list are declared before the writer, whose function refers to them, so they
  // are destroyed after it.
  std::mutex gate;
  std::vector<std::string> written;  // only the writer thread appends, under `gate`
  // Held from before the writer exists, which stops it inside its first write until the test lets
  // go.
  std::unique_lock<std::mutex> held(gate);
  MarkedWriter writer(
      [&](const std::string& path, const Frame& frame, std::string& why) {
        std::lock_guard<std::mutex> lock(gate);
        written.push_back(path + ":" + std::to_string(frame[0]));
        // The reason is filled in for every path, also for those that succeed. Only "b" returns
        // false, so the failure list shows whether the writer goes by the return value and not by
        // the text.
        why = "cannot write " + path;
        return path != "b";
      },
      2);
  // The disk is held: the writer takes "a" and waits; two more fit the queue.
  writer.add("a", Frame(1, 1));
  // Each frame is one byte with its own value, so the entry "b:2" shows that path and pixels
  // stayed together.
  writer.add("b", Frame(1, 2));
  std::atomic<bool> addingD{false}, added{false};
  std::atomic<pid_t> thirdTid{0};
  // A thread of its own, because the add of "d" has to block, and the test's thread must stay free
  // to watch it and to release the gate.
  std::thread third([&] {
    // The kernel's thread number, which is the one that names the entries under /proc/self/task.
    thirdTid = pid_t(syscall(SYS_gettid));
    // This add may itself wait briefly if the writer has not yet picked up "a". `addingD` is set
    // only after it returns, so a sleep seen later belongs to "d".
    writer.add("c", Frame(1, 3));
    addingD = true;
    writer.add("d", Frame(1, 4));  // beyond the two waiting: waits for room
    added = true;
  });
  // The state itself, not a pause: the thread has gone to sleep inside the
  // add of "d" (a writer that took it would have returned and set `added`).
  ASSERT_TRUE(test_support::WaitUntil([&] { return addingD && threadSleeps(thirdTid); }, 10000))
      << "the add of a frame beyond the queue never waited";
  EXPECT_FALSE(added) << "a full queue took another frame";
  // Once the gate is free the writer goes on, which makes room in the queue and wakes the waiting
  // add.
  held.unlock();
  // Joined before finish(), so that "d" is surely in the queue when the writer is told to end.
  third.join();
  writer.finish();
  std::lock_guard<std::mutex> lock(gate);
  EXPECT_EQ(written, (std::vector<std::string>{"a:1", "b:2", "c:3", "d:4"}));
  // A failed write does not stop the writer: "c" and "d" were still written after "b" failed.
  // Taking the failures also empties the list, so each is reported once.
  EXPECT_EQ(writer.takeFailures(), std::vector<std::string>{"cannot write b"});
  EXPECT_TRUE(writer.takeFailures().empty());
}

// ---------------------------------------------------------------------------
// Reading saved pictures

// A station picture's rows are read straight into the frame; files of the
// same size with another header, and files of another size, go the plain
// way. Either way the reader gives what the picture decoder gives, with one
// reader kept from file to file as a run keeps it.
TEST(FrameReader, StationPicturesAndLookAlikesReadAsThePictureDecoderReadsThem) {
  std::vector<uint8_t> station = NewBmpFile24(kFrameWidth, kFrameHeight);
  // The term b / 1920 changes with each row of 640 × 3 bytes. Without it, rows two apart would be
  // identical, as 2 × 1920 × 7 is a multiple of 256, and a mix-up of rows could go unseen.
  for (size_t b = kBmpHeaderSize; b < station.size(); ++b) station[b] = uint8_t(b * 7 + b / 1920);
  // Makes a copy of the station picture with one header field replaced. In a BMP header, offset 10
  // holds where the pixels start, 18 the width, 22 the height and 28 the bits per pixel.
  const auto with = [&station](int at, int32_t value) {
    std::vector<uint8_t> bytes = station;
    std::memcpy(&bytes[size_t(at)], &value, 4);  // little-endian, as the header
    return bytes;
  };
  std::vector<uint8_t> longer = station;
  longer.push_back(0);
  const std::vector<uint8_t> shorter(station.begin(), station.end() - 1);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"station picture", station},
      {"rows top first", with(22, -kFrameHeight)},
      {"480 x 640, the same size", [&] {
         // Swapping width and height keeps the file size, since 480 × 3 × 640 equals 640 × 3 × 480
         // and neither row length needs padding. A check of the size alone would take this file
         // for a station picture.
         std::vector<uint8_t> bytes = with(18, kFrameHeight);
         std::memcpy(&bytes[22], &kFrameWidth, 4);
         return bytes;
       }()},
      {"pixels a byte later", with(10, int32_t(kBmpHeaderSize) + 1)},
      {"32 bits a pixel", with(28, 32)},
      {"a byte after the rows", longer},
      {"the last byte missing", shorter},
  };
  test_support::TempDir dir;
  // One reader serves all cases, so anything left over from the picture before would show up as a
  // wrong frame or reason.
  FrameReader reader;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.path() / "picture.bmp";
    test_support::WriteFile(path, c.bytes);
    cepci32::Picture expected;
    std::string expectedWhy;
    // The plain decoder sets the standard, asked for the bottom row first because that is how the
    // reader's frame is laid out.
    bool expectedOk = cepci32::decodePicture(c.bytes.data(), c.bytes.size(), expected, expectedWhy,
                                             cepci32::RowOrder::BottomFirst);
    // The decoder accepts any size, while the reader takes only 640 x 480. The expected refusal is
    // therefore worded here.
    if (expectedOk && (expected.width != kFrameWidth || expected.height != kFrameHeight)) {
      expectedOk = false;
      expectedWhy = "picture is " + std::to_string(expected.width) + " x " + std::to_string(expected.height) +
                    ", not 640 x 480";
    }
    // Both ways in must agree on the same file: the general read and the one for a path already
    // known to be a regular file.
    for (const bool regular : {false, true}) {
      std::string why;
      const bool ok = regular ? reader.readRegularFile(path.string(), why) : reader.read(path.string(), why);
      ASSERT_EQ(ok, expectedOk) << why;
      if (ok)
        EXPECT_TRUE(reader.frame() == expected.bgr);
      else
        EXPECT_EQ(why, expectedWhy);
    }
    // Asked for the first rows, the reader reads only those of a station
    // picture, and any other picture whole, with the same reasons.
    std::fill(reader.frame().begin(), reader.frame().end(), uint8_t(0xA5));
    bool whole = false;
    std::string why;
    ASSERT_EQ(reader.readFirstRows(path.string(), 100, whole, why), expectedOk) << why;
    if (!expectedOk) {
      EXPECT_EQ(why, expectedWhy);
      // A refused picture leaves no pixels to compare, only the reason just checked.
      continue;
    }
    // Only the unchanged station file may be read in part. Every look-alike that can be read at
    // all must be reported as whole.
    EXPECT_EQ(whole, c.bytes != station);
    const size_t rowsRead = whole ? kFrameBytes : size_t(100) * kFrameRowBytes;
    EXPECT_TRUE(std::equal(expected.bgr.begin(), expected.bgr.begin() + rowsRead, reader.frame().begin()));
    // The bytes past the rows read must still hold the fill value, which shows that they were not
    // touched. For a picture read whole this range is empty and the check passes by itself.
    EXPECT_TRUE(std::all_of(reader.frame().begin() + rowsRead, reader.frame().end(), [](uint8_t b) { return b == 0xA5; }));
  }
}

// ---------------------------------------------------------------------------
// Thumbnails

std::vector<uint8_t> greyFrame() {
  std::vector<uint8_t> frame(kFrameBytes);
  // 7919 leaves 2 when divided by 7, so the added values run 0, 2, 4, 6, 1, 3, 5 and repeat. The
  // noise is the same on every run and averages 136.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(133 + (i * 7919 % 7));  // 133..139
  return frame;
}

void setPixel(std::vector<uint8_t>& frame, int x, int y, uint8_t b, uint8_t g, uint8_t r) {
  // Callers give y from the top, but the frame stores its bottom row first: y = 355 is stored row
  // 480 - 1 - 355 = 124. Each pixel is blue, green, red.
  uint8_t* p = &frame[(size_t(kFrameHeight - 1 - y) * kFrameWidth + size_t(x)) * 3];
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

TEST(Thumbnail, OneMarkerPixelSurvivesAndNoiseIsSmoothed) {
  std::vector<uint8_t> frame = greyFrame();
  setPixel(frame, 470, 355, 0, 0, 255);  // a red marker, picture coordinates
  const Thumbnail thumb = makeThumbnail(frame);
  ASSERT_EQ(thumb.rgb.size(), size_t(kThumbnailWidth) * kThumbnailHeight * 3);
  // The thumbnail is the other way round from the frame: top row first, and red, green, blue.
  const auto at = [&](int x, int y) { return &thumb.rgb[(size_t(y) * kThumbnailWidth + size_t(x)) * 3]; };
  // A thumbnail pixel stands for a 4 x 4 block, so the marker falls into column 117, row 88. It
  // must come out pure red, where a plain average of 16 pixels would fade it into the grey.
  const uint8_t* marker = at(470 / 4, 355 / 4);
  EXPECT_EQ(std::vector<uint8_t>(marker, marker + 3), (std::vector<uint8_t>{255, 0, 0}));
  const uint8_t* plain = at(10, 10);
  // Ordinary blocks are averaged, so they come out close to 136, the middle of 133..139.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(plain[c], 136, 2);

  // The PNG decodes back to the very pixels (the card's own decoder).
  const std::string png = thumbnailPng(thumb);
  cepci32::Picture picture;
  std::string why;
  ASSERT_TRUE(cepci32::decodePicture(reinterpret_cast<const uint8_t*>(png.data()), png.size(), picture, why)) << why;
  ASSERT_EQ(picture.width, kThumbnailWidth);
  ASSERT_EQ(picture.height, kThumbnailHeight);
  for (size_t i = 0; i < thumb.rgb.size(); i += 3) {
    // The decoder gives blue first and the thumbnail red first, so the outer two channels are
    // compared crosswise.
    ASSERT_EQ(picture.bgr[i], thumb.rgb[i + 2]) << i;
    ASSERT_EQ(picture.bgr[i + 2], thumb.rgb[i]) << i;
  }
}

// ---------------------------------------------------------------------------
// The report page

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // Counts matches that do not overlap. `what` must not be empty, or the search would stay at the
  // same place forever.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(Report, EveryPictureUpToTheLimitThenOutliersOnly) {
  // What goes into a report and how many rows and images must come out. The rows include one for
  // the file that failed, which has no image, hence the + 1 below.
  struct Case {
    int pictures;
    std::vector<int> outliers;  // picture numbers with a count far off
    int rows, images;
    bool note;
  };
  const Case cases[] = {
      {12, {3, 9}, 12 + 1, 12, false},
      {int(kAllRowsLimit), {100}, int(kAllRowsLimit) + 1, int(kAllRowsLimit), false},
      // Past the limit: the early outlier kept its thumbnail among the first
      // pictures; the late ones were kept as they came.
      {int(kAllRowsLimit) + 150, {7, 350, 420}, 3 + 1, 3, true},
  };
  const std::vector<uint8_t> frame = greyFrame();
  const Thumbnail thumb = makeThumbnail(frame);
  for (const Case& c : cases) {
    Report report(Command::All, false);
    for (int i = 1; i <= c.pictures; ++i) {
      const bool off = std::find(c.outliers.begin(), c.outliers.end(), i) != c.outliers.end();
      // Ordinary counts alternate between 12 and 13, so the data's band covers both, while 30 is
      // far outside. The position is the same for all, so only counts can be off.
      const Measurement m = measured(off ? 30 : 12 + i % 2, 470, 355, 70);
      report.addMeasured("dir/p" + std::to_string(i) + ".bmp", m, i, "results " + std::to_string(i), thumb);
    }
    // The name holds angle brackets on purpose: it must reach the page escaped, or it would be
    // read as markup.
    report.addFailed("bad <1>.bmp", "not a BMP or PNG picture");
    const std::string html = report.html("freeze-measure all: test");
    EXPECT_EQ(count(html, "<tr class=\"picture"), c.rows) << c.pictures;
    EXPECT_EQ(count(html, "<img "), c.images) << c.pictures;
    EXPECT_EQ(count(html, "<tr class=\"picture outlier\""), int(c.outliers.size())) << c.pictures;
    EXPECT_EQ(count(html, "<circle class=\"off\""), 0) << "counts are off, not positions";
    // However many pictures share the count of 30, they make a single bar, so there is one marked
    // bar in each case.
    EXPECT_EQ(count(html, "rect class=\"bar off\""), 1) << c.pictures;
    // The note about left-out rows may appear only when rows really were left out.
    EXPECT_EQ(html.find("id=\"rows-note\"") != std::string::npos, c.note) << c.pictures;
    EXPECT_NE(html.find("bad &lt;1&gt;.bmp"), std::string::npos);
    // Self-contained: nothing to fetch, nothing to run.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_FALSE(std::regex_search(html, std::regex("(https?:|//[a-z]|url\\()"))) << c.pictures;
  }
}

// Decodes standard base64 with its padding; nullopt on any other character.
std::optional<std::string> fromBase64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  for (size_t at = 0; at < text.size(); at += 4) {
    uint32_t group = 0;
    int padding = 0;
    for (size_t i = at; i < at + 4; ++i) {
      const size_t digit = kDigits.find(text[i]);
      // Padding counts only in the last two places of the whole text. An equals sign anywhere else
      // is no digit and is refused below, as is a digit that follows padding.
      if (text[i] == '=' && i + 2 >= text.size()) ++padding;
      else if (digit == std::string::npos || padding) return std::nullopt;
      group = group << 6 | uint32_t(digit == std::string::npos ? 0 : digit);
    }
    // Four digits make 24 bits, and each padding sign takes one byte off the end. "QQ==" gives the
    // group 0x410000 with two paddings, so only the first byte, 0x41, is kept.
    for (int k = 0; k < 3 - padding; ++k) bytes += char(group >> (16 - 8 * k));
  }
  return bytes;
}

// Each thumbnail is embedded as its PNG's exact bytes, whatever the PNG's
// length leaves over a multiple of three (the padding's three cases).
TEST(Report, ThumbnailsEmbeddedAsTheirPngBytes) {
  // The remainders met so far. Base64 ends differently for each of 0, 1 and 2 bytes left over, so
  // all three have to be seen.
  std::set<size_t> leftOver;
  for (uint8_t shade = 0; leftOver.size() < 3 && shade < 60; ++shade) {
    std::vector<uint8_t> frame = greyFrame();
    // Moving and tinting one marker pixel changes what is compressed, and with it, now and then,
    // the length of the PNG.
    setPixel(frame, 100 + shade, 200, shade, 0, 255);
    const Thumbnail thumb = makeThumbnail(frame);
    const std::string png = thumbnailPng(thumb);
    // A remainder already tested is skipped before the costlier step of building a page.
    if (!leftOver.insert(png.size() % 3).second) continue;
    Report report(Command::Spacers, false);
    report.addMeasured("p.bmp", measured(12, 470, 355, 70), 1, "spacers 12", thumb);
    const std::string html = report.html("freeze-measure spacers: 1 file");
    const std::string lead = "src=\"data:image/png;base64,";
    const size_t start = html.find(lead);
    ASSERT_NE(start, std::string::npos);
    const size_t end = html.find('"', start + lead.size());
    const std::optional<std::string> embedded = fromBase64(html.substr(start + lead.size(), end - start - lead.size()));
    ASSERT_TRUE(embedded) << "not base64";
    EXPECT_TRUE(*embedded == png) << "PNG of " << png.size() << " bytes";
  }
  // Fails if 60 shades did not yield all three remainders, so the test cannot pass with a padding
  // case left untried.
  EXPECT_EQ(leftOver.size(), 3u);
}

TEST(Report, WatchRowsInTimeWithPositionOutliersMarked) {
  Report report(Command::Cross, true);
  for (int i = 1; i <= 30; ++i) {
    // Frame 17 reads X = 0 with the cross still counted as found, so it is a far-off position and
    // not a missing one. The other frames move between 470 and 472.
    Measurement m = measured(0, i == 17 ? 0 : 470 + i % 3, 355, 70);
    // As when only the cross is asked for: the count must then be left out of the page instead of
    // shown as 0.
    m.countedSpacers = false;
    report.addMeasured("frame " + std::to_string(i), m, i * kNtsc, "r", makeThumbnail(greyFrame()));
  }
  report.setRunFacts({"frames 30", "failed grabs 0"});
  const std::string html = report.html("freeze-measure watch");
  // The run's facts come first, then the results. The one zero enters the mean: (30 × 470 + 30 -
  // 472) / 30 = 455.3.
  EXPECT_NE(html.find("<li>frames 30</li><li>failed grabs 0</li><li>cross X: min 0, mean 455.3, max 472</li>"),
            std::string::npos);
  // X = 0 lies far below the bulk: a marker at the edge with its value.
  EXPECT_EQ(count(html, "<g class=\"clipped\">"), 1);
  EXPECT_EQ(count(html, "<tr class=\"picture outlier\""), 1);
  EXPECT_EQ(html.find("plot-count"), std::string::npos) << "no spacer count was asked for";
  EXPECT_NE(html.find("seconds since the start"), std::string::npos);
}

TEST(Report, SummaryFiguresRoundedOneALine) {
  ResultStats stats(Command::All);
  // Four results, of which one has no cross and one an upright cross.
  for (const Measurement& m : {measured(12, 470, 355, 70), measured(15, 471, 350, 0), measured(11, 469, 353, 35),
                               notFound(0)})
    stats.add(m);
  // The count of the picture without a cross still enters its mean, (12 + 15 + 11 + 0) / 4 = 9.5.
  // X and Y are averaged over the three found crosses, so the zeros do not pull them down, and the
  // angle over the two that have one. The θ=0 tally of 2 takes in both the upright cross and the
  // missing one.
  EXPECT_EQ(statsLines(stats, "pictures"),
            (std::vector<std::string>{"spacer count: min 0, mean 9.5, max 15", "cross X: min 469, mean 470.0, max 471",
                                      "cross Y: min 350, mean 352.7, max 355",
                                      "cross \xCE\xB8: min 88.36\xC2\xB0, mean 88.77\xC2\xB0, max 89.18\xC2\xB0 "
                                      "(2 pictures with an angle)",
                                      "ok 2, \xCE\xB8=0 2", "pictures whose cross was not found: 1"}));
  // A small negative value that rounds to zero must lose its sign, so the page never shows "-0.0".
  EXPECT_EQ(fixedText(-0.04, 1), "0.0");
  EXPECT_EQ(fixedText(2.25, 1), "2.2");  // the nearest double lies below 2.25
}

TEST(Report, LimitsShadeThePlotsAndColourTheRows) {
  Limits limits;
  std::string why;
  // Both ends for the count and only an upper one for X. Y and the angle stay free and must not be
  // judged.
  ASSERT_TRUE(addLimit("spacers=11..13", limits, why)) << why;
  ASSERT_TRUE(addLimit("x=..470", limits, why)) << why;
  Report report(Command::All, false, limits);
  const Thumbnail thumb = makeThumbnail(greyFrame());
  report.addMeasured("in.bmp", measured(12, 470, 355, 70), 1, "in", thumb);
  report.addMeasured("many.bmp", measured(14, 470, 355, 70), 2, "many", thumb);
  // Breaks two rules at once, a count below 11 and a missing cross. Its row lists both reasons,
  // yet it adds only one to the number of failing pictures.
  report.addMeasured("blank.bmp", notFound(0), 3, "blank", thumb);
  const std::string html = report.html("freeze-measure all: 3 files");
  EXPECT_EQ(count(html, "<tr class=\"picture verdict-pass\""), 1);
  EXPECT_EQ(count(html, "<tr class=\"picture verdict-fail\""), 2);
  EXPECT_NE(html.find("fail: spacers 14 &gt; 13"), std::string::npos);
  EXPECT_NE(html.find("fail: spacers 0 &lt; 11; cross not found"), std::string::npos);
  // The heading names the limits that are set and says that the band comes from them, not from the
  // data.
  EXPECT_NE(html.find("data-band=\"limits\">2 of 3 pictures fail the limits (spacer count 11..13, X ..470)"),
            std::string::npos);
  EXPECT_NE(html.find("band: the limits ..470)"), std::string::npos);
  EXPECT_NE(html.find("<li>pass 1</li><li>fail 2</li>"), std::string::npos);
}

TEST(Report, HistogramOfTheBulkWithFarCountsAtItsEdges) {
  const PlotBand band{true, true, 22, 24};
  // Pairs of a count and how many pictures had it. Drawn to one scale, 500 would squeeze 23 and 24
  // together, so far values are gathered in bars at the edges.
  const std::string svg = histogramSvg("h", "counts", {{0, 1}, {1, 1}, {23, 40}, {24, 3}, {500, 2}}, band);
  // 0 and 1 share the left edge's bar, 500 has the right one; 23 and 24 are bars of their own.
  EXPECT_EQ(count(svg, "<g class=\"clipped\"><rect class=\"bar off\""), 2) << svg;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // 1 would become part of the escape.
  EXPECT_NE(svg.find("<title>0\xE2\x80\x93" "1: 2</title>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<title>500: 2</title>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect class=\"bar\" x="), std::string::npos);
  // The search text has no closing quote, so it matches plain and marked bars alike: the left
  // edge, 23, 24 and the right edge.
  EXPECT_EQ(count(svg, "<rect class=\"bar"), 4);
  // Ticks stay inside the range at round steps: 465.2 to 469.8 starts at 466 and ends at 469. The
  // last argument is the smallest step allowed.
  EXPECT_EQ(niceTicks(465.2, 469.8, 5, 0.01), (std::vector<double>{466, 467, 468, 469}));
  EXPECT_EQ(niceTicks(0, 300, 4, 1), (std::vector<double>{0, 100, 200, 300}));
  EXPECT_EQ(niceTicks(1, 3, 8, 1), (std::vector<double>{1, 2, 3}));  // whole pictures, never halves
}

TEST(Report, HtmlTextEscapesAndKeepsOnlyWellFormedUtf8) {
  // The control character becomes a question mark and the stray byte 0xFF the replacement
  // character U+FFFD, while the two bytes of θ pass unchanged.
  EXPECT_EQ(htmlText("a&b<c>\"d'\x01\xCE\xB8\xFF"), "a&amp;b&lt;c&gt;&quot;d&#39;?\xCE\xB8\xEF\xBF\xBD");
  // At most two decimals, with no trailing zeros or bare point: -2.5 stays as it is and 12 shows
  // none.
  EXPECT_EQ(shortNumber(89.1789), "89.18");
  EXPECT_EQ(shortNumber(-2.5), "-2.5");
  EXPECT_EQ(shortNumber(12), "12");
}

// ---------------------------------------------------------------------------
// Command line of the new commands and flags

bool parse(std::vector<std::string> words, Options& options, std::string& why) {
  std::vector<char*> argv;
  // A writable array, because argv takes char* and a string literal may not be changed through
  // one.
  static char name[] = "freeze-measure";
  argv.push_back(name);
  // The words were passed by value, so these pointers lead to the function's own writable copies,
  // which live until the parse has returned.
  for (std::string& w : words) argv.push_back(w.data());
  return parseOptions(int(argv.size()), argv.data(), options, why);
}

TEST(Options, WatchJobsReportFramesSecondsEvery) {
  Options o;
  std::string why;
  // Options may stand before, between and after the command words, with their value as the next
  // word or after an equals sign.
  ASSERT_TRUE(parse({"--frames", "20", "--seconds=1.5", "watch", "all", "--every", "3", "--report", "r.html"}, o, why))
      << why;
  EXPECT_TRUE(o.watch);
  EXPECT_EQ(o.command, Command::All);
  EXPECT_EQ(o.frames, 20);
  EXPECT_EQ(o.seconds, 1.5);
  EXPECT_EQ(o.every, 3);
  EXPECT_EQ(o.reportPath, "r.html");
  ASSERT_TRUE(parse({"-j", "8", "spacers", "a.bmp"}, o, why)) << why;
  EXPECT_EQ(o.threads, 8u);
  ASSERT_TRUE(parse({"--jobs=3", "cross", "a.bmp"}, o, why)) << why;
  EXPECT_EQ(o.threads, 3u);

  // The forms getopt_long takes, each the same as the others.
  const std::vector<std::string> sameJobs[] = {
      {"-j4", "all", "a.bmp"}, {"-j", "4", "all", "a.bmp"}, {"--jobs=4", "all", "a.bmp"},
      {"all", "--jobs", "4", "a.bmp"}, {"all", "a.bmp", "-j4"},
  };
  for (const auto& words : sameJobs) {
    ASSERT_TRUE(parse(words, o, why)) << ::testing::PrintToString(words) << why;
    EXPECT_EQ(o.threads, 4u) << ::testing::PrintToString(words);
    EXPECT_EQ(o.files, std::vector<std::string>{"a.bmp"}) << ::testing::PrintToString(words);
  }
  // "--" ends the options: what follows is a file, also "-j4" and "-".
  ASSERT_TRUE(parse({"--json", "all", "--", "-j4", "-", "--json"}, o, why)) << why;
  // After the double dash even "--json" is a file name, though the same word before it was an
  // option.
  EXPECT_EQ(o.files, (std::vector<std::string>{"-j4", "-", "--json"}));
  // Earlier parses left 4 in this same object, so 0 shows that each parse starts from the defaults
  // and carries nothing over.
  EXPECT_EQ(o.threads, 0u);
  // Short flags may be joined, here h with j and its value 2. Asking for help lifts the need for a
  // command.
  ASSERT_TRUE(parse({"-hj2"}, o, why)) << why;
  EXPECT_TRUE(o.help);
  // Neither "-" as the list's name nor an empty file list is refused here, because the names are
  // to come from the list.
  ASSERT_TRUE(parse({"--files-from", "-", "--null", "cross"}, o, why)) << why;
  EXPECT_EQ(o.filesFrom, "-");
  EXPECT_TRUE(o.nullSeparated);
  EXPECT_TRUE(o.files.empty());
  ASSERT_TRUE(parse({"--limit", "spacers=..24", "--limit=theta=89.5..90.5", "--csv", "all", "a.bmp"}, o, why)) << why;
  EXPECT_TRUE(o.csv);
  // An end that is left out is marked as absent, not stored as 0, which would be a real limit. In
  // "--limit=theta=89.5..90.5" only the first equals sign parts the option from its value.
  EXPECT_TRUE(o.limits.spacers.set && !o.limits.spacers.hasLow && o.limits.spacers.high == 24);
  EXPECT_TRUE(o.limits.theta.hasLow && o.limits.theta.low == 89.5 && o.limits.theta.highText == "90.5");
  EXPECT_FALSE(o.limits.x.set);

  // Command lines that must be refused, each with its exact message. In "-j all a.bmp" the word
  // "all" is taken as the value of -j, so the complaint is about the number and not about a
  // missing command.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"-j", "0", "all", "a.bmp"}, "-j needs a number of threads from 1 to 256"},
      {{"-j", "x", "all", "a.bmp"}, "-j needs a number of threads from 1 to 256"},
      {{"-j", "all", "a.bmp"}, "-j needs a number of threads from 1 to 256"},
      {{"--frames", "-1", "watch", "all"}, "--frames needs a number of frames from 1 up"},
      {{"--seconds", "1,5", "watch", "all"}, "--seconds needs a positive number of seconds"},
      {{"--seconds", "0", "watch", "all"}, "--seconds needs a positive number of seconds"},
      {{"watch"}, "watch needs a command (spacers, cross or all)"},
      {{"watch", "all", "a.bmp"}, "watch measures the card's frames and takes no files"},
      {{"-j", "2", "watch", "all"}, "-j is for the file commands; watch measures each frame as it comes"},
      {{"--frames", "3", "all", "a.bmp"}, "--frames is for watch"},
      {{"--every", "3", "all", "a.bmp"}, "--every is for watch"},
      {{"--report", "", "all", "a.bmp"}, "--report needs a file name"},
      {{"all", "a.bmp", "-j"}, "-j needs a number of threads from 1 to 256"},
      {{"all", "a.bmp", "--jobs"}, "-j needs a number of threads from 1 to 256"},
      {{"--json=yes", "all", "a.bmp"}, "--json takes no value"},
      {{"--bogus", "all", "a.bmp"}, "unknown option --bogus"},
      {{"-x", "all", "a.bmp"}, "unknown option -x"},
      {{"--null", "all", "a.bmp"}, "--null is for --files-from"},
      {{"--files-from", "list", "watch", "all"}, "--files-from is for the file commands; watch measures the card's frames"},
      {{"--json", "--csv", "all", "a.bmp"}, "--json and --csv are two forms of the same lines: give one"},
      {{"--limit", "x=1..", "spacers", "a.bmp"}, "an x, y or theta limit needs the cross or all command"},
      {{"--limit", "spacers=1..", "cross", "a.bmp"}, "a spacers limit needs the spacers or all command"},
      {{"--limit", "x=..", "all", "a.bmp"},
       "--limit x=..: give NAME=LOW..HIGH (spacers, x, y or theta; one end may be left out)"},
      {{"--limit", "x=5", "all", "a.bmp"},
       "--limit x=5: give NAME=LOW..HIGH (spacers, x, y or theta; one end may be left out)"},
      {{"--limit", "x=1,5..2", "all", "a.bmp"},
       "--limit x=1,5..2: give NAME=LOW..HIGH (spacers, x, y or theta; one end may be left out)"},
      {{"--limit", "x=9..2", "all", "a.bmp"}, "--limit x=9..2: the low end lies above the high end"},
      {{"--limit", "count=1..2", "all", "a.bmp"}, "--limit count=1..2: no result named count (spacers, x, y or theta)"},
      {{"--limits", "/no/such/limits", "all", "a.bmp"}, "--limits /no/such/limits: No such file or directory"},
      {{"verify", "--limit", "x=1..2", "log"}, "verify takes no options, only results logs"},
  };
  for (const auto& [words, text] : refused) {
    EXPECT_FALSE(parse(words, o, why)) << words[0];
    // The same string is reused throughout, so comparing the full text also shows that each
    // refusal writes its own reason over the last one.
    EXPECT_EQ(why, text) << words[0];
  }
}

}  // namespace
