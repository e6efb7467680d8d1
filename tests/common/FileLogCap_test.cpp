// The daily size cap of the log files: what is dropped past it and how the drop is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileLogTest.h"
#include "common/FileLog.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr uint64_t kCap = 4096;

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

TEST_F(FileLogTest, DailyCapStopsTheDaysEntriesAndTheNextDayTellsHowManyWereDropped) {
  const struct {
    const char* name;
    FileLogOptions options;
  } modes[] = {
      {"SingleThread", {floNoIndex}},
      {"MultiThread", {floMultiThread, floNoIndex}},
      {"Indexed", {}},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    gNowMs = kT0;
    {
      FileLog log(mode.name, root_, "", mode.options, flsDay, flsDay);
      EXPECT_EQ(log.DailyCap(), kDailyLogCap);
      log.DailyCap(kCap);
      for (int i = 0; i < 1000; ++i) log.Log(0, std::string(100, 'x') + "#" + std::to_string(i) + ";");
      gNowMs = LocalMs(2024, 1, 16, 0, 0, 1, 0);
      log.Log(0, "the next day");
    }
    const std::string first = ReadFile(Day() / (std::string(mode.name) + ".log"));
    const std::string next = ReadFile(fs::path(root_) / "2024-01-16" / (std::string(mode.name) + ".log"));
    const int written = CountOf(first, "xxx#");
    EXPECT_GT(written, 20);
    EXPECT_LE(first.size(), kCap + 64) << "the cap and the begin banner, no more";
    EXPECT_THAT(first, HasSubstr("#0;"));
    EXPECT_THAT(first, Not(HasSubstr("#999;")));
    EXPECT_THAT(first, Not(HasSubstr("dropped")));
    // The day's drops are told once, first thing of the next day, before its own entry.
    const std::string told = "Log size cap of 4096 bytes reached on 2024-01-15: " + std::to_string(1000 - written) +
                             " entries dropped";
    EXPECT_EQ(CountOf(next, told), 1) << next;
    EXPECT_LT(next.find(told), next.find("the next day"));
    EXPECT_THAT(next, HasSubstr("****** Log End ******"));
  }
}

TEST_F(FileLogTest, DailyCapCountsWhatTheFileHeldSoARestartGetsNoFreshCap) {
  const fs::path file = Day() / "Restarted.log";
  {
    FileLog log("Restarted", root_, "", {floMultiThread, floNoIndex}, flsDay, flsDay);
    log.DailyCap(kCap);
    for (int i = 0; i < 100; ++i) log.Log(0, std::string(100, 'a') + std::to_string(i));
  }
  const std::string firstRun = ReadFile(file);
  // The log's end tells the drops so far, before the end banner.
  const size_t told = firstRun.find("Log size cap of 4096 bytes reached on 2024-01-15: ");
  ASSERT_NE(told, std::string::npos) << firstRun;
  EXPECT_LT(told, firstRun.find("****** Log End ******"));

  gNowMs = kT0 + 60000;
  {
    FileLog log("Restarted", root_, "", {floMultiThread, floNoIndex}, flsDay, flsDay);
    log.DailyCap(kCap);
    for (int i = 0; i < 10; ++i) log.Log(0, "second run " + std::to_string(i));
  }
  const std::string both = ReadFile(file);
  EXPECT_THAT(both, Not(HasSubstr("second run")));
  EXPECT_THAT(both, HasSubstr("reached on 2024-01-15: 10 entries dropped"));
  EXPECT_EQ(CountOf(both, "****** Log Begin ******"), 2) << "the banners are not dropped";
}

}  // namespace
}  // namespace zent
