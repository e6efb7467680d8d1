// FileLog: the system's logging facility. Appends time-stamped UTF-8 entries to files that
// roll over by calendar period into dated folders under a root ("Logs/" beside the
// executable by default), removes dated folders older than 15 days, folds runs of identical
// entries into one summary line, and never lets a write failure reach the caller.
// AppLog() is the application log every module writes to. Once the program turns it on
// (EnableSystemJournal), entries of levels 1 and 2 and the begin and end banners of every log
// also go to the machine's journal, so a chain can collect them; the files stay as they are.
//
// Each log writes at most its daily cap (kDailyLogCap by default) in one calendar day, counting
// what the day's file held when it was opened: past it the day's entries are dropped (the
// begin and end banners still go out), and the first entry of the next day, or the log's end,
// is preceded by one line telling how many were dropped. The count costs an addition per
// entry, no look at the file.
//
// Entries are written with one write call each on a file kept open; nothing is buffered in
// the process. The files are the system's own: on Linux no share mode keeps other processes
// from writing to them (Windows lets others only read); the optional cross-process lock
// (WaitMutex) is the way for cooperating processes to keep off a file that is in use.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "common/LogClock.h"
#include "platform/FileHandle.h"

namespace zent {

enum FileLogOption : uint8_t { floMultiThread = 0, floNoIndex = 1, floUnnecessary = 2 };

// A set of FileLogOption: bit n for ordinal n.
class FileLogOptions {
 public:
  constexpr FileLogOptions() = default;
  constexpr FileLogOptions(std::initializer_list<FileLogOption> options) {
    for (auto o : options) bits_ |= static_cast<uint8_t>(1u << o);
  }
  constexpr bool Has(FileLogOption o) const { return bits_ & (1u << o); }
  constexpr uint8_t Bits() const { return bits_; }

 private:
  uint8_t bits_ = 0;
};

enum FileLogSplit : uint8_t { flsNone = 0, flsYear = 1, flsMonth = 2, flsDay = 3, flsHour = 4 };

// Bytes one log may write in a calendar day (see DailyCap).
inline constexpr uint64_t kDailyLogCap = uint64_t{64} << 20;

using LogLevel = uint8_t;    // what callers pass: 0..239
using EntryLevel = uint8_t;  // 254 begin banner, 255 end banner

class DuplicateMask;
namespace platform {
class NamedLock;
}

class FileLog {
 public:
  // The last entry written, for folding runs of identical entries (single-thread mode).
  struct LastLog {
    uint32_t ThreadID = 0;
    bool DuplicateMode = false;  // a mask was given
    std::string DuplicateMask;   // the mask, or the entry text itself
    EntryLevel Level = 0;
    LogTime DT{};                // time of the last occurrence
    int32_t DuplicateCount = 0;  // repeats folded so far, the first occurrence not counted
    int64_t MaxInterval = 0;     // ms
    int64_t MinInterval = INT64_MAX;

    static LastLog Create(uint32_t threadId, EntryLevel level, bool duplicateMode,
                           std::string duplicateMask, LogTime now);
    bool IsDuplicate(uint32_t threadId, std::string_view log) const;
    // "重复调用%d次, 最大间隔%s, 最小间隔%s"
    std::string ToString() const;

   private:
    std::shared_ptr<const zent::DuplicateMask> matcher_;  // compiled once per mask
  };

  // Throws FileLogError "默认名称日志已存在" when name is empty and a log with the default
  // name was already created in this process, "日志文件名不能为空" when no name remains.
  FileLog(const std::string& name, const std::string& workPath, const std::string& group,
           FileLogOptions options, FileLogSplit splitDir, FileLogSplit splitFile);
  // Writes a pending repeat summary and the end banner, then closes the files.
  ~FileLog();
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;

  // The core entry point. Never throws: an entry that cannot be written goes to an
  // emergency file in the dated folder's "Exception/", or is lost when even that fails.
  void Log(LogLevel level, const std::string& text, const std::string& duplicateMask = {}) noexcept;
  void Log(const std::string& text) noexcept { Log(0, text); }
  void LogFmt(LogLevel level, const char* fmt, ...) noexcept __attribute__((format(printf, 3, 4)));
  // Level 2: title + message, with "[" + class name + "]" between them unless `e` is the
  // plain base error.
  void Log(const std::string& title, const std::exception& e) noexcept;
  void Log(const std::exception& e) noexcept { Log(std::string(), e); }

  // Asks the system to put both open files on disk.
  void Flush() noexcept;
  // The folder the next entry would be written to (root + dated folder + group).
  std::string GetLogPath() const;
  const std::string& LogName() const { return name_; }

  // Cross-process lock on the file being written, off by default; takes effect at the
  // next entry. WaitTimeout in ms (0xFFFFFFFF: no limit); failing "文件被占用" on time-out.
  bool WaitMutex() const { return waitMutex_.load(); }
  void WaitMutex(bool value) { waitMutex_.store(value); }
  uint32_t WaitTimeout() const { return waitTimeout_.load(); }
  void WaitTimeout(uint32_t ms) { waitTimeout_.store(ms); }

  // Bytes of entries the log writes in one calendar day before it drops the day's further
  // entries; kDailyLogCap unless set. Takes effect at the next entry.
  uint64_t DailyCap() const { return dailyCap_.load(); }
  void DailyCap(uint64_t bytes) { dailyCap_.store(bytes); }

 private:
  friend class FileLogModule;

  // File names of one period, rebuilt when the entry's second changes.
  struct Period;

  void Close() noexcept;
  void WritePendingBegin(uint32_t threadId) noexcept;
  void WriteEntry(EntryLevel level, uint32_t threadId, LogTime t, std::string_view text) noexcept;
  // Writes line_ (formatted, the files open) and its index record; throws on failure.
  void WriteFormatted(EntryLevel level);
  // Counts an entry of `bytes` against the day's cap; false when it is to be dropped.
  bool AdmitToday(size_t bytes) const noexcept;
  // At the first entry of a new calendar day: starts the day's count, and writes the line
  // telling the drops of the day before, if any.
  void TurnCapDay(uint32_t threadId, int ms);
  // "Log size cap of N bytes reached on YYYY-MM-DD: N entries dropped", never dropped itself.
  void WriteDropLine(int32_t day, uint64_t dropped, uint32_t threadId, int ms);
  bool TryConcurrentWrite(EntryLevel level, uint32_t threadId, LogTime t, std::string_view text) const noexcept;
  void FormatLine(std::string& out, EntryLevel level, uint32_t threadId, int ms, std::string_view text) const;
  void UpdatePeriod(LogTime t);
  void OpenFiles();
  void WriteEmergency(const std::string& error, std::string_view line, int ms) const noexcept;
  // Both write paths hand each line's level and text here; levels 1, 2 and the banners go on
  // to the journal when it is on.
  void ToJournal(EntryLevel level, uint32_t threadId, std::string_view text) const noexcept;

  platform::FileHandle file_;
  std::string path_;       // root folder, ending in "/"
  std::string groupPath_;  // below the dated folder, empty or ending in "/"
  std::string name_;
  std::string originalName_;
  bool multiThread_ = false;
  bool noIndex_ = false;
  FileLogSplit splitDir_ = flsNone;
  FileLogSplit splitFile_ = flsNone;
  // Multi-thread mode only. Entries to the open file of the current second are written under
  // the shared lock (each is one append, so entries never interleave); opening, changing
  // files, banners and closing take it exclusively.
  std::unique_ptr<std::shared_mutex> writeLock_;
  LastLog lastLog_;
  std::atomic<bool> waitMutex_{false};
  std::atomic<uint32_t> waitTimeout_{0xFFFFFFFFu};
  std::atomic<uint64_t> dailyCap_{kDailyLogCap};
  // The day's count: its bytes (attempted, so past the cap it only grows) and its drops. Added
  // to under the shared lock in multi-thread mode, started afresh under the exclusive one.
  mutable std::atomic<uint64_t> dayBytes_{0};
  mutable std::atomic<uint64_t> dayDropped_{0};
  int32_t capDay_ = 0;  // YYYYMMDD of the day counted; 0 before the first entry
  std::unique_ptr<platform::NamedLock> nameLock_;
  std::optional<LogTime> beginTime_;  // set while the begin banner is pending
  platform::FileHandle indexFile_;

  bool closed_ = false;            // after Close entries are dropped (see AppLog)
  std::unique_ptr<Period> period_; // cache of the current period's names and stamp
  std::string line_;               // the entry being written, reused
};

// Process start-up: sets the default root of the logs ("Logs/" in the executable's folder
// when `defaultRoot` is empty) and starts the module afresh (no default-named log known,
// no root cleaned yet, files not refused). Tests call it again to point the logs at a folder of their own;
// the application log keeps the root it was created with.
void InitFileLog(const std::string& defaultRoot = {});

// For a program run by root (`runByRoot`): when the default root of the logs, its links
// resolved, is not a folder only root may change (common/PrivatePath.h), no log of this
// process writes a file or removes an old log folder from now on: a member of a group that
// may write there could otherwise put a link where a dated folder belongs and have root write
// or remove elsewhere. The entries of levels 1 and 2 and the banners still reach the journal,
// and one entry there says why. Returns the reason; empty when the files are written.
std::string RefuseLogFilesInSharedRoot(bool runByRoot);

// Sends the entries of levels 1 and 2 and the banners of every log of this process to the
// machine's journal from now on (else to syslog; see platform/SystemJournal.h), under the
// executable's name. The socket paths are for tests; DisableSystemJournal stops it.
void EnableSystemJournal(std::string_view journalSocket = {}, std::string_view syslogSocket = {});
void DisableSystemJournal();

// The application log (created on first use). At process end it writes its end banner and
// closes; the object itself stays, so a static that logs later is safe: its entry is dropped.
FileLog& AppLog();

}  // namespace zent
