// The plant's results database end to end, with the real servers: a
// private PostgreSQL 15 cluster loaded with the shipped results.sql, and
// rsyslogd on the shipped rsyslog.conf (only its site settings filled in)
// following the logs of two stations (the real window, clicked, in child
// processes, plant_station.cpp) and one freeze-measure watch --results-log. While
// they write, the database is stopped for more than 10 s, rsyslogd is
// killed and started again, and a station is killed and started again; at
// the end the table holds each whole line of the logs exactly once, and the
// hourly view's figures are those the logs give.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cepci32/Scene.h"
#include "support/Files.h"
#include "support/JsonSamples.h"
#include "support/PlantServers.h"
#include "support/Program.h"
#include "support/TempDir.h"
#include "vcl/BmpFile.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace test_support;
using Clock = std::chrono::steady_clock;

const std::string kTool = std::string(FREEZE_BINARY_DIR) + "/tools/freeze-measure";
// The station program of this test (plant_station.cpp).
const std::string kStation = std::string(FREEZE_BINARY_DIR) + "/tests/plant_station";
const fs::path kShipped = fs::path(FREEZE_SOURCE_DIR) / "record" / "plant";

constexpr const char* kDatabase = "freeze_results";
constexpr const char* kShipper = "station_shipper";
constexpr const char* kReader = "quality_engineer";

// Strings that would end an SQL literal or a JSON string early if either
// were not escaped: quotes, a backslash, a statement of their own, a line
// break (escaped in the JSON line), rsyslog's own property syntax, dollar
// quotes, and text beyond ASCII.
const std::string kHostile = "it's \"3\" \\ \\n '); DROP TABLE results; -- %msg% $$ $t$\n\xE7\xB7\x9A \xC3\xBC";

// The shipped configuration with the site's settings put in; each must be
// there exactly once, so a changed shipped file cannot go untested.
std::string SiteConfiguration(const std::map<std::string, std::string>& settings) {
  std::string text = ReadFileText(kShipped / "rsyslog.conf");
  for (const auto& [shipped, site] : settings) {
    const size_t at = text.find(shipped);
    if (at == std::string::npos || text.find(shipped, at + 1) != std::string::npos) {
      ADD_FAILURE() << "the shipped rsyslog.conf does not hold the site setting " << shipped << " once";
      continue;
    }
    text.replace(at, shipped.size(), site);
  }
  return text;
}

struct LogLine {
  std::string text;
  Json json;
};

// Every whole line of the logs, by id; pieces (no JSON object with an id)
// apart.
struct LogContents {
  std::map<std::string, LogLine> byId;
  std::vector<std::string> pieces;
  size_t repeatedIds = 0;
};

LogContents ReadLogs(const std::vector<fs::path>& files) {
  LogContents logs;
  for (const fs::path& file : files) {
    for (const std::string& text : ReadLines(file)) {
      const Json json = Json::parse(text, nullptr, false);
      if (json.is_object() && json.contains("id") && json["id"].is_string()) {
        logs.repeatedIds += !logs.byId.emplace(json["id"].get<std::string>(), LogLine{text, json}).second;
      } else {
        logs.pieces.push_back(text);
      }
    }
  }
  return logs;
}

// The hourly view's figures, worked out from the lines themselves.
struct Hour {
  int64_t measurements = 0, saves = 0, savesFailed = 0;
  std::vector<double> counts, xs, ys, thetas;
  std::vector<std::pair<std::string, std::string>> pictures;  // (time, id) order, as the view sorts them
  std::map<std::pair<std::string, std::string>, std::string> pictureAt;
};

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / double(v.size());
}

double PopulationStddev(const std::vector<double>& v) {
  const double mean = Mean(v);
  double squares = 0;
  for (double x : v) squares += (x - mean) * (x - mean);
  return std::sqrt(squares / double(v.size()));
}

std::map<std::pair<std::string, std::string>, Hour> HoursOf(const LogContents& logs) {
  std::map<std::pair<std::string, std::string>, Hour> hours;
  for (const auto& [id, line] : logs.byId) {
    const Json& j = line.json;
    // All clocks here run in UTC: the hour is the time's first 13 characters.
    Hour& h = hours[{j["station"].get<std::string>(), j["time"].get<std::string>().substr(0, 13)}];
    const std::string command = j["command"];
    if (command == "spacers" || command == "cross" || command == "all") ++h.measurements;
    if (j.contains("spacers")) h.counts.push_back(j["spacers"]["count"].get<double>());
    if (j.contains("cross")) {
      h.xs.push_back(j["cross"]["X"].get<double>());
      h.ys.push_back(j["cross"]["Y"].get<double>());
      if (j["cross"]["theta"].is_number()) h.thetas.push_back(j["cross"]["theta"].get<double>());
    }
    if (command == "save") {
      ++h.saves;
      h.savesFailed += j.contains("error");
      if (j.contains("history") && j["history"].is_string()) {
        h.pictures.push_back({j["time"], id});
        h.pictureAt[{j["time"], id}] = j["history"];
      }
    }
  }
  return hours;
}

// Letters that no compression shortens much, as an index entry would.
std::string Scrambled(size_t size) {
  std::string text;
  uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += char('a' + (state >> 16) % 26);
  }
  return text;
}

// Asks `done` every 300 ms (each time a psql run) until it holds or the time is up.
bool Within(int timeoutMs, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return true;
}

void ExpectNear(const Json& got, const std::vector<double>& values, double want, const char* what) {
  if (values.empty()) {
    EXPECT_TRUE(got.is_null()) << what << ": " << got;
    return;
  }
  ASSERT_TRUE(got.is_number()) << what << ": " << got;
  EXPECT_NEAR(got.get<double>(), want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

class PlantDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    PostgresCluster::PrepareFolderForServer(dir_.path());
    fs::create_directories(LogDir());
    fs::create_directories(Drive() / "temp");
    fs::create_directories(History());
    fs::create_directories(HostilePicture().parent_path());
    // The second station's pictures come from a file whose path is hostile.
    std::vector<uint8_t> picture = NewBmpFile24(640, 480);
    cepci32::renderSceneFrame(5, 40, picture.data() + kBmpHeaderSize);
    WriteFile(HostilePicture(), picture);
  }

  fs::path LogDir() const { return dir_.path() / "logs"; }
  fs::path Drive() const { return dir_.path() / "drive"; }
  fs::path History() const { return dir_.path() / ("pictures " + kHostile); }
  fs::path HostilePicture() const { return dir_.path() / ("source " + kHostile) / ("panel " + kHostile + ".bmp"); }
  fs::path StopFile() const { return dir_.path() / "stop"; }
  fs::path LogOf(const std::string& writer) const { return LogDir() / (writer + ".jsonl"); }

  std::unique_ptr<Program> StartStation(const std::string& name, const std::string& source) {
    std::map<std::string, std::string> env{{"FREEZE_TEST_PLANT_STOP", StopFile().string()},
                                           {"FREEZE_STATION", name},
                                           {"FREEZE_RESULTS_LOG", LogOf(name).string()},
                                           {"FREEZE_SAVE_HISTORY", History().string()},
                                           {"FREEZE_DRIVE_D", Drive().string()},
                                           {"CEPCI32_SOURCE", source},
                                           {"TZ", "UTC0"}};
    const std::string command = "exec '" + kStation + "' >>'" +
                                (dir_.path() / (name + ".out")).string() + "' 2>&1";
    return std::make_unique<Program>("/bin/sh", env, std::vector<std::string>{"-c", command});
  }

  // A killed station cannot remove its message-box log; its pid file names it.
  void RemoveBoxLogOf(const std::string& name) {
    const std::string pid = ReadFileText(dir_.path() / (name + ".pid"));
    std::error_code ignored;
    fs::remove(fs::temp_directory_path() / ("freeze-test-boxes-" + pid + ".log"), ignored);
  }

  int64_t Rows(const PostgresCluster& db, const std::string& table) const {
    return std::stoll(db.Value(kDatabase, PostgresCluster::kAdmin, "SELECT count(*) FROM " + table));
  }

  // The ids of the lines in results.
  std::set<std::string> StoredIds(const PostgresCluster& db) const {
    std::set<std::string> stored;
    for (const Json& id :
         Json::parse(db.Value(kDatabase, kReader, "SELECT coalesce(json_agg(id), '[]') FROM results")))
      stored.insert(id.get<std::string>());
    return stored;
  }

  // At least `least` rows in results within the time.
  bool WaitForRows(const PostgresCluster& db, int64_t least, int timeoutMs) const {
    return Within(timeoutMs, [&] { return Rows(db, "results") >= least; });
  }


  // The cluster running with the shipped results.sql loaded and the site's
  // login roles, each in one of the shipped group roles.
  void StartResultsDatabase(PostgresCluster& db) const {
    std::string why;
    ASSERT_TRUE(db.Init(why)) << why;
    ASSERT_TRUE(db.Start(why)) << why;
    const std::string shipperPassword = RandomHex(), readerPassword = RandomHex();
    ASSERT_EQ(db.Psql("postgres", PostgresCluster::kAdmin,
                      {"-c", std::string("CREATE DATABASE ") + kDatabase + " ENCODING 'UTF8' TEMPLATE template0"})
                  .exitStatus,
              0);
    const ProgramRun loaded =
        db.Psql(kDatabase, PostgresCluster::kAdmin, {"-f", (kShipped / "results.sql").string()});
    ASSERT_EQ(loaded.exitStatus, 0) << loaded.err;
    ASSERT_EQ(db.Psql(kDatabase, PostgresCluster::kAdmin,
                      {"-c", std::string("CREATE ROLE ") + kShipper + " LOGIN IN ROLE freeze_shipper PASSWORD '" +
                                 shipperPassword + "'",
                       "-c", std::string("CREATE ROLE ") + kReader + " LOGIN IN ROLE freeze_reader PASSWORD '" +
                                 readerPassword + "'"})
                  .exitStatus,
              0);
    db.AddLogin(kShipper, shipperPassword);
    db.AddLogin(kReader, readerPassword);
  }

  // The shipped rsyslog.conf pointed at this database and at the logs here.
  fs::path WriteSiteConfiguration(const PostgresCluster& db) const {
    const fs::path siteConf = dir_.path() / "freeze-plant.conf";
    WriteFile(siteConf,
              SiteConfiguration({{"freeze_ship@db.plant.example:5432/freeze_results",
                                  std::string(kShipper) + "@" + UriSocketHost(db.SocketDir().string()) + ":5432/" +
                                      kDatabase},
                                 {"/var/lib/freeze/results/*.jsonl", (LogDir() / "*.jsonl").string()}}));
    return siteConf;
  }

  TempDir dir_;
};

// The read position rsyslogd keeps for each log (imfile's state files).
std::map<std::string, uintmax_t> KeptPositions(const Rsyslog& shipper) {
  std::map<std::string, uintmax_t> kept;
  for (const auto& entry : fs::directory_iterator(shipper.WorkDir())) {
    if (entry.path().filename().string().rfind("imfile-state:", 0) != 0) continue;
    const Json state = Json::parse(ReadFileText(entry.path()), nullptr, false);
    if (state.is_object()) kept[state.value("filename", "")] = state.value("curr_offs", uintmax_t(0));
  }
  return kept;
}

TEST_F(PlantDatabase, EveryLineArrivesOnceThroughOutagesAndCrashesAndTheViewsAddUp) {
  PostgresCluster db(dir_.path() / "postgres");
  ASSERT_NO_FATAL_FAILURE(StartResultsDatabase(db));
  std::string why;
  // The shipper may add lines and nothing else.
  EXPECT_NE(db.Psql(kDatabase, kShipper, {"-c", "SELECT count(*) FROM results"}).exitStatus, 0);
  EXPECT_NE(db.Psql(kDatabase, kShipper, {"-c", "DELETE FROM results_arrival"}).exitStatus, 0);

  Rsyslog shipper(dir_.path() / "rsyslog", WriteSiteConfiguration(db), db.ClientEnvironment());
  const ProgramRun checked = shipper.Check();
  ASSERT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
  shipper.Start();

  std::unique_ptr<Program> stationA = StartStation("line 1", "scene");
  std::unique_ptr<Program> stationB = StartStation("line 2 " + kHostile, "file:" + HostilePicture().string());
  // Its printed lines go to a file: a pipe no one reads would stop it.
  Program watch("/bin/sh", {{"TZ", "UTC0"}, {"FREEZE_STATION", "monitor"}},
                {"-c", "exec '" + kTool + "' --results-log '" + LogOf("monitor").string() +
                           "' --seconds 240 watch all >'" + (dir_.path() / "monitor.out").string() + "' 2>&1"});
  ASSERT_TRUE(Within(90000, [&] {
    return std::stoll(db.Value(kDatabase, PostgresCluster::kAdmin,
                               "SELECT count(DISTINCT station) FROM results WHERE command <> 'save'")) == 3;
  }))
      << "not every writer's lines arrived\n"
      << shipper.Messages();

  // The database goes away for 12 s; meanwhile the shipper crashes and comes back.
  ASSERT_TRUE(db.Stop());
  const auto stopped = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  shipper.Kill();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  shipper.Start();
  std::this_thread::sleep_for(std::chrono::seconds(12) - (Clock::now() - stopped));
  const size_t writtenWhileAway =
      ReadLogs({LogOf("line 1"), LogOf("line 2 " + kHostile), LogOf("monitor")}).byId.size();
  ASSERT_TRUE(db.Start(why)) << why;
  ASSERT_TRUE(WaitForRows(db, int64_t(writtenWhileAway), 90000)) << "the lines written meanwhile did not arrive\n"
                                                                 << shipper.Messages();

  // A station crashes and is started again on its log.
  const int64_t beforeCrash = Rows(db, "results");
  stationA->Signal(SIGKILL);
  stationA->Wait(30000);
  RemoveBoxLogOf("line 1");
  stationA = StartStation("line 1", "scene");
  // A piece of a line, as a full disk leaves one, is kept apart and holds
  // nothing up.
  const std::string piece = "{\"time\":\"2026-12-25T10:00:00.000+00:00\",\"command\":\"spacers\",\"id\":\"cut";
  // A whole line longer than rsyslog's usual 8 kB arrives whole; one whose
  // station no index can hold is kept apart, as a piece is.
  const std::string longLine = "{\"time\":\"2026-12-25T10:00:00.000+00:00\",\"command\":\"spacers\",\"id\":\"long\","
                               "\"station\":\"monitor\",\"pid\":1,\"source\":\"file:/" +
                               std::string(20000, 'a') + "\",\"spacers\":{\"count\":1,\"text\":\"1\"}}";
  const std::string unindexable = "{\"time\":\"2026-12-25T10:00:00.000+00:00\",\"command\":\"spacers\",\"id\":\"huge\","
                                  "\"station\":\"" + Scrambled(10000) + "\"}";
  {
    std::ofstream log(LogOf("monitor"), std::ios::app | std::ios::binary);
    log << piece + "\n" + longLine + "\n" + unindexable + "\n";
  }
  ASSERT_TRUE(WaitForRows(db, beforeCrash + 20, 60000));
  std::this_thread::sleep_for(std::chrono::seconds(2));

  WriteFile(StopFile(), std::string());
  for (Program* station : {stationA.get(), stationB.get()}) {
    const ProgramRun run = station->Wait(60000);
    EXPECT_TRUE(run.exited && run.exitStatus == 0) << "a station did not end by itself";
  }
  watch.Signal(SIGINT);
  const ProgramRun watched = watch.Wait(30000);
  EXPECT_EQ(watched.exitStatus, 0) << ReadFileText(dir_.path() / "monitor.out");

  // Every whole line arrives, however long the stations' last lines take.
  const LogContents logs = ReadLogs({LogOf("line 1"), LogOf("line 2 " + kHostile), LogOf("monitor")});
  EXPECT_EQ(logs.repeatedIds, 0u);
  EXPECT_EQ(logs.pieces, std::vector<std::string>{piece});
  ASSERT_EQ(logs.byId.count("huge"), 1u);
  LogContents whole = logs;
  whole.byId.erase("huge");
  // The programs' lines for the schema check; the two made up here are no
  // station's.
  for (const auto& [id, line] : logs.byId) {
    if (id != "long" && id != "huge") test_support::KeepJsonLines("results-log", line.text);
  }
  EXPECT_TRUE(Within(90000, [&] { return Rows(db, "results") >= int64_t(whole.byId.size()); }))
      << Rows(db, "results") << " of " << whole.byId.size() << " lines arrived\n"
      << shipper.Messages();
  ASSERT_TRUE(Within(30000, [&] { return Rows(db, "results_rejected") >= 2; }));
  shipper.Stop();
  // Stopped cleanly, the shipper kept each log's read position: its end.
  std::map<std::string, uintmax_t> kept = KeptPositions(shipper);
  for (const std::string& writer : {std::string("line 1"), "line 2 " + kHostile, std::string("monitor")}) {
    EXPECT_EQ(kept[LogOf(writer).string()], fs::file_size(LogOf(writer))) << writer;
  }

  // Exactly the lines of the logs, each once, each whole.
  const std::string table =
      db.Value(kDatabase, kReader, "SELECT coalesce(json_agg(json_build_object('id', id, 'line', line)), '[]') FROM results");
  std::map<std::string, Json> stored;
  for (const Json& row : Json::parse(table)) stored[row["id"]] = row["line"];
  EXPECT_EQ(stored.size(), whole.byId.size());
  ASSERT_EQ(stored.count("long"), 1u);
  EXPECT_EQ(stored["long"], Json::parse(longLine));
  size_t missing = 0, different = 0;
  for (const auto& [id, line] : whole.byId) {
    const auto row = stored.find(id);
    if (row == stored.end()) {
      ++missing;
      ADD_FAILURE() << "never stored:\n" << line.text;
    } else if (row->second != line.json) {
      ++different;
      ADD_FAILURE() << "stored differently:\n" << line.text << "\n" << row->second.dump();
    }
  }
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(different, 0u);
  const Json rejected =
      Json::parse(db.Value(kDatabase, kReader, "SELECT json_agg(line ORDER BY length(line)) FROM results_rejected"));
  EXPECT_EQ(rejected, Json::array({piece, unindexable}));

  // The hostile station's lines arrived as written, and changed nothing:
  // the tables are the shipped ones, the door keeps no row.
  std::set<std::string> hostileSources, hostileStations;
  for (const auto& [id, row] : stored) {
    if (row["station"] != "line 2 " + kHostile) continue;
    hostileStations.insert(row["station"]);
    hostileSources.insert(row["source"]);
  }
  EXPECT_EQ(hostileStations.size(), 1u);
  EXPECT_EQ(hostileSources, std::set<std::string>{"file:" + HostilePicture().string()});
  EXPECT_EQ(std::stoll(db.Value(kDatabase, kReader,
                                "SELECT count(*) FROM results WHERE picture LIKE '%DROP TABLE results%'")),
            std::stoll(db.Value(kDatabase, kReader, "SELECT count(*) FROM results WHERE command = 'save'")));
  EXPECT_EQ(db.Value(kDatabase, PostgresCluster::kAdmin,
                     "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = 'public'"),
            "results,results_arrival,results_rejected");
  EXPECT_EQ(Rows(db, "results_arrival"), 0);
  std::cout << "lines: " << logs.byId.size() << " in the logs, " << stored.size() << " rows; saves "
            << db.Value(kDatabase, kReader, "SELECT count(*) FROM results WHERE command = 'save'") << "; by station "
            << db.Value(kDatabase, kReader,
                        "SELECT string_agg(left(station, 7) || ' ' || n, ', ') FROM "
                        "(SELECT station, count(*) AS n FROM results GROUP BY station ORDER BY station) s")
            << std::endl;

  // The hourly view against the same figures worked out from the logs.
  const Json view = Json::parse(db.Value(
      kDatabase, kReader,
      "SELECT json_agg(json_build_object('station', station, 'hour', to_char(hour AT TIME ZONE 'UTC', "
      "'YYYY-MM-DD\"T\"HH24'), 'row', to_jsonb(h))) FROM results_hourly h"));
  const auto hours = HoursOf(whole);
  ASSERT_EQ(view.size(), hours.size());
  for (const Json& entry : view) {
    const auto key = std::make_pair(entry["station"].get<std::string>(), entry["hour"].get<std::string>());
    SCOPED_TRACE(key.first + " " + key.second);
    const auto found = hours.find(key);
    ASSERT_NE(found, hours.end());
    const Hour& h = found->second;
    const Json& row = entry["row"];
    EXPECT_EQ(row["measurements"], h.measurements);
    EXPECT_EQ(row["counts"], h.counts.size());
    EXPECT_EQ(row["crosses"], h.xs.size());
    EXPECT_EQ(row["angles"], h.thetas.size());
    const auto extreme = [](const std::vector<double>& v, bool high) {
      return v.empty() ? 0.0 : high ? *std::max_element(v.begin(), v.end()) : *std::min_element(v.begin(), v.end());
    };
    const std::pair<const char*, const std::vector<double>*> columns[] = {
        {"count", &h.counts}, {"x", &h.xs}, {"y", &h.ys}, {"theta", &h.thetas}};
    for (const auto& [name, values] : columns) {
      const std::string column = name;
      ExpectNear(row[column + "_min"], *values, extreme(*values, false), (column + "_min").c_str());
      ExpectNear(row[column + "_max"], *values, extreme(*values, true), (column + "_max").c_str());
      if (column == "count") {
        ExpectNear(row["count_mean"], *values, values->empty() ? 0 : Mean(*values), "count_mean");
      } else {
        ExpectNear(row[column + "_stddev"], *values, values->empty() ? 0 : PopulationStddev(*values),
                   (column + "_stddev").c_str());
      }
    }
    EXPECT_EQ(row["saves"], h.saves);
    EXPECT_EQ(row["saves_failed"], h.savesFailed);
    std::vector<std::pair<std::string, std::string>> order = h.pictures;
    std::sort(order.begin(), order.end());
    Json pictures = Json::array();
    for (const auto& at : order) pictures.push_back(h.pictureAt.at(at));
    EXPECT_EQ(row["pictures"], pictures);
  }
  // Both stations saved pictures, the hostile one too.
  EXPECT_GE(std::stoll(db.Value(kDatabase, kReader, "SELECT count(DISTINCT station) FROM results_pictures")), 2);
  EXPECT_TRUE(db.Stop());
}

// rsyslogd keeps a log's read position early (when it first tells the log
// by its start), while the lines before it may still wait for the
// database: a crash then must not lose them. Here the database is away the
// whole time the first shipper runs, so no line is stored before the crash.
TEST_F(PlantDatabase, LinesReadBeforeAShipperCrashArriveAfterIt) {
  PostgresCluster db(dir_.path() / "postgres");
  ASSERT_NO_FATAL_FAILURE(StartResultsDatabase(db));
  ASSERT_TRUE(db.Stop());
  Rsyslog shipper(dir_.path() / "rsyslog", WriteSiteConfiguration(db), db.ClientEnvironment());
  shipper.Start();
  const fs::path log = LogOf("line 1");
  std::set<std::string> written;
  // Written one at a time, so the position is kept after the first lines
  // rather than before them.
  for (int i = 0; i < 6; ++i) {
    const std::string id = "crash-" + std::to_string(i);
    written.insert(id);
    std::ofstream(log, std::ios::app | std::ios::binary)
        << "{\"time\":\"2026-12-25T10:00:0" << i << ".000+00:00\",\"command\":\"spacers\",\"id\":\"" << id
        << "\",\"station\":\"line 1\",\"pid\":1,\"spacers\":{\"count\":" << i << ",\"text\":\"" << i << "\"}}\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(Within(30000, [&] { return KeptPositions(shipper)[log.string()] > 0; }))
      << "rsyslogd kept no read position\n"
      << shipper.Messages();
  shipper.Kill();

  std::string why;
  ASSERT_TRUE(db.Start(why)) << why;
  shipper.Start();
  ASSERT_TRUE(WaitForRows(db, int64_t(written.size()), 60000))
      << Rows(db, "results") << " of " << written.size() << " lines arrived\n"
      << shipper.Messages();
  EXPECT_EQ(StoredIds(db), written);
  shipper.Stop();
  EXPECT_TRUE(db.Stop());
}

// The shipper's connection is cut again and again while a burst of lines
// goes through, the server staying up, so each cut is answered at once by a
// new connection: every line arrives, each once.
TEST_F(PlantDatabase, LinesWhoseConnectionIsCutMidBatchAllArrive) {
  PostgresCluster db(dir_.path() / "postgres");
  ASSERT_NO_FATAL_FAILURE(StartResultsDatabase(db));
  Rsyslog shipper(dir_.path() / "rsyslog", WriteSiteConfiguration(db), db.ClientEnvironment());
  shipper.Start();
  const fs::path log = LogOf("line 1");
  constexpr int kLines = 3000;
  std::set<std::string> written;
  {
    std::ofstream out(log, std::ios::app | std::ios::binary);
    for (int i = 0; i < kLines; ++i) {
      const std::string id = "cut-" + std::to_string(i);
      written.insert(id);
      out << "{\"time\":\"2026-12-25T10:00:00.000+00:00\",\"command\":\"spacers\",\"id\":\"" << id
          << "\",\"station\":\"line 1\",\"pid\":1,\"spacers\":{\"count\":" << i % 40 << ",\"text\":\""
          << i % 40 << "\"}}\n";
    }
  }
  // Cut the shipper's sessions until the lines are in, or for a bounded time.
  int cuts = 0;
  for (const auto until = Clock::now() + std::chrono::seconds(60);
       Clock::now() < until && Rows(db, "results") < kLines;) {
    cuts += std::stoi(db.Value(kDatabase, PostgresCluster::kAdmin,
                               std::string("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                           "WHERE usename = '") + kShipper + "'"));
  }
  EXPECT_GT(cuts, 0) << "no session was cut";
  EXPECT_TRUE(WaitForRows(db, kLines, 60000)) << Rows(db, "results") << " of " << kLines << " lines arrived\n"
                                              << shipper.Messages();
  EXPECT_EQ(StoredIds(db), written);
  shipper.Stop();
  EXPECT_TRUE(db.Stop());
}

}  // namespace
