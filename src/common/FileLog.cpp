#include "common/FileLog.h"

#include <charconv>
#include <cstdarg>
#include <filesystem>
#include <new>
#include <set>

#include "common/DuplicateMask.h"
#include "common/Encoding.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/LogNames.h"
#include "common/LogText.h"
#include "common/PrivatePath.h"
#include "common/Utils.h"
#include "platform/AnsiCodePage.h"
#include "platform/FsPath.h"
#include "platform/NamedLock.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SystemJournal.h"
#include "platform/ErrorText.h"

namespace zent {

namespace fs = std::filesystem;

namespace {

constexpr int kRetentionDays = 15;
constexpr EntryLevel kBeginLevel = 254;
constexpr EntryLevel kEndLevel = 255;
constexpr std::string_view kBeginBanner = "****** Log Begin ******";
constexpr std::string_view kEndBanner = "****** Log End ******";

// The path cleaner, applied per component so that the separators survive. The drive part
// ("C:", "\\\\server" where the system has drives) stays: its colon is no stray character.
std::string CleanPath(std::string_view path) {
  const size_t drive = platform::Utf8Of(platform::FsPath(path).root_name()).size();
  return std::string(path.substr(0, drive)) +
         ClearToPath(path.substr(drive), [](char c) { return c == '/' ? std::string("/") : std::string(); });
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// The thread id, asked of the system once per thread: the call costs as much as a tenth of
// the entry's write. Our children are started with exec, so no forked copy of a thread ever
// logs with its parent's cached id.
// The Unix second of t, and its milliseconds in `ms`.
int64_t SplitTime(LogTime t, int& ms) noexcept {
  const int64_t total = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const int64_t second = total >= 0 ? total / 1000 : (total - 999) / 1000;
  ms = static_cast<int>(total - second * 1000);
  return second;
}

uint32_t ThisThreadId() noexcept {
  thread_local const uint32_t id = platform::CurrentThreadId();
  return id;
}

// Appends the decimal digits of n.
void AppendNumber(std::string& out, uint32_t n) {
  char buf[10];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

std::string RootFromExecutable() {
  const std::string exe = platform::ExecutablePath();
  if (exe.empty()) return "Logs/";  // no executable path: beside the working folder
  return platform::Utf8Of(platform::FsPath(exe).parent_path()) + "/Logs/";
}

}  // namespace

// Process-wide state of the logs. Never destroyed: logs may be written while other static
// objects are torn down at process end.
class FileLogModule {
 public:
  static FileLogModule& Get() {
    alignas(FileLogModule) static unsigned char storage[sizeof(FileLogModule)];
    static FileLogModule* module = ::new (storage) FileLogModule();
    return *module;
  }

  void Init(const std::string& defaultRoot) {
    {
      std::lock_guard lock(stateLock_);
      defaultRoot_ = defaultRoot.empty() ? RootFromExecutable() : WithSlash(defaultRoot);
      defaultNameUsed_ = false;
      filesRefused_.store(false);
    }
    std::lock_guard lock(cleanedLock_);
    cleaned_.clear();
  }

  std::string DefaultRoot() {
    std::lock_guard lock(stateLock_);
    if (defaultRoot_.empty()) defaultRoot_ = RootFromExecutable();
    return defaultRoot_;
  }

  // Claims the default name; false when a log already took it.
  bool ClaimDefaultName() {
    std::lock_guard lock(stateLock_);
    if (defaultNameUsed_) return false;
    defaultNameUsed_ = true;
    return true;
  }

  // True the first time a root is named in this process.
  bool FirstCleanup(const std::string& root) {
    std::lock_guard lock(cleanedLock_);
    return cleaned_.insert(root).second;
  }

  std::mutex& DirLock() { return dirLock_; }

  // Once refused, no log writes a file or removes a folder (RefuseLogFilesInSharedRoot).
  void RefuseFiles() { filesRefused_.store(true, std::memory_order_release); }
  bool FilesRefused() const { return filesRefused_.load(std::memory_order_acquire); }

  // The journal the logs forward to, or null. A replaced one is kept (never freed), so a
  // writer that loaded it a moment ago still holds a live object.
  struct Journal {
    platform::SystemJournal sink;
    std::string identifier;  // the program's name
    Journal(std::string_view journalSocket, std::string_view syslogSocket, std::string name)
        : sink(journalSocket, syslogSocket), identifier(std::move(name)) {}
  };
  const Journal* CurrentJournal() const { return journal_.load(std::memory_order_acquire); }
  void SetJournal(std::unique_ptr<Journal> journal) {
    std::lock_guard lock(stateLock_);
    journal_.store(journal.get(), std::memory_order_release);
    if (journal) journals_.push_back(std::move(journal));
  }

  FileLog& AppLog() {
    if (FileLog* log = appLog_.load(std::memory_order_acquire)) return *log;
    std::lock_guard lock(appLogLock_);
    if (FileLog* log = appLog_.load(std::memory_order_relaxed)) return *log;
    ArmProcessEnd();
    appLogStorage_.emplace("", "", "", FileLogOptions{floMultiThread, floNoIndex}, flsDay, flsDay);
    appLog_.store(&*appLogStorage_, std::memory_order_release);
    return *appLogStorage_;
  }

  // Registers the process-end close of the application log. Armed at start-up (InitFileLog)
  // so that it runs after the static objects of the modules initialised later are gone.
  static void ArmProcessEnd() {
    struct Closer {
      ~Closer() {
        if (FileLog* log = Get().appLog_.load(std::memory_order_acquire)) log->Close();
      }
    };
    static Closer closer;
  }

 private:
  FileLogModule() = default;

  std::mutex stateLock_;
  std::string defaultRoot_;
  bool defaultNameUsed_ = false;
  std::mutex cleanedLock_;
  std::set<std::string> cleaned_;
  std::mutex dirLock_;
  std::mutex appLogLock_;
  std::atomic<FileLog*> appLog_{nullptr};
  std::optional<FileLog> appLogStorage_;
  std::atomic<const Journal*> journal_{nullptr};
  std::atomic<bool> filesRefused_{false};
  std::vector<std::unique_ptr<Journal>> journals_;
};

namespace {

void CreateFolder(const std::string& folder) {
  std::error_code ec;
  if (fs::is_directory(platform::FsPath(folder), ec)) return;
  std::lock_guard lock(FileLogModule::Get().DirLock());
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  fs::create_directories(platform::FsPath(path), ec);
  if (ec || !fs::is_directory(platform::FsPath(path))) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    throw FileLogError(Format("创建目录失败[%s]: %s", folder.c_str(), platform::ErrorText(ec).c_str()));
  }
}

// Removes dated folders of the root that are kRetentionDays old or older. Errors are
// ignored: a folder that cannot be listed or removed stays for the next start.
void RemoveExpiredFolders(const std::string& root) {
  using namespace std::chrono;
  const LogDateTime now = ToLogDateTime(LogNow());
  const sys_days today{year{now.year} / month{static_cast<unsigned>(now.month)} /
                       day{static_cast<unsigned>(now.day)}};
  std::error_code ec;
  for (fs::directory_iterator it(platform::FsPath(root), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_directory(ignored)) continue;
    const auto date = ParseLogFolderDate(platform::Utf8Of(it->path().filename()));
    if (date && (today - *date).count() >= kRetentionDays) fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

// ---- LastLog ----

FileLog::LastLog FileLog::LastLog::Create(uint32_t threadId, EntryLevel level, bool duplicateMode,
                                              std::string duplicateMask, LogTime now) {
  LastLog last;
  last.ThreadID = threadId;
  last.Level = level;
  last.DuplicateMode = duplicateMode;
  if (duplicateMode) last.matcher_ = std::make_shared<const zent::DuplicateMask>(duplicateMask);
  last.DuplicateMask = std::move(duplicateMask);
  last.DT = now;
  return last;
}

bool FileLog::LastLog::IsDuplicate(uint32_t threadId, std::string_view log) const {
  if (threadId != ThreadID) return false;
  if (!DuplicateMode) return log == DuplicateMask;
  return matcher_ && matcher_->Matches(log);
}

std::string FileLog::LastLog::ToString() const {
  return Format("重复调用%d次, 最大间隔%s, 最小间隔%s", DuplicateCount, ElapsedText(MaxInterval).c_str(),
                ElapsedText(MinInterval).c_str());
}

// ---- FileLog ----

struct FileLog::Period {
  int64_t second = INT64_MIN;  // the Unix second these names belong to
  LogDateTime time;
  int32_t day = 0;          // YYYYMMDD of that second
  std::string stamp;        // "[YYYY-MM-DD HH:NN:SS." of that second
  std::string datedFolder;  // path_ + folder part + "/"
  std::string folder;       // datedFolder + groupPath_
  std::string stem;
  std::string logFile;
  std::string indexFile;
};

FileLog::FileLog(const std::string& name, const std::string& workPath, const std::string& group,
                   FileLogOptions options, FileLogSplit splitDir, FileLogSplit splitFile)
    : originalName_(name), period_(std::make_unique<Period>()) {
  if (splitFile < splitDir) splitFile = splitDir;
  splitDir_ = splitDir;
  splitFile_ = splitFile;
  multiThread_ = options.Has(floMultiThread);
  noIndex_ = options.Has(floNoIndex);
  if (multiThread_) writeLock_ = std::make_unique<std::shared_mutex>();

  FileLogModule& module = FileLogModule::Get();
  path_ = CleanPath(WithSlash(workPath.empty() ? module.DefaultRoot() : workPath));
  groupPath_ = CleanPath(WithSlash(group));

  name_ = ClearToFileName(name);
  if (name_ != name) {
    name_ += '.';
    name_ += LogNameHashText(LogNameHash(name));
  }
  if (name_.empty()) {
    if (!module.ClaimDefaultName()) throw FileLogError("默认名称日志已存在");
    name_ = platform::Utf8Of(platform::FsPath(platform::ExecutablePath()).stem());
  }
  if (name_.empty()) throw FileLogError("日志文件名不能为空");

  beginTime_ = LogNow();
  if (!options.Has(floUnnecessary)) WritePendingBegin(ThisThreadId());

  if (!module.FilesRefused() && module.FirstCleanup(path_)) RemoveExpiredFolders(path_);
}

FileLog::~FileLog() { Close(); }

void FileLog::Close() noexcept {
  std::unique_lock<std::shared_mutex> lock;
  if (writeLock_) lock = std::unique_lock(*writeLock_);
  if (closed_) return;
  closed_ = true;
  const uint32_t threadId = ThisThreadId();
  if (!multiThread_ && lastLog_.DuplicateCount > 0) {
    WritePendingBegin(threadId);
    std::string summary;
    try {
      summary = lastLog_.ToString();
    } catch (...) {
      // Out of memory at the end: the summary is lost, the end banner still goes out.
    }
    WriteEntry(lastLog_.Level, lastLog_.ThreadID, lastLog_.DT, summary);
  }
  if (!beginTime_) {
    const LogTime now = LogNow();
    if (const uint64_t dropped = dayDropped_.exchange(0)) {
      int ms = 0;
      SplitTime(now, ms);
      try {
        UpdatePeriod(now);
        WriteDropLine(capDay_, dropped, threadId, ms);
      } catch (...) {
        // The count is lost with the line that could not be written; the end banner is still tried.
      }
    }
    WriteEntry(kEndLevel, threadId, now, kEndBanner);
  }
  indexFile_.Close();
  file_.Close();
  nameLock_.reset();
}

void FileLog::Log(LogLevel level, const std::string& text, const std::string& duplicateMask) noexcept {
  const LogTime t = LogNow();
  const uint32_t threadId = ThisThreadId();
  if (multiThread_) {
    {
      std::shared_lock shared(*writeLock_);
      if (closed_) return;
      if (TryConcurrentWrite(level, threadId, t, text)) return;
    }
    std::lock_guard lock(*writeLock_);
    if (closed_) return;
    WritePendingBegin(threadId);
    WriteEntry(level, threadId, t, text);
    return;
  }
  if (closed_) return;
  if (lastLog_.IsDuplicate(threadId, text)) {
    ++lastLog_.DuplicateCount;
    const int64_t interval =
        std::chrono::duration_cast<std::chrono::milliseconds>(t - lastLog_.DT).count();
    lastLog_.DT = t;
    if (interval > lastLog_.MaxInterval) lastLog_.MaxInterval = interval;
    if (interval < lastLog_.MinInterval) lastLog_.MinInterval = interval;
    return;
  }
  WritePendingBegin(threadId);
  try {
    if (lastLog_.DuplicateCount > 0)
      WriteEntry(lastLog_.Level, lastLog_.ThreadID, lastLog_.DT, lastLog_.ToString());
    const bool withMask = !duplicateMask.empty();
    lastLog_ = LastLog::Create(threadId, level, withMask, withMask ? duplicateMask : text, t);
  } catch (...) {
    // Out of memory while folding: the entry itself is still attempted below.
  }
  WriteEntry(level, threadId, t, text);
}

void FileLog::LogFmt(LogLevel level, const char* fmt, ...) noexcept {
  std::string text;
  try {
    va_list args;
    va_start(args, fmt);
    text = FormatV(fmt, args);
    va_end(args);
  } catch (...) {
    return;  // out of memory: the entry is lost, as any entry that cannot be written
  }
  Log(level, text);
}

void FileLog::Log(const std::string& title, const std::exception& e) noexcept {
  std::string text;
  try {
    text = IsPlainBaseError(e) ? title + e.what() : title + "[" + ErrorClassName(e) + "]" + e.what();
  } catch (...) {
    return;  // out of memory: the entry is lost, as any entry that cannot be written
  }
  Log(2, text);
}

void FileLog::Flush() noexcept {
  std::unique_lock<std::shared_mutex> lock;
  if (writeLock_) lock = std::unique_lock(*writeLock_);
  // Best effort by nature: a file that cannot be synced keeps what the system holds.
  if (indexFile_.IsOpen()) (void)indexFile_.Flush();
  if (file_.IsOpen()) (void)file_.Flush();
}

std::string FileLog::GetLogPath() const {
  const LogDateTime t = ToLogDateTime(LogNow());
  const std::string part = LogFolderPart(splitDir_, t);
  return path_ + (part.empty() ? std::string() : part + "/") + groupPath_;
}

void FileLog::WritePendingBegin(uint32_t threadId) noexcept {
  if (!beginTime_) return;
  const LogTime begin = *beginTime_;
  beginTime_.reset();
  WriteEntry(kBeginLevel, threadId, begin, kBeginBanner);
}

void FileLog::UpdatePeriod(LogTime t) {
  int ms = 0;
  const int64_t second = SplitTime(t, ms);
  Period& p = *period_;
  if (second == p.second) return;
  const LogDateTime time = ToLogDateTime(t);
  const std::string folderPart = LogFolderPart(splitDir_, time);
  const std::string filePart = LogFilePart(splitDir_, splitFile_, time);
  p.datedFolder = folderPart.empty() ? path_ : path_ + folderPart + "/";
  p.folder = p.datedFolder + groupPath_;
  p.stem = filePart.empty() ? name_ : name_ + "." + filePart;
  p.logFile = p.folder + p.stem + ".log";
  p.indexFile = p.folder + p.stem + ".logidx";
  p.stamp.clear();
  AppendLogStamp(p.stamp, time);
  p.stamp.resize(p.stamp.size() - 4);  // the milliseconds and "]" are added per entry
  p.time = time;
  p.day = time.year * 10000 + time.month * 100 + time.day;
  p.second = second;
}

void FileLog::OpenFiles() {
  const Period& p = *period_;
  if (file_.IsOpen() && file_.Path() != p.logFile) {
    file_.Close();
    nameLock_.reset();  // the lock belongs to the file it was taken for
  }
  if (indexFile_.IsOpen() && indexFile_.Path() != p.indexFile) indexFile_.Close();

  if (waitMutex_.load() && !nameLock_) {
    std::error_code ec;
    fs::path full = fs::absolute(platform::FsPath(p.logFile), ec);
    auto lock = std::make_unique<platform::NamedLock>("Global\\" +
                                                      AsciiLower(ec ? p.logFile : platform::Utf8Of(full)));
    ec = lock->Lock(waitTimeout_.load());
    if (ec == std::errc::timed_out) throw FileLogError("文件被占用");
    if (ec) throw FileLogError(Format("文件被占用[%s]: %s", p.logFile.c_str(), platform::ErrorText(ec).c_str()));
    nameLock_ = std::move(lock);
  }

  const bool needIndex = !noIndex_ && !indexFile_.IsOpen();
  if (file_.IsOpen() && !needIndex) return;
  CreateFolder(p.folder);
  // A new file whose stem does not tell the log's name starts with the name in brackets.
  const auto open = [&](platform::FileHandle& file, const std::string& path) {
    if (std::error_code ec = file.Open(path))
      throw FileLogError(Format("打开文件失败[%s]: %s", path.c_str(), platform::ErrorText(ec).c_str()));
    uint64_t size = 0;
    std::error_code ec = file.Size(size);
    if (!ec && size == 0 && p.stem != originalName_) ec = file.Write("[" + originalName_ + "]");
    if (ec) {
      file.Close();
      throw FileLogError(Format("写入文件失败[%s]: %s", path.c_str(), platform::ErrorText(ec).c_str()));
    }
    return size;
  };
  // What the file already holds counts against the day's cap: a program started again and
  // again in a day does not get a fresh cap each time.
  if (!file_.IsOpen()) dayBytes_.fetch_add(open(file_, p.logFile), std::memory_order_relaxed);
  if (needIndex) open(indexFile_, p.indexFile);
}

void FileLog::FormatLine(std::string& out, EntryLevel level, uint32_t threadId, int ms,
                          std::string_view text) const {
  out.clear();
  out += "\r\n";
  out += period_->stamp;
  const char msText[] = {char('0' + ms / 100), char('0' + ms / 10 % 10), char('0' + ms % 10), ']'};
  out.append(msText, sizeof msText);
  const bool levelPart = noIndex_ && level < 240;
  if (levelPart || multiThread_) {
    out += '[';
    if (levelPart) AppendNumber(out, level);
    if (levelPart && multiThread_) out += '-';
    if (multiThread_) AppendNumber(out, threadId);
    out += ']';
  }
  out += ' ';
  out += text;
}

// Under the shared lock: the common case of an entry for the file already open, in the
// second the names were made for. False leaves the entry to the exclusive path.
bool FileLog::TryConcurrentWrite(EntryLevel level, uint32_t threadId, LogTime t,
                                  std::string_view text) const noexcept {
  int ms = 0;
  const int64_t second = SplitTime(t, ms);
  const Period& p = *period_;
  if (beginTime_ || !noIndex_ || second != p.second || !file_.IsOpen() || file_.Path() != p.logFile ||
      (waitMutex_.load() && !nameLock_))
    return false;
  thread_local std::string line;
  try {
    FormatLine(line, level, threadId, ms, text);
  } catch (...) {
    return false;  // out of memory: the exclusive path tries with the instance's buffer
  }
  ToJournal(level, threadId, text);
  if (FileLogModule::Get().FilesRefused()) return true;
  if (level < kBeginLevel && !AdmitToday(line.size())) return true;
  if (const std::error_code ec = file_.Write(line)) {
    try {
      WriteEmergency(Format("写入文件失败[%s]: %s", file_.Path().c_str(), platform::ErrorText(ec).c_str()), line, ms);
    } catch (...) {
      // Lost, as any entry whose emergency file cannot be written.
    }
  }
  return true;
}

void FileLog::WriteEntry(EntryLevel level, uint32_t threadId, LogTime t, std::string_view text) noexcept {
  int ms = 0;
  SplitTime(t, ms);
  // Before the file: an entry the file cannot take still reaches the journal.
  ToJournal(level, threadId, text);
  if (FileLogModule::Get().FilesRefused()) return;
  try {
    UpdatePeriod(t);
    TurnCapDay(threadId, ms);
    FormatLine(line_, level, threadId, ms, text);
    OpenFiles();  // before the count: a file opened now adds what it holds to the day's bytes
    // The banners are not counted: they are written once per run.
    if (level < kBeginLevel && !AdmitToday(line_.size())) return;
    WriteFormatted(level);
  } catch (const std::exception& e) {
    WriteEmergency(e.what(), line_, ms);
  } catch (...) {
    // Not an ordinary failure (nothing we raise): the entry is lost rather than the caller hurt.
  }
}

void FileLog::WriteFormatted(EntryLevel level) {
  std::error_code ec;
  if (!noIndex_) {
    uint64_t offset = 0;
    ec = file_.Size(offset);
    if (!ec) {
      const auto length = static_cast<uint32_t>(line_.size());
      const auto start = static_cast<uint32_t>(offset);
      const char record[12] = {
          static_cast<char>(start), static_cast<char>(start >> 8), static_cast<char>(start >> 16),
          static_cast<char>(start >> 24), static_cast<char>(length), static_cast<char>(length >> 8),
          static_cast<char>(length >> 16), static_cast<char>(length >> 24),
          static_cast<char>(level), 0, 0, 0};
      ec = indexFile_.Write(std::string_view(record, sizeof record));
      if (ec) throw FileLogError(Format("写入文件失败[%s]: %s", indexFile_.Path().c_str(), platform::ErrorText(ec).c_str()));
    }
  }
  if (!ec) ec = file_.Write(line_);
  if (ec) throw FileLogError(Format("写入文件失败[%s]: %s", file_.Path().c_str(), platform::ErrorText(ec).c_str()));
}

bool FileLog::AdmitToday(size_t bytes) const noexcept {
  const uint64_t before = dayBytes_.fetch_add(bytes, std::memory_order_relaxed);
  if (before + bytes <= dailyCap_.load(std::memory_order_relaxed)) return true;
  dayDropped_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void FileLog::TurnCapDay(uint32_t threadId, int ms) {
  const int32_t day = period_->day;
  if (day == capDay_) return;
  const int32_t previous = capDay_;
  capDay_ = day;
  dayBytes_.store(0, std::memory_order_relaxed);
  const uint64_t dropped = dayDropped_.exchange(0);
  if (dropped == 0) return;
  try {
    WriteDropLine(previous, dropped, threadId, ms);
  } catch (const std::exception& e) {
    WriteEmergency(e.what(), line_, ms);  // the day's entry itself is still tried
  }
}

void FileLog::WriteDropLine(int32_t day, uint64_t dropped, uint32_t threadId, int ms) {
  const std::string text = Format("Log size cap of %llu bytes reached on %04d-%02d-%02d: %llu entries dropped",
                                  static_cast<unsigned long long>(dailyCap_.load()), day / 10000, day / 100 % 100,
                                  day % 100, static_cast<unsigned long long>(dropped));
  ToJournal(1, threadId, text);
  FormatLine(line_, 1, threadId, ms, text);
  OpenFiles();
  // Always written, and counted: one line a day at most.
  dayBytes_.fetch_add(line_.size(), std::memory_order_relaxed);
  WriteFormatted(1);
}

// The entry that could not be written goes to a file of its own, in the ANSI code page:
// the failure, a rule of "+", the line. A failure here loses the entry silently: there is
// nowhere left to report it.
void FileLog::WriteEmergency(const std::string& error, std::string_view line, int ms) const noexcept {
  if (FileLogModule::Get().FilesRefused()) return;
  try {
    const Period& p = *period_;
    const std::string folder = p.datedFolder + "Exception/";
    CreateFolder(folder);
    LogDateTime time = p.time;
    time.millisecond = ms;
    const std::string path = folder + LogFileNameStamp(time) + " - " + name_ + ".log";
    platform::FileHandle file;
    if (file.Open(path)) return;
    // Two failures in the same millisecond share the name: the second is appended rather
    // than replacing the first.
    uint64_t size = 0;
    std::string text = (!file.Size(size) && size > 0) ? "\r\n" : "";
    text += error + "\r\n" + std::string(30, '+') + "\r\n";
    text += line.substr(line.size() >= 2 ? 2 : line.size());
    (void)file.Write(platform::Utf8ToAnsi(text));
  } catch (...) {
    // Lost silently, as described above.
  }
}

void FileLog::ToJournal(EntryLevel level, uint32_t threadId, std::string_view text) const noexcept {
  platform::JournalPriority priority;
  if (level == 2) {
    priority = platform::JournalPriority::kError;
  } else if (level == 1) {
    priority = platform::JournalPriority::kWarning;
  } else if (level == kBeginLevel || level == kEndLevel) {
    priority = platform::JournalPriority::kInfo;
  } else {
    return;
  }
  const FileLogModule::Journal* journal = FileLogModule::Get().CurrentJournal();
  if (!journal) return;
  platform::JournalEntry entry;
  entry.priority = priority;
  entry.identifier = journal->identifier;
  entry.logName = name_;
  entry.level = level;
  entry.threadId = threadId;
  entry.message = text;
  (void)journal->sink.Send(entry);  // a journal that cannot take it drops it
}

std::string RefuseLogFilesInSharedRoot(bool runByRoot) {
  if (!runByRoot) return {};
  FileLogModule& module = FileLogModule::Get();
  const std::string root = module.DefaultRoot();
  std::error_code ec;
  // The folder the files would land in; a missing one counts from its first existing parent.
  const fs::path resolved = fs::weakly_canonical(platform::FsPath(root), ec);
  const std::string why =
      WhyFolderNotPrivate(ec ? root : platform::Utf8Of(resolved), 0, /*mayBeMissing=*/true);
  if (why.empty()) return {};
  module.RefuseFiles();
  AppLog().Log(2, "Log files refused: root does not write into " + LogSafe(root) + " (" + LogSafe(why) +
                      "); entries go to the system journal only. Run the program as the till's user, "
                      "or give root a log folder of its own.");
  return why;
}

void EnableSystemJournal(std::string_view journalSocket, std::string_view syslogSocket) {
  FileLogModule::Get().SetJournal(std::make_unique<FileLogModule::Journal>(
      journalSocket.empty() ? platform::kJournalSocket : journalSocket,
      syslogSocket.empty() ? platform::kSyslogSocket : syslogSocket,
      platform::Utf8Of(platform::FsPath(platform::ExecutablePath()).stem())));
}

void DisableSystemJournal() { FileLogModule::Get().SetJournal(nullptr); }

void InitFileLog(const std::string& defaultRoot) {
  FileLogModule::Get().Init(defaultRoot);
  FileLogModule::ArmProcessEnd();
}

FileLog& AppLog() { return FileLogModule::Get().AppLog(); }

}  // namespace zent
