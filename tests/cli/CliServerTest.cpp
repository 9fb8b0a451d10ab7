// velmorin-cli against a real PostgreSQL server: a throwaway cluster of its
// own per suite. The pool commands, several stations drawing from one pool at
// once, stations killed at random moments, and the server itself stopped in
// the middle of a batch.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "pgcluster/PgCluster.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniFileLock.h"
#include "server/PgConnection.h"
#include "server/ServerSerialSource.h"
#include "tests/cli/CliRunnerPosix.h"
#include "tests/support/CrashSeed.h"
#include "tests/support/TempDir.h"

namespace velmorin {
namespace {

namespace fs = std::filesystem;
using test::CliResult;

const std::string kUnreachable = "velmorin-cli: Unable to reach the serial server: ";

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A station killed in the middle of a line leaves it torn.
    if (nlohmann::json::accept(line)) lines.push_back(nlohmann::json::parse(line));
  }
  return lines;
}

// One cluster for every test of a suite; each test uses pools of its own.
class CliServerTest : public test::CliFixture {
 protected:
  CliServerTest() : CliFixture(64) {}

  static void SetUpTestSuite() {
    FUnavailable = PgCluster::Unavailable();
    if (FUnavailable) return;
    FCluster = std::make_unique<PgCluster>();
    FCluster->Start();
  }
  static void TearDownTestSuite() { FCluster.reset(); }

  void SetUp() override {
    if (FUnavailable) GTEST_SKIP() << *FUnavailable;
    CliFixture::SetUp();
    UseServer(FCluster->ConnectionString());
    ASSERT_EQ(Cli({"server", "init"}).exitCode, 0);
  }

  void UseServer(const std::string& connection) {
    IniFile(ini).WriteString("Options", "SerialServer", connection);
  }

  static PgResult Sql(const std::string& sql, const PgParams& params = {}) {
    PgConnection pg(FCluster->ConnectionString());
    return pg.Exec(sql, params);
  }

  static nlohmann::json Pool(const CliResult& shown) {
    return nlohmann::json::parse(shown.out.empty() ? "null" : shown.out);
  }

  // A station: a folder of its own with the skeleton, an INI file whose
  // profile draws from `pool` without burning, and an output folder.
  struct Station {
    std::string folder, ini, skeleton, out;
  };
  Station MakeStation(const std::string& name, const std::string& pool,
                      const std::string& connection) {
    Station s;
    s.folder = dir.File(name);
    s.ini = s.folder + "/velmorin.ini";
    s.skeleton = s.folder + "/board.hex";
    s.out = s.folder + "/out";
    fs::create_directories(s.out);
    test::WriteFileBytes(s.skeleton, test::SkeletonHex(64));
    const CliResult added = test::RunCli(
        {{"--ini", s.ini, "add", s.skeleton, "NextSeqNum=1", "DontBurn=1", "OutputFolder=" + s.out},
         s.folder,
         ""});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    IniFile::Changes changes;
    changes.WriteString(s.skeleton, "SerialPool", pool)
        .WriteString("Options", "SerialServer", connection);
    IniFile(s.ini).Apply(changes);
    return s;
  }

  static int StartStation(const Station& s, int count, const std::string& outFile) {
    return test::StartCli({{"--ini", s.ini, "serialize", s.skeleton, "--count",
                            std::to_string(count), "--yes", "--json"},
                           s.folder,
                           ""},
                          outFile, outFile + ".err");
  }

  // The serials of the output files a station wrote, board_<n>.hex.
  static std::vector<std::int64_t> Written(const Station& s) {
    static const std::regex name(R"(board_(-?\d+)\.hex)");
    std::vector<std::int64_t> serials;
    for (const auto& entry : fs::directory_iterator(s.out)) {
      std::smatch match;
      const std::string file = entry.path().filename().string();
      if (std::regex_match(file, match, name)) serials.push_back(std::stoll(match[1]));
    }
    return serials;
  }

  static std::unique_ptr<PgCluster> FCluster;
  static std::optional<std::string> FUnavailable;
};

std::unique_ptr<PgCluster> CliServerTest::FCluster;
std::optional<std::string> CliServerTest::FUnavailable;

// ----- the pool commands -----

TEST_F(CliServerTest, PoolsAreCreatedListedAndShown) {
  EXPECT_EQ(Cli({"server", "init"}).exitCode, 0) << "init run twice";
  ASSERT_EQ(Cli({"pool", "create", "board", "--next", "1000", "--last", "1999"}).exitCode, 0);
  ASSERT_EQ(Cli({"pool", "create", "open", "--next", "5"}).exitCode, 0);
  const CliResult again = Cli({"pool", "create", "board", "--next", "3000"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("board"), std::string::npos) << again.err;

  // Read beside a window that holds the INI file; a profile command refuses.
  const auto window = IniFileLock::Acquire(ini);
  EXPECT_EQ(Cli({"profiles"}).exitCode, 4);
  const CliResult list = Cli({"pool", "list"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("board\t1000\t1999\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("open\t5\t-\n"), std::string::npos) << list.out;

  const nlohmann::json pools = Pool(Cli({"pool", "list", "--json"}));
  ASSERT_TRUE(pools.is_array()) << pools;
  std::map<std::string, nlohmann::json> byName;
  for (const auto& p : pools) byName[p["name"]] = p;
  EXPECT_EQ(byName["board"]["next_serial"], 1000);
  EXPECT_EQ(byName["board"]["last_serial"], 1999);
  EXPECT_EQ(byName["open"]["last_serial"], nullptr);

  const CliResult shown = Cli({"pool", "show", "board"});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.out.rfind("name=board\nnext_serial=1000\nlast_serial=1999\ncreated_at=2", 0), 0u)
      << shown.out;
  const nlohmann::json open = Pool(Cli({"pool", "show", "open", "--json"}));
  EXPECT_EQ(open["next_serial"], 5);
  EXPECT_EQ(open["last_serial"], nullptr);
  EXPECT_FALSE(open["created_at"].get<std::string>().empty());

  const CliResult missing = Cli({"pool", "show", "nosuch"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no pool nosuch"), std::string::npos) << missing.err;
}

// Every refusal changes nothing and says why; a pool moves forward only.
TEST_F(CliServerTest, PoolChangesAreRefusedNamingTheNumbers) {
  ASSERT_EQ(Cli({"pool", "create", "fwd", "--next", "1000", "--last", "1999"}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> said;  // in the error
    std::int64_t next;              // fwd's next afterwards
    std::optional<std::int64_t> last;
  };
  const Case cases[] = {
      {{"pool", "set", "fwd", "--next", "999"}, 1, {"999", "1000"}, 1000, 1999},
      {{"pool", "set", "fwd", "--last", "500"}, 1, {"500"}, 1000, 1999},
      {{"pool", "set", "fwd"}, 2, {"--next"}, 1000, 1999},
      {{"pool", "set", "nosuch", "--next", "5"}, 1, {"nosuch"}, 1000, 1999},
      {{"pool", "create", "low", "--next", "10", "--last", "9"}, 1, {"9", "10"}, 1000, 1999},
      {{"pool", "set", "fwd", "--next", "1500"}, 0, {}, 1500, 1999},
      {{"pool", "set", "fwd", "--next", "1500", "--last", "2999"}, 0, {}, 1500, 2999},
      {{"pool", "set", "fwd", "--next", "1499"}, 1, {"1499", "1500"}, 1500, 2999},
      // Outside 0 to 2147483647: usage errors, as the help's range says.
      {{"pool", "create", "neg", "--next", "-1"}, 2, {"-1", "0 to 2147483647"}, 1500, 2999},
      {{"pool", "create", "big", "--next", "2147483648"}, 2, {"2147483648"}, 1500, 2999},
      {{"pool", "set", "fwd", "--last", "-1"}, 2, {"-1"}, 1500, 2999},
  };
  for (const Case& c : cases) {
    const CliResult r = Cli(c.args);
    const std::string what =
        c.args[1] + " " + c.args[2] + (c.args.size() > 4 ? " " + c.args[4] : "");
    EXPECT_EQ(r.exitCode, c.exitCode) << what << ": " << r.err;
    for (const std::string& s : c.said)
      EXPECT_NE(r.err.find(s), std::string::npos) << what << ": " << r.err;
    const nlohmann::json fwd = Pool(Cli({"pool", "show", "fwd", "--json"}));
    EXPECT_EQ(fwd["next_serial"], c.next) << what;
    EXPECT_EQ(fwd["last_serial"], c.last ? nlohmann::json(*c.last) : nlohmann::json()) << what;
  }
  EXPECT_EQ(Cli({"pool", "show", "low"}).exitCode, 1) << "a refused create made the pool";
  EXPECT_EQ(Cli({"pool", "show", "neg"}).exitCode, 1) << "a refused create made the pool";
  EXPECT_NE(Cli({"pool", "create", "--help"}).out.find("[0 - 2147483647]"), std::string::npos);
}

// A used-up pool stands one past its last number; setting that last (also the
// highest, once 2147483647 is given) is no change that would leave it none.
TEST_F(CliServerTest, UsedUpPoolTakesItsOwnLastNumber) {
  ASSERT_EQ(Cli({"pool", "create", "top", "--next", "7"}).exitCode, 0);
  ASSERT_EQ(Cli({"pool", "create", "done", "--next", "7", "--last", "1999"}).exitCode, 0);
  Sql("UPDATE velmorin_pool SET next_serial = 2147483648 WHERE name = 'top'");
  Sql("UPDATE velmorin_pool SET next_serial = 2000 WHERE name = 'done'");
  for (const auto& [name, last] : {std::pair<std::string, std::int64_t>{"top", 2147483647},
                                   std::pair<std::string, std::int64_t>{"done", 1999}}) {
    const CliResult set = Cli({"pool", "set", name, "--last", std::to_string(last)});
    EXPECT_EQ(set.exitCode, 0) << name << ": " << set.err;
    const nlohmann::json pool = Pool(Cli({"pool", "show", name, "--json"}));
    EXPECT_EQ(pool["last_serial"], last) << name;
    EXPECT_EQ(pool["next_serial"], last + 1) << name;
  }
  // Below that, it would end before numbers it may have handed out.
  EXPECT_EQ(Cli({"pool", "set", "done", "--last", "1998"}).exitCode, 1);
}

// A name is only a name: one that would end the SQL statement, one with
// control characters (shown escaped in text), one that starts with "-".
TEST_F(CliServerTest, PoolNameIsStoredLiterally) {
  const std::string name = "board'; DROP TABLE velmorin_pool; --";
  ASSERT_EQ(Cli({"pool", "create", name, "--next", "7"}).exitCode, 0);
  const nlohmann::json shown = Pool(Cli({"pool", "show", name, "--json"}));
  EXPECT_EQ(shown["name"], name);
  EXPECT_EQ(shown["next_serial"], 7);
  ASSERT_EQ(Cli({"pool", "set", name, "--next", "8"}).exitCode, 0);
  const PgResult row = Sql("SELECT next_serial FROM velmorin_pool WHERE name = $1", {name});
  ASSERT_EQ(row.Rows(), 1);
  EXPECT_EQ(row.Int(0, 0), 8);
  EXPECT_NE(Cli({"pool", "list"}).out.find(name + "\t8\t-\n"), std::string::npos);

  // A tab or an escape sequence is shown escaped in the text, never raw;
  // JSON holds the name as it is.
  const std::string hostile = "red\x1b[31m\tcol\\umn\x7f";
  ASSERT_EQ(Cli({"pool", "create", hostile, "--next", "9"}).exitCode, 0);
  EXPECT_NE(Cli({"pool", "list"}).out.find("\nred\\x1B[31m\\tcol\\\\umn\\x7F\t9\t-\n"),
            std::string::npos)
      << Cli({"pool", "list"}).out;
  EXPECT_EQ(Cli({"pool", "show", hostile}).out.rfind("name=red\\x1B[31m\\tcol\\\\umn\\x7F\n", 0),
            0u);
  EXPECT_EQ(Pool(Cli({"pool", "show", hostile, "--json"}))["name"], hostile);

  // A name that starts with "-" follows "--"; options may still come after it.
  ASSERT_EQ(Cli({"pool", "create", "--", "-dash", "--next", "8"}).exitCode, 0);
  EXPECT_EQ(Pool(Cli({"pool", "show", "--json", "--", "-dash"}))["next_serial"], 8);
  EXPECT_EQ(Cli({"pool", "set", "--", "-dash", "--next", "9"}).exitCode, 0);
  EXPECT_EQ(Pool(Cli({"pool", "show", "--", "-dash", "--json"}))["next_serial"], 9);
}

// add and set store a profile as the window does: its pool is made at Next SN,
// moved up to a higher one, and a lower one is refused with the file unchanged.
TEST_F(CliServerTest, ProfileCommandsKeepThePoolMovingForward) {
  const std::string fw = dir.File("gadget.hex");
  ASSERT_EQ(Cli({"add", fw, "NextSeqNum=500"}).exitCode, 0);
  EXPECT_EQ(Pool(Cli({"pool", "show", "gadget", "--json"}))["next_serial"], 500);

  const std::string before = IniText();
  const CliResult lower = Cli({"set", fw, "NextSeqNum=499"});
  EXPECT_EQ(lower.exitCode, 1);
  EXPECT_NE(lower.err.find("499"), std::string::npos) << lower.err;
  EXPECT_NE(lower.err.find("500"), std::string::npos) << lower.err;
  EXPECT_EQ(IniText(), before);

  ASSERT_EQ(Cli({"set", fw, "NextSeqNum=800", "SerialPool=gadget 2"}).exitCode, 0);
  EXPECT_EQ(Pool(Cli({"pool", "show", "gadget 2", "--json"}))["next_serial"], 800);
  EXPECT_EQ(Pool(Cli({"pool", "show", "gadget", "--json"}))["next_serial"], 500);
  // Values other than Next SN leave the pool alone.
  EXPECT_EQ(Cli({"set", fw, "DontBurn=1"}).exitCode, 0);
}

// Without [Options] SerialServer every command names the file and the key;
// with a server that isn't there, libpq's reason follows the fixed words.
TEST_F(CliServerTest, MissingOrUnreachableServerIsAClearError) {
  const std::vector<std::vector<std::string>> commands = {{"server", "init"},
                                                          {"pool", "list"},
                                                          {"pool", "show", "x"},
                                                          {"pool", "create", "x", "--next", "1"},
                                                          {"pool", "set", "x", "--next", "2"}};
  IniFile(ini).WriteString("Options", "SerialServer", "");
  for (const auto& command : commands) {
    const CliResult r = Cli(command);
    EXPECT_EQ(r.exitCode, 1) << command[1];
    EXPECT_NE(r.err.find(ini), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SerialServer"), std::string::npos) << r.err;
  }
  // A socket folder with no server in it.
  UseServer("host=" + dir.Path().string() + " port=1 dbname=velmorin connect_timeout=2");
  for (const auto& command : commands) {
    const CliResult r = Cli(command);
    EXPECT_EQ(r.exitCode, 1) << command[1];
    EXPECT_EQ(r.err.rfind(kUnreachable, 0), 0u) << r.err;
    EXPECT_GT(r.err.size(), kUnreachable.size() + 5) << "no reason given: " << r.err;
  }
}

// A SerialServer longer than other INI values is read whole: its last
// options are not lost.
TEST_F(CliServerTest, ALongSerialServerIsReadWhole) {
  std::string padding;
  while (padding.size() < 2100) padding += "connect_timeout=10 ";
  ASSERT_EQ(Cli({"pool", "create", "long", "--next", "3"}).exitCode, 0);
  const Station s = MakeStation("long", "long", padding + FCluster->ConnectionString());
  const CliResult listed = test::RunCli({{"--ini", s.ini, "pool", "list"}, s.folder, ""});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("long\t3\t-\n"), std::string::npos) << listed.out;
  const CliResult batch =
      test::RunCli({{"--ini", s.ini, "serialize", s.skeleton, "--yes", "--json"}, s.folder, ""});
  EXPECT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_EQ(JsonLines(batch.out).at(0)["serial"], 3);
}

// No password reaches anything a station shows or keeps, in every place
// libpq takes one: messages, the About text, JSON lines, the production
// record, exceptions, and the server's log. Strings whose password libpq
// would misread are refused without being quoted.
TEST_F(CliServerTest, NoPasswordReachesAnyMessage) {
  const std::string folder = FCluster->Folder().string();
  const std::string port = std::to_string(FCluster->Port());
  const std::string keys = "host=" + folder + " port=" + port + " user=velmorin ";
  // libpq's defaults name the cluster, so that a string taken the wrong way
  // would reach it (and its log) rather than fail on the way.
  ::setenv("PGHOST", folder.c_str(), 1);
  ::setenv("PGPORT", port.c_str(), 1);
  ::setenv("PGUSER", "velmorin", 1);
  struct Unset {
    ~Unset() {
      ::unsetenv("PGHOST");
      ::unsetenv("PGPORT");
      ::unsetenv("PGUSER");
    }
  } unset;
  const std::string query = "/velmorin?host=" + folder + "&port=" + port;
  struct Case {
    std::string Connection;
    std::vector<std::string> Secrets;
    bool Takes;
    bool AlsoTheDatabase = false;  // the server is told it as that, and logs it
  };
  const Case cases[] = {
      {keys + "dbname=velmorin password=Pw1Keyword", {"Pw1Keyword"}, true},
      {keys + "dbname=velmorin password='Pw2 Quoted'", {"Pw2 Quoted"}, true},
      {"postgresql://velmorin:Pw3Userinfo@" + query, {"Pw3Userinfo"}, true},
      {"postgresql://velmorin:Pw%344Encoded@" + query, {"Pw%344Encoded", "Pw44Encoded"}, true},
      {"postgres://velmorin@" + query + "&password=Pw5Query", {"Pw5Query"}, true},
      {"postgresql://velmorin@" + query + "&pass%77ord=Pw6Spelled", {"Pw6Spelled"}, true},
      {keys + "dbname=velmorin sslpassword=Pw7KeyFile", {"Pw7KeyFile"}, true},
      // The server's answer names the database, which is the password too.
      {keys + "dbname=Pw8Echoed password=Pw8Echoed", {"Pw8Echoed"}, false, true},
      {"postgresql://nobody:p@ssW0rdX@nohost.invalid/db", {"ssW0rdX"}, false},
      {"postgresql://nobody:Pw12Part/ssW0rdY@db1/postgres", {"Pw12Part", "ssW0rdY"}, false},
      {"Postgresql://nobody:SECRETX@db1/postgres", {"SECRETX"}, false},
      {"postgresql://db1/x?pass%77ord=se%zzcretZ", {"cretZ"}, false},
      {keys + "port=Pw9Port password=Pw9Port", {"Pw9Port"}, false},
      {keys + "password=Pw10Bare word", {"Pw10Bare"}, false},
      {keys + "password='Pw11Unclosed", {"Pw11Unclosed"}, false},
  };
  std::vector<std::string> allSecrets;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Connection);
    if (!c.AlsoTheDatabase) allSecrets.insert(allSecrets.end(), c.Secrets.begin(), c.Secrets.end());
    const auto expectNoSecret = [&](const std::string& where, const std::string& text) {
      for (const std::string& secret : c.Secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << where << ": " << text;
    };
    try {
      expectNoSecret("About text", ServerSerialSource(c.Connection).Description());
    } catch (const std::exception& e) {
      expectNoSecret("About text's refusal", e.what());
    }
    ServerSerialSource source(c.Connection);
    try {
      source.Take({"secret", "st", "sk", 1}, [](std::int32_t) {});
      EXPECT_TRUE(c.Takes);
      expectNoSecret("About text when connected", source.Description());
    } catch (const std::exception& e) {
      EXPECT_FALSE(c.Takes) << e.what();
      expectNoSecret("exception", e.what());
    }

    const Station s = MakeStation("p" + std::to_string(i), "secret", c.Connection);
    IniFile(s.ini).WriteString("Options", "ProductionLog", s.folder + "/record.csv");
    const CliResult run =
        test::RunCli({{"--ini", s.ini, "serialize", s.skeleton, "--yes", "--json"}, s.folder, ""});
    EXPECT_EQ(run.exitCode, c.Takes ? 0 : 1) << run.err;
    if (c.Takes) {
      EXPECT_EQ(JsonLines(run.out).size(), 1u) << run.out;
    } else {
      EXPECT_EQ(run.err.rfind(kUnreachable, 0), 0u) << run.err;
    }
    expectNoSecret("standard output", run.out);
    expectNoSecret("standard error", run.err);
    const std::string record = s.folder + "/record.csv";
    expectNoSecret("production record", fs::exists(record) ? test::ReadFileBytes(record) : "");
  }
  const std::string log = FCluster->ServerLog();
  for (const std::string& secret : allSecrets)
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the server's log";
}

// ----- stations -----

// A child's output file, empty while the child has not made it yet.
std::string OutputOf(const std::string& file) {
  return fs::exists(file) ? test::ReadFileBytes(file) : std::string();
}

// Waits, for 10 s at most, until `file` holds `lines` lines.
void WaitForLines(const std::string& file, std::size_t lines) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = OutputOf(file);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

// Four stations, each with its own INI file, draw 250 numbers each at the
// same time from one pool: 1000 numbers, none twice, none skipped. They log
// in with the station role that "server init --grant-station" made.
TEST_F(CliServerTest, FourStationsDrawDistinctNumbersWithoutAGap) {
  Sql("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'station') THEN "
      "CREATE ROLE station LOGIN; END IF; END $$");
  const CliResult granted = Cli({"server", "init", "--grant-station", "station"});
  ASSERT_EQ(granted.exitCode, 0) << granted.err;
  const std::string asStation = FCluster->ConnectionString() + " user=station";
  ASSERT_EQ(Cli({"pool", "create", "line", "--next", "1000"}).exitCode, 0);

  std::vector<Station> stations;
  std::vector<int> pids;
  for (int i = 0; i < 4; ++i)
    stations.push_back(MakeStation("s" + std::to_string(i), "line", asStation));
  for (const Station& s : stations) pids.push_back(StartStation(s, 250, s.folder + "/out.jsonl"));
  std::set<std::int64_t> all;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const Station& s = stations[i];
    const std::string json = s.folder + "/out.jsonl";
    EXPECT_EQ(test::WaitCli(pids[i]), 0) << test::ReadFileBytes(json + ".err");
    const auto lines = JsonLines(test::ReadFileBytes(json));
    EXPECT_EQ(lines.size(), 250u) << s.folder;
    std::int64_t highest = 0;
    for (const auto& line : lines) {
      EXPECT_EQ(line["result"], "ok") << line;
      const std::int64_t serial = line["serial"];
      EXPECT_TRUE(all.insert(serial).second) << serial << " handed out twice";
      highest = std::max(highest, serial);
    }
    EXPECT_EQ(Written(s).size(), 250u) << s.folder;
    // The INI file mirrors the pool: past every number this station took.
    EXPECT_GT(IniFile(s.ini).ReadInteger(s.skeleton, "NextSeqNum", 0), highest);
  }
  ASSERT_EQ(all.size(), 1000u);
  EXPECT_EQ(*all.begin(), 1000);
  EXPECT_EQ(*all.rbegin(), 1999);

  const PgResult rows =
      Sql("SELECT count(*), count(*) FILTER (WHERE result = 'ok'), count(DISTINCT skeleton), "
          "min(serial), max(serial) FROM velmorin_serial WHERE pool = 'line'");
  EXPECT_EQ(rows.Int(0, 0), 1000);
  EXPECT_EQ(rows.Int(0, 1), 1000);
  EXPECT_EQ(rows.Int(0, 2), 4);
  EXPECT_EQ(rows.Int(0, 3), 1000);
  EXPECT_EQ(rows.Int(0, 4), 1999);
  EXPECT_EQ(Pool(Cli({"pool", "show", "line", "--json"}))["next_serial"], 2000);
}

// A burn judged by its output, and retried: the server keeps one row per
// number with the last run's result and the message the record has.
TEST_F(CliServerTest, JudgedBurnsKeepOneRowPerNumberWithTheirReason) {
  ASSERT_EQ(Cli({"pool", "create", "judged", "--next", "500"}).exitCode, 0);
  const Station s = MakeStation("judged", "judged", FCluster->ConnectionString());
  // Fails the first run of each file with exit 0, works the second.
  const std::string burner = s.folder + "/burn";
  test::WriteFileBytes(burner,
                       "#!/bin/sh\necho \"$1\" >> runs\n"
                       "[ \"$(grep -c -x \"$1\" runs)\" -eq 1 ] && echo 'Error: no target'\n"
                       "exit 0\n");
  fs::permissions(burner, fs::perms::owner_all);
  const auto set = [&](std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"--ini", s.ini, "set", s.skeleton});
    const CliResult changed = test::RunCli({keys, s.folder, ""});
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
  };
  set({"DontBurn=0", "BurnerCmdLine=" + burner + " $image",
       "BurnerFailText=^Error:", "BurnerRetries=1"});
  const auto serialize = [&](int count) {
    return test::RunCli({{"--ini", s.ini, "serialize", s.skeleton, "--count", std::to_string(count),
                          "--yes", "--json"},
                         s.folder,
                         ""});
  };
  const CliResult retried = serialize(2);
  EXPECT_EQ(retried.exitCode, 0) << retried.err;
  set({"BurnerRetries=0"});
  const CliResult failed = serialize(2);
  EXPECT_EQ(failed.exitCode, 3) << failed.err;

  const PgResult rows =
      Sql("SELECT serial, result, exit_code, message FROM velmorin_serial "
          "WHERE pool = 'judged' ORDER BY serial");
  ASSERT_EQ(rows.Rows(), 3);
  const std::string matched = "The burner's output matched \"^Error:\": Error: no target";
  const std::vector<std::array<std::string, 4>> expected = {{"500", "ok", "0", "2 attempts"},
                                                            {"501", "ok", "0", "2 attempts"},
                                                            {"502", "burner failed", "0", matched}};
  for (int r = 0; r < rows.Rows(); ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(rows.Text(r, c), expected[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
          << "row " << r << ", column " << c;
    }
  }
}

// Two stations with 4 burners each take 50 numbers each slot from one pool
// at the same time: 400 numbers, none twice, none skipped.
TEST_F(CliServerTest, TwoStationsOfFourSlotsDrawDistinctNumbersWithoutAGap) {
  ASSERT_EQ(Cli({"pool", "create", "slots", "--next", "1"}).exitCode, 0);
  std::vector<Station> stations;
  std::vector<int> pids;
  for (int i = 0; i < 2; ++i) {
    Station s = MakeStation("slots" + std::to_string(i), "slots", FCluster->ConnectionString());
    IniFile::Changes burns;
    burns.WriteBool(s.skeleton, "DontBurn", false)
        .WriteString(s.skeleton, "BurnerCmdLine", "/bin/true $image $slot");
    IniFile(s.ini).Apply(burns);
    pids.push_back(test::StartCli({{"--ini", s.ini, "serialize", s.skeleton, "--count", "200",
                                    "--slots", "4", "--yes", "--json"},
                                   s.folder,
                                   ""},
                                  s.folder + "/out.jsonl", s.folder + "/out.jsonl.err"));
    stations.push_back(s);
  }
  std::set<std::int64_t> all;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const std::string json = stations[i].folder + "/out.jsonl";
    EXPECT_EQ(test::WaitCli(pids[i]), 0) << test::ReadFileBytes(json + ".err");
    const auto lines = JsonLines(test::ReadFileBytes(json));
    EXPECT_EQ(lines.size(), 200u);
    std::set<int> slots;
    for (const auto& line : lines) {
      EXPECT_EQ(line["result"], "ok") << line;
      EXPECT_TRUE(all.insert(line["serial"].get<std::int64_t>()).second) << line;
      slots.insert(line["slot"].get<int>());
    }
    EXPECT_EQ(slots, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(Written(stations[i]).size(), 200u);
  }
  ASSERT_EQ(all.size(), 400u);
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 400);
  EXPECT_EQ(
      Sql("SELECT count(*) FROM velmorin_serial WHERE pool = 'slots' AND result = 'ok'").Int(0, 0),
      400);
}

// A station that used 400..499 on its own counter (Next SN 500) is pointed
// at pool board, which stands at 450: it goes on at 500, and its own images
// and record lines of 450 and 451 stay its only ones.
TEST_F(CliServerTest, AStationJoiningAPoolBehindItsOwnCounterGoesOnFromItsOwn) {
  ASSERT_EQ(Cli({"pool", "create", "joined", "--next", "450"}).exitCode, 0);
  const Station s = MakeStation("joined", "joined", FCluster->ConnectionString());
  IniFile(s.ini).WriteString(s.skeleton, "NextSeqNum", "500");
  const CliResult batch = test::RunCli(
      {{"--ini", s.ini, "serialize", s.skeleton, "--count", "2", "--yes", "--json"}, s.folder, ""});
  EXPECT_EQ(batch.exitCode, 0) << batch.err;
  const auto lines = JsonLines(batch.out);
  ASSERT_EQ(lines.size(), 2u) << batch.out;
  EXPECT_EQ(lines[0]["serial"], 500);
  EXPECT_EQ(lines[1]["serial"], 501);
  EXPECT_EQ(IniFile(s.ini).ReadInteger(s.skeleton, "NextSeqNum", 0), 502);
  EXPECT_EQ(Pool(Cli({"pool", "show", "joined", "--json"}))["next_serial"], 502);
  std::vector<std::int64_t> written = Written(s);
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::int64_t>{500, 501}));
}

// A pool's last number ends a batch cleanly: the numbers up to it are done,
// then the refusal, and the pool stays past its last.
TEST_F(CliServerTest, ExhaustedPoolRefusesCleanly) {
  ASSERT_EQ(Cli({"pool", "create", "tiny", "--next", "1998", "--last", "1999"}).exitCode, 0);
  const Station s = MakeStation("tiny", "tiny", FCluster->ConnectionString());
  const CliResult batch = test::RunCli(
      {{"--ini", s.ini, "serialize", s.skeleton, "--count", "3", "--yes", "--json"}, s.folder, ""});
  EXPECT_EQ(batch.exitCode, 1);
  EXPECT_NE(batch.err.find("The serial numbers of pool tiny are used up (last 1999)."),
            std::string::npos)
      << batch.err;
  const auto lines = JsonLines(batch.out);
  ASSERT_EQ(lines.size(), 2u) << batch.out;
  EXPECT_EQ(lines[0]["serial"], 1998);
  EXPECT_EQ(lines[1]["serial"], 1999);
  const nlohmann::json tiny = Pool(Cli({"pool", "show", "tiny", "--json"}));
  EXPECT_EQ(tiny["next_serial"], 2000);
  EXPECT_EQ(Sql("SELECT count(*) FROM velmorin_serial WHERE pool = 'tiny'").Int(0, 0), 2);
  // Once more: refused before anything is taken or written.
  const CliResult again =
      test::RunCli({{"--ini", s.ini, "serialize", s.skeleton, "--yes"}, s.folder, ""});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("used up (last 1999)"), std::string::npos) << again.err;
  EXPECT_EQ(Written(s).size(), 2u);
}

// A skeleton whose checksum disagrees with its region is refused before the
// pool is asked: no row, the pool's next number as it was, no file.
TEST_F(CliServerTest, ASkeletonWhoseChecksumDisagreesTakesNoServerNumber) {
  ASSERT_EQ(Cli({"pool", "create", "summed", "--next", "70"}).exitCode, 0);
  const Station s = MakeStation("summed", "summed", FCluster->ConnectionString());
  // The skeleton's last byte, 0xBC, is no sum8 of the 63 before it (0x24).
  ASSERT_EQ(test::RunCli({{"--ini", s.ini, "set", s.skeleton, "ChecksumKind1=sum8",
                           "ChecksumFrom1=0", "ChecksumTo1=0x3E", "ChecksumAt1=0x3F"},
                          s.folder,
                          ""})
                .exitCode,
            0);
  const CliResult refused =
      test::RunCli({{"--ini", s.ini, "serialize", s.skeleton, "--yes"}, s.folder, ""});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "velmorin-cli: The skeleton's checksum 1 at 0x003F reads 0xBC, but sum8 over "
            "0x0000-0x003E gives 0x24.\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM velmorin_serial WHERE pool = 'summed'").Int(0, 0), 0);
  EXPECT_EQ(Pool(Cli({"pool", "show", "summed", "--json"}))["next_serial"], 70);
  EXPECT_TRUE(Written(s).empty());
}

// Ctrl-C while a serialize (one image, or a batch's last) waits for the pool
// row that another station holds: the take goes on once the row is free, the
// image is finished, and the command still ends with 130.
TEST_F(CliServerTest, InterruptWhileTheTakeWaitsOnThePoolEndsWith130) {
  ASSERT_EQ(Cli({"pool", "create", "held", "--next", "40"}).exitCode, 0);
  const Station s = MakeStation("held", "held", FCluster->ConnectionString());
  const auto waiting = [] {
    return Sql("SELECT count(*) FROM pg_locks WHERE NOT granted").Int(0, 0) > 0;
  };
  for (const std::int64_t serial : {40, 41}) {
    std::vector<std::string> args = {"--ini", s.ini, "serialize", s.skeleton, "--yes", "--json"};
    if (serial == 41) args.insert(args.end(), {"--count", "1"});
    PgConnection other(FCluster->ConnectionString());
    PgTransaction hold(other);
    other.Exec("SELECT next_serial FROM velmorin_pool WHERE name = $1 FOR UPDATE", {"held"});
    const std::string out = s.folder + "/out.jsonl";
    const int pid = test::StartCli({args, s.folder, ""}, out, out + ".err");
    for (int i = 0; i < 1000 && !waiting(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting()) << test::ReadFileBytes(out + ".err");
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hold.Commit();
    EXPECT_EQ(test::WaitCli(pid), 130) << test::ReadFileBytes(out + ".err");
    const auto lines = JsonLines(test::ReadFileBytes(out));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["serial"], serial);
    EXPECT_EQ(lines[0]["result"], "ok");
  }
  EXPECT_EQ(Pool(Cli({"pool", "show", "held", "--json"}))["next_serial"], 42);
}

// Stations killed with SIGKILL at random moments, each started again, until
// 100 kills: no number is ever on two images, every number below the pool's
// next has its row, and a row without a result is one under way at a kill.
TEST_F(CliServerTest, KilledStationsNeverShareANumber) {
  constexpr int kKills = 100;
  constexpr std::size_t kStations = 4;
  ASSERT_EQ(Cli({"pool", "create", "killed", "--next", "1"}).exitCode, 0);
  std::vector<Station> stations;
  for (std::size_t i = 0; i < kStations; ++i) {
    stations.push_back(
        MakeStation("k" + std::to_string(i), "killed", FCluster->ConnectionString()));
  }
  const std::uint32_t seed = test::CrashSeed("station kill loop");
  SCOPED_TRACE("station kill loop seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> which(0, kStations - 1);
  std::uniform_int_distribution<int> delayUs(0, 20000);
  std::bernoulli_distribution duringStartUp(0.2);

  std::vector<int> pids(kStations), kills(kStations), starts(kStations);
  std::vector<std::string> outputs(kStations);
  const auto start = [&](std::size_t i) {
    outputs[i] = stations[i].folder + "/run" + std::to_string(starts[i]++) + ".jsonl";
    pids[i] = StartStation(stations[i], 1000000, outputs[i]);
  };
  for (std::size_t i = 0; i < kStations; ++i) start(i);
  const auto began = std::chrono::steady_clock::now();
  int killed = 0;
  int killedInBatch = 0;
  while (killed < kKills) {
    const std::size_t i = which(random);
    // Most kills once the station's batch is under way, some while it starts.
    if (!duringStartUp(random)) WaitForLines(outputs[i], 1);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    const bool inBatch = !OutputOf(outputs[i]).empty();
    ::kill(pids[i], SIGKILL);
    const int status = test::WaitCli(pids[i]);
    ASSERT_EQ(status, 128 + SIGKILL) << "station " << i << " ended by itself:\n"
                                     << OutputOf(outputs[i] + ".err");
    ++killed;
    ++kills[i];
    if (inBatch) ++killedInBatch;
    start(i);
  }
  // The last runs stop as Ctrl-C stops them: before their next number.
  for (std::size_t i = 0; i < kStations; ++i) {
    WaitForLines(outputs[i], 1);
    ::kill(pids[i], SIGTERM);
    EXPECT_EQ(test::WaitCli(pids[i]), 130) << test::ReadFileBytes(outputs[i] + ".err");
  }
  const auto took = std::chrono::steady_clock::now() - began;

  // No number on two images, whichever station wrote them.
  std::map<std::int64_t, std::size_t> writer;
  for (std::size_t i = 0; i < kStations; ++i) {
    for (const std::int64_t n : Written(stations[i])) {
      const auto [at, fresh] = writer.emplace(n, i);
      EXPECT_TRUE(fresh) << n << " written by stations " << at->second << " and " << i;
    }
  }
  // Every number below the pool's next has its row, of the station that
  // wrote its image; a row without a result is one under way at a kill.
  const std::int64_t next = Pool(Cli({"pool", "show", "killed", "--json"}))["next_serial"];
  const PgResult rows = Sql(
      "SELECT serial, skeleton, result FROM velmorin_serial WHERE pool = 'killed' ORDER BY serial");
  ASSERT_EQ(rows.Rows(), next - 1);
  std::map<std::string, std::size_t> stationOf;
  for (std::size_t i = 0; i < kStations; ++i) stationOf[stations[i].skeleton] = i;
  std::vector<int> unfinished(kStations);
  int ok = 0;
  for (int r = 0; r < rows.Rows(); ++r) {
    const std::int64_t serial = rows.Int(r, 0);
    ASSERT_EQ(serial, r + 1) << "a number below the pool's next has no row";
    const auto station = stationOf.find(rows.Text(r, 1));
    ASSERT_NE(station, stationOf.end()) << rows.Text(r, 1);
    // An image on disk is at the station that took its number.
    const auto file = writer.find(serial);
    if (file != writer.end()) {
      EXPECT_EQ(file->second, station->second) << serial;
    }
    if (rows.IsNull(r, 2)) {
      ++unfinished[station->second];
    } else {
      EXPECT_EQ(rows.Text(r, 2), "ok") << serial;
      EXPECT_NE(file, writer.end()) << serial << " done without its image";
      ++ok;
    }
  }
  for (std::size_t i = 0; i < kStations; ++i) {
    EXPECT_LE(unfinished[i], kills[i]) << "station " << i;
  }
  // No image of a number the pool never handed out.
  EXPECT_GE(writer.begin()->first, 1);
  EXPECT_LT(writer.rbegin()->first, next);
  EXPECT_GE(killedInBatch, kKills / 2);
  std::printf(
      "%d kills (%d in a batch) in %lld ms: %lld numbers taken, %d done, %zu written\n", killed,
      killedInBatch,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      static_cast<long long>(next - 1), ok, writer.size());
}

// The server stopped at once in the middle of a batch: the station stops
// with the server's error; after the restart a batch goes on, with no number
// twice.
TEST_F(CliServerTest, ServerCrashStopsTheBatchAndARestartGoesOn) {
  PgCluster cluster;
  cluster.Start();
  const Station s = MakeStation("crash", "crash", cluster.ConnectionString());
  const auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--ini", s.ini});
    return test::RunCli({args, s.folder, ""});
  };
  ASSERT_EQ(cli({"server", "init"}).exitCode, 0);
  ASSERT_EQ(cli({"pool", "create", "crash", "--next", "1"}).exitCode, 0);

  const std::string first = s.folder + "/first.jsonl";
  const int pid = StartStation(s, 1000000, first);
  WaitForLines(first, 20);
  cluster.StopImmediately();
  EXPECT_EQ(test::WaitCli(pid), 1);
  const std::string err = test::ReadFileBytes(first + ".err");
  const std::size_t at = err.find(kUnreachable);
  EXPECT_TRUE(at != std::string::npos && (at == 0 || err[at - 1] == '\n')) << err;

  cluster.Restart();
  const CliResult second = cli({"serialize", s.skeleton, "--count", "50", "--yes", "--json"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  const auto before = JsonLines(test::ReadFileBytes(first));
  const auto after = JsonLines(second.out);
  EXPECT_GE(before.size(), 20u);
  EXPECT_EQ(after.size(), 50u);
  std::set<std::int64_t> seen;
  std::int64_t highestBefore = 0;
  for (const auto& line : before) {
    EXPECT_TRUE(seen.insert(line["serial"].get<std::int64_t>()).second) << line;
    highestBefore = std::max(highestBefore, line["serial"].get<std::int64_t>());
  }
  for (const auto& line : after) {
    EXPECT_EQ(line["result"], "ok") << line;
    EXPECT_TRUE(seen.insert(line["serial"].get<std::int64_t>()).second) << line;
    EXPECT_GT(line["serial"].get<std::int64_t>(), highestBefore) << line;
  }
  // Every image reported is on disk; at most the one under way at the crash
  // is there without its line.
  const auto written = Written(s);
  const std::set<std::int64_t> files(written.begin(), written.end());
  for (const auto& line : after) EXPECT_EQ(files.count(line["serial"]), 1u) << line;
  EXPECT_LE(files.size(), seen.size() + 1);
  PgConnection pg(cluster.ConnectionString());
  EXPECT_LE(pg.Exec("SELECT count(*) FROM velmorin_serial WHERE result IS NULL").Int(0, 0), 1);
}

}  // namespace
}  // namespace velmorin
