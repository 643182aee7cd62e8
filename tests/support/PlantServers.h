// A private PostgreSQL 15 cluster and a private rsyslogd for the plant's
// results database, each in a folder of the test's own: the database listens
// only on a socket in its folder (no TCP at all), rsyslogd runs in the
// foreground with its own work folder, and both are stopped when the object
// goes. The database server runs as `nobody` when the test runs as root (as
// CI does), since PostgreSQL refuses to run as root; the clients (psql,
// rsyslogd) run as the test and read their passwords from a password file
// only the test can read.
#ifndef TESTS_SUPPORT_PLANTSERVERS_H
#define TESTS_SUPPORT_PLANTSERVERS_H

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/Program.h"

namespace test_support {

// Where Debian's postgresql-15 keeps its server programs (not on the path).
inline const std::string kPostgresBin = "/usr/lib/postgresql/15/bin";

// 32 hex digits from the kernel's generator: passwords no one else knows.
inline std::string RandomHex() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bits[16] = {};
  random.read(reinterpret_cast<char*>(bits), sizeof bits);
  std::string hex;
  char digits[3];
  for (unsigned char b : bits) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

// A file only the test's user may read (the client library refuses a
// password file others can read).
inline void WritePrivateFile(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, text);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// "/a/b" as a connection URI's host: each "/" as %2F.
inline std::string UriSocketHost(const std::string& folder) {
  std::string host;
  for (char c : folder) host += c == '/' ? std::string("%2F") : std::string(1, c);
  return host;
}

class PostgresCluster {
 public:
  static constexpr const char* kAdmin = "plant_admin";

  // `dir` is the cluster's own folder (made here); the folders above it
  // must let the server's user pass (PrepareFolderForServer).
  explicit PostgresCluster(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~PostgresCluster() {
    if (running_) Stop("immediate");
  }
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Lets the server's user (nobody, under root) through `folder` without
  // reading it.
  static void PrepareFolderForServer(const std::filesystem::path& folder) {
    if (geteuid() != 0) return;
    chmod(folder.c_str(), 0711);
    // Every folder above must let others through too (a TMPDIR under /root
    // would not): said plainly rather than as initdb's puzzled complaint.
    for (std::filesystem::path up = folder.parent_path(); !up.empty() && up != up.root_path();
         up = up.parent_path()) {
      struct stat st {};
      if (stat(up.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
        throw std::runtime_error(up.string() + " does not let the database server's user (nobody) through; "
                                 "set TMPDIR to a folder that does, such as /tmp");
    }
  }

  // initdb: UTF-8, password logins (SCRAM) on the socket only.
  bool Init(std::string& why) {
    std::filesystem::create_directories(dir_);
    std::filesystem::create_directories(SocketDir());
    const std::string adminPassword = RandomHex();
    const std::filesystem::path pwfile = dir_ / "initdb-password";
    WriteFile(pwfile, adminPassword + "\n");
    GiveToServerUser({dir_, SocketDir(), pwfile});
    const ProgramRun run = RunAsServer({kPostgresBin + "/initdb", "-D", DataDir().string(), "-U", kAdmin,
                                        "--pwfile=" + pwfile.string(), "-E", "UTF8", "--locale=C",
                                        "--auth-local=scram-sha-256", "--auth-host=reject", "--no-sync"},
                                       120000);
    std::filesystem::remove(pwfile);
    if (run.exitStatus != 0) {
      why = "initdb: " + run.out + run.err;
      return false;
    }
    AddLogin(kAdmin, adminPassword);
    return true;
  }

  bool Start(std::string& why) {
    const ProgramRun run = RunAsServer(
        {kPostgresBin + "/pg_ctl", "-D", DataDir().string(), "-l", (dir_ / "server.log").string(), "-w", "-t", "60",
         "-o", "-c listen_addresses='' -c unix_socket_directories=" + SocketDir().string() + " -c fsync=off",
         "start"},
        90000);
    running_ = run.exitStatus == 0;
    if (!running_) why = "pg_ctl start: " + run.out + run.err + ReadFileText(dir_ / "server.log");
    return running_;
  }

  bool Stop(const std::string& mode = "fast") {
    const ProgramRun run =
        RunAsServer({kPostgresBin + "/pg_ctl", "-D", DataDir().string(), "-m", mode, "-w", "-t", "60", "stop"}, 90000);
    running_ = run.exitStatus != 0;
    return !running_;
  }

  // A role that logs in with a password the password file holds.
  void AddLogin(const std::string& role, const std::string& password) {
    passwords_ += "*:*:*:" + role + ":" + password + "\n";
    WritePrivateFile(PasswordFile(), passwords_);
  }

  // psql on `database` as `role`: unaligned, no headings, stopping at the
  // first error; `sql` on its standard input is not needed as -c takes it.
  ProgramRun Psql(const std::string& database, const std::string& role, const std::vector<std::string>& args,
                  int timeoutMs = 60000) const {
    std::vector<std::string> all{"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", SocketDir().string(),
                                 "-U", role, "-d", database};
    all.insert(all.end(), args.begin(), args.end());
    Program psql(kPostgresBin + "/psql", ClientEnvironment(), all, Program::Output::Collect);
    return psql.Wait(timeoutMs);
  }

  // One statement's single value, or throws with psql's complaint.
  std::string Value(const std::string& database, const std::string& role, const std::string& sql) const {
    const ProgramRun run = Psql(database, role, {"-c", sql});
    if (run.exitStatus != 0) throw std::runtime_error("psql: " + sql + ": " + run.err);
    std::string out = run.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::map<std::string, std::string> ClientEnvironment() const {
    return {{"PGPASSFILE", PasswordFile().string()}, {"PGTZ", "UTC"}, {"PGCONNECT_TIMEOUT", "10"}};
  }

  std::filesystem::path SocketDir() const { return dir_ / "socket"; }
  std::filesystem::path DataDir() const { return dir_ / "data"; }
  std::filesystem::path PasswordFile() const { return dir_.parent_path() / (dir_.filename().string() + ".pgpass"); }

 private:
  void GiveToServerUser(const std::vector<std::filesystem::path>& paths) const {
    if (geteuid() != 0) return;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) throw std::runtime_error("no user nobody to run the database server as");
    for (const auto& path : paths) {
      if (chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) throw std::runtime_error("chown " + path.string());
    }
  }

  // In the cluster's folder, as nobody under root (with no groups and no
  // home of root's), else as the test's own user.
  ProgramRun RunAsServer(std::vector<std::string> command, int timeoutMs) const {
    std::vector<std::string> args{"-C", dir_.string()};
    std::string program = "/usr/bin/env";
    if (geteuid() == 0) {
      args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "/usr/bin/env", "-C", dir_.string(),
              "HOME=" + dir_.string()};
      program = "/usr/bin/setpriv";
    }
    args.insert(args.end(), command.begin(), command.end());
    Program run(program, {}, args, Program::Output::Collect);
    return run.Wait(timeoutMs);
  }

  std::filesystem::path dir_;
  std::string passwords_;
  bool running_ = false;
};

// rsyslogd in the foreground on a configuration of the test's: its own work
// folder (read positions, the queue's files) and the site file included.
class Rsyslog {
 public:
  Rsyslog(std::filesystem::path dir, const std::filesystem::path& siteConf, std::map<std::string, std::string> env)
      : dir_(std::move(dir)), env_(std::move(env)) {
    std::filesystem::create_directories(dir_ / "work");
    WriteFile(MainConf(), "global(workDirectory=\"" + (dir_ / "work").string() + "\")\ninclude(file=\"" +
                              siteConf.string() + "\")\n");
  }
  ~Rsyslog() { Stop(); }
  Rsyslog(const Rsyslog&) = delete;
  Rsyslog& operator=(const Rsyslog&) = delete;

  // The configuration as rsyslogd itself checks it, before any start.
  ProgramRun Check() const {
    Program check("/usr/sbin/rsyslogd", env_, {"-N1", "-f", MainConf().string()}, Program::Output::Collect);
    return check.Wait(30000);
  }

  void Start() {
    // Its messages go to a file, so no pipe fills while nobody reads it.
    const std::string command = "exec /usr/sbin/rsyslogd -n -f '" + MainConf().string() + "' -i '" +
                                (dir_ / "rsyslogd.pid").string() + "' >>'" + (dir_ / "rsyslogd.out").string() +
                                "' 2>&1";
    process_ = std::make_unique<Program>("/bin/sh", env_, std::vector<std::string>{"-c", command});
  }

  // A crash: nothing is saved, nothing is flushed.
  void Kill() {
    if (!process_) return;
    process_->Signal(SIGKILL);
    process_->Wait(30000);
    process_.reset();
  }

  // A clean stop: the queue and the read positions are saved.
  ProgramRun Stop() {
    ProgramRun run;
    if (!process_) return run;
    process_->Signal(SIGTERM);
    run = process_->Wait(60000);
    process_.reset();
    return run;
  }

  std::string Messages() const { return ReadFileText(dir_ / "rsyslogd.out"); }
  // Its read positions, queue files and the like.
  std::filesystem::path WorkDir() const { return dir_ / "work"; }

 private:
  std::filesystem::path MainConf() const { return dir_ / "rsyslog-test.conf"; }

  std::filesystem::path dir_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Program> process_;
};

}  // namespace test_support

#endif
