#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "ServerSerialSource.h"
#include "ServerTestFixture.h"
#include "TempDir.h"

namespace velmorin {
namespace {

const std::string kUnreachable = "Unable to reach the serial server: ";

SerialTake Board(std::int32_t start = 1000) {
  return {"board", "station-7", "/fw/board.hex", start};
}

const auto kAccept = [](std::int32_t) {};

using ServerTake = ServerTest;

TEST_F(ServerTake, GivesConsecutiveNumbersAndRecordsWhoTookThem) {
  ServerSerialSource source(Connection());
  EXPECT_EQ(source.PoolNext("board"), std::nullopt);
  std::vector<std::int32_t> seen;
  const auto check = [&](std::int32_t n) { seen.push_back(n); };
  EXPECT_EQ(source.Take(Board(), check), 1000);
  EXPECT_EQ(source.Take(Board(), check), 1001);
  EXPECT_EQ(source.Take(Board(5), check), 1002);  // the start counts only for a new pool
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1000, 1001, 1002}));
  EXPECT_EQ(source.PoolNext("board"), 1003);
  const auto rows = Rows(
      "SELECT serial, station, skeleton, taken_at IS NOT NULL, result, finished_at"
      " FROM velmorin_serial WHERE pool = 'board' ORDER BY serial");
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], std::to_string(1000 + i));
    EXPECT_EQ(rows[i][1], "station-7");
    EXPECT_EQ(rows[i][2], "/fw/board.hex");
    EXPECT_EQ(rows[i][3], "t");
    EXPECT_EQ(rows[i][4], std::nullopt);  // under way until finished
    EXPECT_EQ(rows[i][5], std::nullopt);
  }
}

TEST_F(ServerTake, FinishFillsTheProductionRecordsColumns) {
  ServerSerialSource source(Connection());
  const std::int32_t burnt = source.Take(Board(), kAccept);
  const std::int32_t kept = source.Take(Board(), kAccept);
  source.Finish("board", burnt, {"/out/board_1000.hex", "burner failed", 3u, "exit code 3"});
  source.Finish("board", kept, {"", "ok", std::nullopt, ""});
  const auto rows = Rows(
      "SELECT output_file, result, exit_code, message, finished_at IS NOT NULL"
      " FROM velmorin_serial ORDER BY serial");
  using Row = std::vector<std::optional<std::string>>;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Row{"/out/board_1000.hex", "burner failed", "3", "exit code 3", "t"}));
  EXPECT_EQ(rows[1], (Row{std::nullopt, "ok", std::nullopt, std::nullopt, "t"}));
}

TEST_F(ServerTake, ARefusingCheckTakesNothing) {
  ServerSerialSource source(Connection());
  source.Take(Board(), kAccept);
  const std::string message = MessageOf<std::invalid_argument>([&] {
    source.Take(Board(), [](std::int32_t n) {
      throw std::invalid_argument("refused " + std::to_string(n));
    });
  });
  EXPECT_EQ(message, "refused 1001");
  EXPECT_EQ(source.PoolNext("board"), 1001);
  EXPECT_EQ(One("SELECT count(*) FROM velmorin_serial"), "1");
  EXPECT_EQ(source.Take(Board(), kAccept), 1001);  // the refused number was never taken
}

TEST_F(ServerTake, AUsedUpPoolRefusesAndTakesNothing) {
  struct Case {
    std::optional<std::int64_t> Last;
    std::int64_t Next;
    std::string Message;
  };
  const Case cases[] = {
      {1999, 1999, "The serial numbers of pool board are used up (last 1999)."},
      {std::nullopt, 2147483647, "The serial numbers of pool board are used up (last 2147483647)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    FPg->Exec("TRUNCATE velmorin_pool, velmorin_serial");
    FPg->Exec(
        "INSERT INTO velmorin_pool (name, next_serial, last_serial) VALUES ('board', $1, $2)",
        {std::to_string(c.Next), c.Last ? std::optional(std::to_string(*c.Last)) : std::nullopt});
    ServerSerialSource source(Connection());
    EXPECT_EQ(source.Take(Board(), kAccept), c.Next);  // the last number is given once
    for (int again = 0; again < 2; ++again)
      EXPECT_EQ(MessageOf<ESerialPoolRefused>([&] { source.Take(Board(), kAccept); }), c.Message);
    EXPECT_EQ(source.PoolNext("board"), c.Next + 1);
    EXPECT_EQ(One("SELECT count(*) FROM velmorin_serial"), "1");
  }
}

TEST_F(ServerTake, ANumberRecordedAlreadyIsNeverGivenAgain) {
  ServerSerialSource source(Connection());
  for (int i = 0; i < 5; ++i) source.Take(Board(), kAccept);
  FPg->Exec("UPDATE velmorin_pool SET next_serial = 1001");  // set back by hand
  EXPECT_EQ(source.Take(Board(), kAccept), 1005);
  EXPECT_EQ(One("SELECT count(DISTINCT serial) FROM velmorin_serial"), "6");
}

TEST_F(ServerTake, StationsTakingAtOnceGetDistinctNumbersWithNoGap) {
  // The pool is made by whichever station comes first.
  constexpr int kStations = 4, kEach = 50;
  std::vector<std::vector<std::int32_t>> taken(kStations);
  std::vector<std::thread> stations;
  for (int s = 0; s < kStations; ++s) {
    stations.emplace_back([&, s] {
      ServerSerialSource source(Connection());
      try {
        for (int i = 0; i < kEach; ++i)
          taken[static_cast<std::size_t>(s)].push_back(source.Take(Board(), kAccept));
      } catch (const std::exception& e) {
        ADD_FAILURE() << "station " << s << ": " << e.what();
      }
    });
  }
  for (auto& t : stations) t.join();
  std::set<std::int32_t> all;
  for (const auto& numbers : taken) all.insert(numbers.begin(), numbers.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kStations * kEach));
  EXPECT_EQ(*all.begin(), 1000);
  EXPECT_EQ(*all.rbegin(), 1000 + kStations * kEach - 1);
  EXPECT_EQ(One("SELECT count(*) FROM velmorin_serial"), std::to_string(kStations * kEach));
}

using ServerKeep = ServerTest;

TEST_F(ServerKeep, APoolOnlyMovesForward) {
  struct Case {
    std::optional<std::int64_t> PoolNext;  // empty: no pool yet
    std::int32_t NextSN;
    std::int64_t After;
    std::string Refusal;
  };
  const Case cases[] = {
      {std::nullopt, 500, 500, ""},  // made at Next SN
      {1250, 1250, 1250, ""},
      {1250, 1300, 1300, ""},
      {1250, 1000, 1250,
       "Next SN 1000 is below the next serial number 1250 of pool board; a pool only moves "
       "forward."},
      {2147483648, 2147483647, 2147483648, ""},  // every number given
      {std::nullopt, -1, -1,
       "Next SN -1 can't start pool board: serial numbers run from 0 to 2147483647."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.NextSN);
    FPg->Exec("TRUNCATE velmorin_pool, velmorin_serial");
    if (c.PoolNext)
      FPg->Exec("INSERT INTO velmorin_pool (name, next_serial) VALUES ('board', $1)",
                {std::to_string(*c.PoolNext)});
    ServerSerialSource source(Connection());
    if (c.Refusal.empty())
      source.KeepPoolAt("board", c.NextSN);
    else
      EXPECT_EQ(MessageOf<ESerialPoolRefused>([&] { source.KeepPoolAt("board", c.NextSN); }),
                c.Refusal);
    EXPECT_EQ(source.PoolNext("board").value_or(-1), c.After);
  }
}

using ServerFaults = ServerTest;

TEST_F(ServerFaults, AServerCrashStopsTheTakeAndTheSourceGoesOnAfterARestart) {
  ServerSerialSource source(Connection());
  std::set<std::int32_t> given;
  for (int i = 0; i < 3; ++i) given.insert(source.Take(Board(), kAccept));
  // The server dies between the take and its commit, and stays down.
  const std::string crash = MessageOf<ESerialServerError>(
      [&] { source.Take(Board(), [&](std::int32_t) { FCluster->StopImmediately(); }); });
  EXPECT_EQ(crash.rfind(kUnreachable, 0), 0u) << crash;
  const std::string down = MessageOf<ESerialServerError>([&] { source.Take(Board(), kAccept); });
  EXPECT_EQ(down.rfind(kUnreachable, 0), 0u) << down;

  FCluster->Restart();
  FPg.emplace(Connection());
  for (int i = 0; i < 3; ++i) {
    const std::int32_t n = source.Take(Board(), kAccept);
    EXPECT_TRUE(given.insert(n).second) << n << " given twice";
  }
  EXPECT_EQ(One("SELECT count(DISTINCT serial) FROM velmorin_serial"), "6");
  EXPECT_EQ(std::stoll(One("SELECT next_serial FROM velmorin_pool")), *given.rbegin() + 1);
}

TEST_F(ServerFaults, AServerRestartedWhileIdleIsReconnectedToAtOnce) {
  ServerSerialSource source(Connection());
  EXPECT_EQ(source.Take(Board(), kAccept), 1000);
  FCluster->StopImmediately();
  FCluster->Restart();
  EXPECT_EQ(source.Take(Board(), kAccept), 1001);
}

TEST(ServerUnreachable, NothingListeningGivesTheErrorAtOnce) {
  test::TempDir empty;
  // A connection string takes "\" as an escape: Windows' folder with "/".
  ServerSerialSource source("host=" + empty.Path().generic_string() + " port=5 dbname=x");
  for (int i = 0; i < 2; ++i) {  // and again: the source tries anew each time
    const std::string message =
        MessageOf<ESerialServerError>([&] { source.Take(Board(), kAccept); });
    EXPECT_EQ(message.rfind(kUnreachable + "connection to server on socket", 0), 0u) << message;
  }
  EXPECT_EQ(MessageOf<ESerialServerError>([&] { source.PoolNext("board"); }).rfind(kUnreachable, 0),
            0u);
}

TEST(ServerDescribe, NamesHostAndDatabaseNeverThePassword) {
  struct Case {
    std::string Connection;
    std::string Description;  // empty: the string can't be read
  };
  const Case cases[] = {
      {"host=db1,db2 dbname=production user=station password=s3cret "
       "target_session_attrs=read-write",
       "host db1,db2, database production"},
      {"hostaddr=10.0.0.5 dbname=production password='s3cret'",
       "host 10.0.0.5, database production"},
      {"host=db1 hostaddr=10.0.0.5 password=s3cret", "host db1"},
      {"dbname=production password=s3cret", "database production"},
      {"postgresql://station:s3cret@db1:5433/production", "host db1, database production"},
      {"password=s3cret", "the default server"},
      {"", "the default server"},
      {"production", "database production"},
      {"host=db1 password=s3cret broken", ""},
      {"postgresql://station:s3cret@db1/production?bad=s3cret", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Connection);
    if (!c.Description.empty()) {
      EXPECT_EQ(DescribeSerialServer(c.Connection), c.Description);
      EXPECT_EQ(ServerSerialSource(c.Connection).Description(), c.Description);
    } else {
      const std::string message =
          MessageOf<ESerialServerError>([&] { DescribeSerialServer(c.Connection); });
      EXPECT_EQ(message.rfind(kUnreachable, 0), 0u) << message;
      EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
      // Connecting reads the string the same way, and says no more.
      const std::string connecting = MessageOf<ESerialServerError>(
          [&] { ServerSerialSource(c.Connection).PoolNext("board"); });
      EXPECT_EQ(connecting.find("s3cret"), std::string::npos) << connecting;
    }
  }
}

}  // namespace
}  // namespace velmorin
