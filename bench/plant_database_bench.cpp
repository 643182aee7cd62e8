// The plant's results database on this machine, with the shipped
// results.sql and rsyslog.conf on a private PostgreSQL 15 cluster and a
// private rsyslogd (as plant_database_test runs them):
//   1. a click's line, written as the station writes it, to its row in the
//      table: median and 99th percentile, alone and with many
//      freeze-measure watch --results-log writers at 29.97 frames a second;
//   2. the rows a second one rsyslogd and one PostgreSQL take (a backlog of
//      watch lines drained), against PostgreSQL's own COPY of the same lines
//      through the same trigger as the floor, and so how many line monitors
//      (or stations) at 29.97 lines a second one database serves.
// Not a Google Benchmark: each figure is one timed run of many lines.
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClickTime.h"
#include "MeasurementJson.h"
#include "ResultLine.h"
#include "ResultsLog.h"
#include "support/Files.h"
#include "support/PlantServers.h"
#include "support/Program.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;
using Clock = std::chrono::steady_clock;

const fs::path kShipped = fs::path(FREEZE_SOURCE_DIR) / "record" / "plant";
const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";
constexpr const char* kDatabase = "freeze_results";
constexpr const char* kShipper = "station_shipper";
constexpr double kFramePeriodMs = 1001.0 / 30.0;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "plant_database_bench: %s\n", why.c_str());
  std::exit(1);
}

int64_t EpochMicros() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

class Plant {
 public:
  Plant() : db_(dir_.path() / "postgres") {
    PostgresCluster::PrepareFolderForServer(dir_.path());
    std::string why;
    if (!db_.Init(why) || !db_.Start(why)) Fail(why);
    const std::string password = RandomHex();
    Admin("postgres", std::string("CREATE DATABASE ") + kDatabase + " ENCODING 'UTF8' TEMPLATE template0");
    const ProgramRun loaded = db_.Psql(kDatabase, PostgresCluster::kAdmin, {"-f", (kShipped / "results.sql").string()});
    if (loaded.exitStatus != 0) Fail("results.sql: " + loaded.err);
    Admin(kDatabase, std::string("CREATE ROLE ") + kShipper + " LOGIN IN ROLE freeze_shipper PASSWORD '" + password + "'");
    db_.AddLogin(kShipper, password);
  }

  // A shipper following every *.jsonl in `logs`, with a work folder of its own.
  std::unique_ptr<Rsyslog> Shipper(const std::string& name, const fs::path& logs) {
    fs::create_directories(logs);
    std::string conf = ReadFileText(kShipped / "rsyslog.conf");
    const std::map<std::string, std::string> site = {
        {"freeze_ship@db.plant.example:5432/freeze_results",
         std::string(kShipper) + "@" + UriSocketHost(db_.SocketDir().string()) + ":5432/" + kDatabase},
        {"/var/lib/freeze/results/*.jsonl", (logs / "*.jsonl").string()}};
    for (const auto& [shipped, value] : site) {
      const size_t at = conf.find(shipped);
      if (at == std::string::npos) Fail("the shipped rsyslog.conf lacks " + shipped);
      conf.replace(at, shipped.size(), value);
    }
    const fs::path siteConf = dir_.path() / (name + ".conf");
    WriteFile(siteConf, conf);
    auto shipper = std::make_unique<Rsyslog>(dir_.path() / name, siteConf, db_.ClientEnvironment());
    shipper->Start();
    return shipper;
  }

  void Admin(const std::string& database, const std::string& sql) const {
    const ProgramRun run = db_.Psql(database, PostgresCluster::kAdmin, {"-c", sql});
    if (run.exitStatus != 0) Fail(sql + ": " + run.err);
  }
  std::string Value(const std::string& sql) const { return db_.Value(kDatabase, PostgresCluster::kAdmin, sql); }
  int64_t Rows() const { return std::stoll(Value("SELECT count(*) FROM results")); }

  // Polls every 100 ms until `least` rows are there; the seconds it took, or -1.
  double WaitForRows(int64_t least, double timeoutSeconds) const {
    const auto start = Clock::now();
    while (Rows() < least) {
      if (std::chrono::duration<double>(Clock::now() - start).count() > timeoutSeconds) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // Milliseconds from each bench line's write to its row.
  std::vector<double> Latencies() const {
    const std::string text = Value(
        "SELECT string_agg((extract(epoch FROM received) * 1000000 - (line->>'writtenMicros')::bigint)::text, ' ') "
        "FROM results WHERE line ? 'writtenMicros'");
    std::vector<double> ms;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      ms.push_back(std::stod(text.substr(at, end - at)) / 1000);
      at = end + 1;
    }
    return ms;
  }

  ProgramRun AsShipper(const std::vector<std::string>& args) const {
    return db_.Psql(kDatabase, kShipper, args, 600000);
  }

  const fs::path& Dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  PostgresCluster db_;
};

// A station's click lines, one every `everyMs`, each stamped with the
// microsecond it is written.
void WriteClicks(const fs::path& log, int lines, int everyMs) {
  ResultsLog writer(log.string());
  for (int i = 0; i < lines; ++i) {
    JsonRecord line = ResultLineStart("spacers", ClickTimeNow().iso);
    line["spacers"] = SpacerCountJson(17, "17");
    line["writtenMicros"] = EpochMicros();
    std::string why;
    if (!writer.Append(std::move(line), why)) Fail(log.string() + ": " + why);
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
}

void PrintLatency(const char* what, const std::vector<double>& ms) {
  std::printf("  %-46s %5zu lines  median %7.1f ms (%5.2f frame periods)  p99 %7.1f ms (%5.2f)\n", what, ms.size(),
              Percentile(ms, 0.5), Percentile(ms, 0.5) / kFramePeriodMs, Percentile(ms, 0.99),
              Percentile(ms, 0.99) / kFramePeriodMs);
}

}  // namespace

int main() {
  constexpr int kClicks = 200, kClickEveryMs = 50;
  constexpr int kWatches = 16;
  constexpr int kBacklog = 100000;
  Plant plant;
  std::printf("plant database bench: PostgreSQL 15 and rsyslogd on the shipped files, on this machine\n");

  // 1. Click to row, alone, then beside the line monitors.
  const fs::path live = plant.Dir() / "live";
  std::unique_ptr<Rsyslog> shipper = plant.Shipper("rsyslog-live", live);
  WriteClicks(live / "warm-up.jsonl", 20, 50);
  if (plant.WaitForRows(20, 60) < 0) Fail("the shipper delivers nothing:\n" + shipper->Messages());
  plant.Admin(kDatabase, "TRUNCATE results");
  WriteClicks(live / "station.jsonl", kClicks, kClickEveryMs);
  if (plant.WaitForRows(kClicks, 60) < 0) Fail("not every click arrived");
  std::printf("\nFrom a click's line written to its row in the table:\n");
  PrintLatency("one station, a click every 50 ms", plant.Latencies());

  plant.Admin(kDatabase, "TRUNCATE results");
  std::vector<std::unique_ptr<Program>> watches;
  for (int i = 0; i < kWatches; ++i) {
    const std::string log = (live / ("monitor-" + std::to_string(i) + ".jsonl")).string();
    watches.push_back(std::make_unique<Program>(
        "/bin/sh", std::map<std::string, std::string>{{"FREEZE_STATION", "monitor " + std::to_string(i)}},
        std::vector<std::string>{"-c", "exec '" + kTool + "' --results-log '" + log + "' watch all >/dev/null"}));
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  WriteClicks(live / "station-beside.jsonl", kClicks, kClickEveryMs);
  for (auto& watch : watches) watch->Signal(SIGINT);
  for (auto& watch : watches) watch->Wait(30000);
  int64_t watchLines = 0;
  for (int i = 0; i < kWatches; ++i)
    watchLines += int64_t(ReadLines(live / ("monitor-" + std::to_string(i) + ".jsonl")).size());
  if (plant.WaitForRows(kClicks + watchLines, 120) < 0) Fail("not every line arrived beside the monitors");
  char beside[96];
  std::snprintf(beside, sizeof beside, "the same beside %d watches at 29.97 lines/s", kWatches);
  PrintLatency(beside, plant.Latencies());
  shipper->Stop();

  // 2. A backlog of watch lines (the monitors' own, under new ids), drained
  // by the shipper, then copied in by PostgreSQL itself.
  std::vector<std::string> sample = ReadLines(live / "monitor-0.jsonl");
  if (sample.empty()) Fail("the monitors wrote nothing");
  const fs::path backlogDir = plant.Dir() / "backlog", copyFile = plant.Dir() / "backlog-copy.txt";
  fs::create_directories(backlogDir);
  std::string backlog;
  for (int i = 0; i < kBacklog; ++i) {
    std::string line = sample[size_t(i) % sample.size()];
    const size_t id = line.find("\"id\":\"") + 6;
    line.replace(id, line.find('"', id) - id, "backlog-" + std::to_string(i));
    backlog += line + "\n";
  }
  WriteFile(copyFile, backlog);
  plant.Admin(kDatabase, "TRUNCATE results");
  WriteFile(backlogDir / "monitors.jsonl", backlog);
  std::unique_ptr<Rsyslog> drainer = plant.Shipper("rsyslog-backlog", backlogDir);
  const double shipped = plant.WaitForRows(kBacklog, 600);
  if (shipped < 0) Fail("the backlog did not arrive:\n" + drainer->Messages());
  drainer->Stop();

  plant.Admin(kDatabase, "TRUNCATE results");
  // Each line one value: no character of it is special to this CSV form.
  const auto copyStart = Clock::now();
  const ProgramRun copied =
      plant.AsShipper({"-c", "\\copy results_arrival (line) FROM '" + copyFile.string() +
                                 "' WITH (FORMAT csv, QUOTE e'\\x01', DELIMITER e'\\x02')"});
  const double copySeconds = std::chrono::duration<double>(Clock::now() - copyStart).count();
  if (copied.exitStatus != 0 || plant.Rows() != kBacklog) Fail("COPY: " + copied.err);

  const double shippedRate = kBacklog / shipped, copyRate = kBacklog / copySeconds;
  std::printf("\nRows a second, %d watch lines of %zu bytes on average:\n", kBacklog, backlog.size() / kBacklog);
  std::printf("  rsyslogd + ompgsql, one INSERT a line        %9.0f rows/s (%6.2f s)\n", shippedRate, shipped);
  std::printf("  PostgreSQL's COPY of the same lines (floor)  %9.0f rows/s (%6.2f s)\n", copyRate, copySeconds);
  std::printf("\nRatios:\n");
  std::printf("  shipped rows/s over COPY's                   %7.3f x\n", shippedRate / copyRate);
  std::printf("  line monitors at 29.97 lines/s one database takes through one shipper: %.0f (COPY: %.0f)\n",
              shippedRate / 29.97, copyRate / 29.97);
  return 0;
}
