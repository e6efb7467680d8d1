// The main window in-process: the close query, full screen, the status bar's design values
// and the download flow, with the operator's answers given by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QEventLoop>
#include <QTimer>
#include <QCloseEvent>
#include <QLabel>
#include <QWebEngineView>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "config/CommandLine.h"
#include "config/Config.h"
#include "browser/engine/BrowserPage.h"
#include "browser/dialogs/Dialogs.h"
#include "browser/dialogs/UserPrompts.h"
#include "browser/engine/DownloadFlow.h"
#include "browser/secondary/SecondaryScreen.h"
#include "browser/window/CloseSequence.h"
#include "browser/window/MainWindow.h"
#include "browser/window/WindowState.h"
#include "common/Utils.h"
#include "update/UpdateNames.h"

namespace zent {
namespace {

// Records every question and answers from a script.
class ScriptedPrompts : public UserPrompts {
 public:
  // Shared by the fixture and the prompts object: the record lists fill as the window asks, and
  // each answer queue is consumed from the front, one answer per question.
  struct Log {
    std::vector<SaveFileRequest> saves;
    std::vector<std::string> questions;
    std::vector<std::pair<std::string, std::string>> infos;
    std::vector<std::string> errors;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<bool> yesNoAnswers;
    // Runs on each yes/no question before its answer is taken; the engine test uses it to end its
    // event loop once the download reaches the question.
    std::function<void()> onQuestion;
  };
  explicit ScriptedPrompts(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  std::optional<std::string> AskSavePath(const SaveFileRequest& request) override {
    log_->saves.push_back(request);
    // With no scripted answer left, the save dialog counts as cancelled.
    if (log_->saveAnswers.empty()) return std::nullopt;
    auto answer = log_->saveAnswers.front();
    log_->saveAnswers.pop_front();
    return answer;
  }
  bool AskYesNo(const std::string&, const std::string& text) override {
    log_->questions.push_back(text);
    if (log_->onQuestion) log_->onQuestion();
    // An empty queue answers no.
    if (log_->yesNoAnswers.empty()) return false;
    const bool answer = log_->yesNoAnswers.front();
    log_->yesNoAnswers.pop_front();
    return answer;
  }
  void ShowInfo(const std::string& caption, const std::string& text) override {
    log_->infos.emplace_back(caption, text);
  }
  void ShowError(const std::string&, const std::string& text) override { log_->errors.push_back(text); }

 private:
  std::shared_ptr<Log> log_;
};

// A folder of its own for downloads, outside the test program's folder (the build's test
// folder lies inside it, and nothing may be saved into the program's tree).
std::string TestRoot() {
  // The process id in the name keeps concurrent runs of the suite from sharing or removing each
  // other's download folders.
  return (std::filesystem::temp_directory_path() / ("zent-browser-tests." + std::to_string(::getpid()))).string();
}
std::string DownloadFolder(const std::string& name) { return TestRoot() + "/" + name + "/"; }

class MainWindowTest : public ::testing::Test {
 protected:
  // A fresh downloads folder for the window, in place of the user's.
  std::string UseDownloadFolder(const std::string& name) {
    // Its parent is the user's alone, as a home folder is, whatever the umask.
    std::filesystem::create_directories(TestRoot());
    // owner_all makes the parent private even where the umask left it open; one test widens it
    // briefly and then restores it.
    std::filesystem::permissions(TestRoot(), std::filesystem::perms::owner_all);
    const std::string folder = DownloadFolder(name);
    // Leftovers from an earlier test of the same name are removed, so each test starts with a
    // folder that does not exist yet.
    std::filesystem::remove_all(folder);
    form_->Downloads().SetFolder(folder);
    return folder;
  }
  void SetUp() override {
    // A fresh window per test, with the prompts sharing log_, so a test reads afterwards
    // everything the window asked.
    form_ = std::make_unique<MainWindow>(CommandLine({"Lumo7Browser"}), std::make_unique<ScriptedPrompts>(log_));
  }
  void TearDown() override {
    // A test may leave closing refused; allowing it again keeps that refusal from applying while
    // the window is torn down.
    form_->Closing().SetCanClose(true);
    form_.reset();
  }
  // Returns null for an absent name, which is why the tests assert before using the result.
  QWidget* Child(const char* name) { return form_->findChild<QWidget*>(QString::fromLatin1(name)); }
  // Lets queued calls (the window messages) run.
  void Drain() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

  // Initialised before SetUp runs, so the prompts object built there shares this record with the
  // test.
  std::shared_ptr<ScriptedPrompts::Log> log_ = std::make_shared<ScriptedPrompts::Log>();
  std::unique_ptr<MainWindow> form_;
};

// Fixed values the window must keep: caption, minimum size, font size, the 18-pixel status bar,
// the version label's prefix and the loading pictures' sizes.
TEST_F(MainWindowTest, DesignValues) {
  EXPECT_EQ(form_->windowTitle().toStdString(), kMainWindowCaption);
  EXPECT_EQ(form_->minimumSize(), QSize(640, 480));
  EXPECT_EQ(form_->font().pixelSize(), 12);
  ASSERT_TRUE(Child("Panel_Bottom"));
  EXPECT_EQ(Child("Panel_Bottom")->height(), 18);
  auto* version = qobject_cast<QLabel*>(Child("labVerion"));
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->text().startsWith(QStringLiteral("版本: ["))) << version->text().toStdString();
  // The loading pictures are decoded when the panel is first shown (the window shows it while
  // it looks for its server), not while the window is built.
  auto* text = qobject_cast<QLabel*>(Child("imgLoadingText"));
  ASSERT_TRUE(text);
  auto* background = qobject_cast<QLabel*>(Child("imgLoading"));
  ASSERT_TRUE(background);
  // An empty pixmap before the first show proves the picture is decoded only then.
  EXPECT_TRUE(text->pixmap().isNull());
  form_->show();
  Drain();
  EXPECT_TRUE(Child("pnlLoading")->isVisible());
  // The text picture is 539 by 215; the loading test below centres it with these same numbers.
  EXPECT_EQ(text->pixmap().size(), QSize(539, 215));
  EXPECT_EQ(background->pixmap().size(), QSize(1024, 768));
  auto* config = qobject_cast<QLabel*>(Child("imgConfig"));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->pixmap().size(), QSize(16, 16));
  EXPECT_EQ(config->toolTip().toStdString(), "配置");
  EXPECT_EQ(form_->View()->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(MainWindowTest, LoadingPanelFillsTheBrowserAreaWithItsPictureCentred) {
  form_->show();
  Drain();
  QWidget* panel = Child("pnlLoading");
  ASSERT_TRUE(panel && panel->isVisible());
  EXPECT_EQ(panel->size(), panel->parentWidget()->size());
  QWidget* text = Child("imgLoadingText");
  // Integer division centres the picture: a 1000-pixel-wide panel gives x = (1000 - 539) / 2 =
  // 230.
  EXPECT_EQ(text->x(), (panel->width() - 539) / 2);
  EXPECT_EQ(text->y(), (panel->height() - 215) / 2);
}

// With closing refused, every close attempt shows the same information message once and leaves the
// window up; the message count tells the attempts apart.
TEST_F(MainWindowTest, CloseIsRefusedWhileBusinessIsInProgress) {
  form_->show();
  Drain();
  form_->Closing().SetCanClose(false);
  // close returns false because the close event is refused, and the scripted prompts record the
  // message instead of showing it.
  EXPECT_FALSE(form_->close());
  EXPECT_TRUE(form_->isVisible());
  ASSERT_EQ(log_->infos.size(), 1u);
  EXPECT_EQ(log_->infos[0].first, "提示");
  EXPECT_EQ(log_->infos[0].second, "当前正在进行业务处理，不允许退出。");

  // The page command path closes through the same query.
  QMetaObject::invokeMethod(form_.get(), &QWidget::close, Qt::QueuedConnection);
  // The queued close only runs during this drain, so the second message is counted after it.
  Drain();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(log_->infos.size(), 2u);

  // Allowed: the window goes at once; it closes for good once the disconnect notice is done.
  form_->Closing().SetCanClose(true);
  // Once allowed, close hides the window at once and shows no further message, so the count stays
  // at two.
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(log_->infos.size(), 2u);
}

// Full screen on hides the status bar, off returns to a maximized window with the bar, and asking
// for on a second time changes nothing.
TEST_F(MainWindowTest, FullScreenOnOffAndTwiceOn) {
  form_->show();
  Drain();
  QWidget* bar = Child("Panel_Bottom");
  ASSERT_TRUE(bar->isVisible());

  form_->State().FullScreenOn();
  EXPECT_TRUE(form_->State().IsFullScreen());
  EXPECT_TRUE(form_->windowState() & Qt::WindowFullScreen);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(form_->updatesEnabled()) << "redrawing must be released after the change";

  form_->State().FullScreenOff();
  EXPECT_FALSE(form_->State().IsFullScreen());
  EXPECT_FALSE(form_->windowState() & Qt::WindowFullScreen);
  EXPECT_TRUE(form_->windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(bar->isVisible());

  form_->State().FullScreenOn();
  const auto state = form_->windowState();
  // Already full screen, a second request must leave the Qt window state exactly as it was.
  form_->State().FullScreenOn();
  EXPECT_TRUE(form_->State().IsFullScreen());
  EXPECT_EQ(form_->windowState(), state);
  EXPECT_FALSE(bar->isVisible());

  // Switching from full screen returns to the windowed state with the bar shown again.
  form_->State().SwitchFullScreen();
  EXPECT_FALSE(form_->State().IsFullScreen());
  EXPECT_TRUE(bar->isVisible());
}

// With -SUBURL the window takes the secondary role: it starts full screen and frameless, and
// neither off nor switching changes that.
TEST(MainWindowSubScreen, FullScreenNeverChangesAndTheCaptionIsTheIdentity) {
  auto log = std::make_shared<ScriptedPrompts::Log>();
  // The window is built directly here, not through the fixture, because its command line differs.
  MainWindow form(CommandLine({"Lumo7Browser", "-SUBURL", "sub/page"}), std::make_unique<ScriptedPrompts>(log));
  EXPECT_TRUE(form.Role().secondary);
  EXPECT_EQ(form.windowTitle().toStdString(), kSubScreenCaption);
  EXPECT_TRUE(form.State().IsFullScreen());
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  form.State().FullScreenOff();
  EXPECT_TRUE(form.State().IsFullScreen());
  form.State().SwitchFullScreen();
  EXPECT_TRUE(form.State().IsFullScreen());
}

// The dialog gets a single filter built from the suggested name's extension, and a name typed
// without it gets it appended: "summary" becomes "summary.xlsx".
TEST_F(MainWindowTest, DownloadOffersOneFilterAndAppendsTheExtension) {
  // The folder does not exist before the call, so the permission check at the end looks at a
  // folder made during it.
  const std::string folder = UseDownloadFolder("dl-chosen");
  log_->saveAnswers.push_back(folder + "summary");
  const auto target = form_->Downloads().AskTarget("report.xlsx");
  ASSERT_EQ(log_->saves.size(), 1u);
  EXPECT_EQ(log_->saves[0].filter, "*.xlsx (*.xlsx)");
  EXPECT_EQ(log_->saves[0].suggestedName, "report.xlsx");
  EXPECT_EQ(log_->saves[0].startFolder, folder);
  EXPECT_TRUE(log_->saves[0].onlyStartFolder) << "the dialog must not leave the folder or change files";
  ASSERT_TRUE(target);
  EXPECT_EQ(target->FullPath(), folder + "summary.xlsx");
  // Created private to the user, whatever the session's umask.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

// The downloads folder's parent is named after the program and is not the home folder itself.
TEST_F(MainWindowTest, TheDownloadsFolderIsTheProgramsOwnNotTheHomeFolder) {
  const std::string folder = DefaultDownloadsFolder();
  EXPECT_NE(std::filesystem::path(folder).parent_path(), std::filesystem::path(QDir::homePath().toStdString()))
      << "the home folder itself holds the login scripts";
  EXPECT_EQ(std::filesystem::path(folder).parent_path().filename(), "Lumo7Browser");
}

// Choices that would put the file elsewhere, or over something that is not a plain file, are
// refused with a message; nothing is written.
TEST_F(MainWindowTest, DownloadsOutsideTheFolderOrOverALinkAreRefused) {
  // Every refused choice must give exactly one error, and the file the link points to must keep
  // its contents.
  const std::string folder = UseDownloadFolder("dl-refused");
  // A path under the program's install base is one of the choices that must be refused.
  const std::string base = InstallBaseOf(GetAppFileName());
  const std::string victim = TestRoot() + "/victim.txt";
  std::ofstream(victim) << "root's";
  std::filesystem::create_directories(folder);
  // linked.txt inside the downloads folder points outside it; choosing it must not write through
  // the link.
  std::filesystem::create_symlink(victim, folder + "linked.txt");
  // The four choices: a file under the install base, a folder beside the downloads folder, a
  // subfolder of it, and the link.
  for (const std::string& chosen : {base + "Temp/ExeBuf/DO2_U_x.exe", DownloadFolder("elsewhere/x.txt"),
                                   folder + "sub/x.txt", folder + "linked.txt"}) {
    // Errors are cleared each round so the count shows one error per choice.
    log_->errors.clear();
    log_->saveAnswers.push_back(chosen);
    EXPECT_FALSE(form_->Downloads().AskTarget("x.txt")) << chosen;
    EXPECT_EQ(log_->errors.size(), 1u) << chosen;
  }
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root's");

  // Below a folder others may write (they could swap the downloads folder), nothing is asked.
  std::filesystem::permissions(TestRoot(), std::filesystem::perms::all);
  // The dialog count before the call, to show afterwards that no dialog opened.
  const size_t asked = log_->saves.size();
  log_->errors.clear();
  EXPECT_FALSE(form_->Downloads().AskTarget("x.txt"));
  // Privacy is restored right after the call, before the checks, so a failing check cannot leave
  // the parent open.
  std::filesystem::permissions(TestRoot(), std::filesystem::perms::owner_all);
  EXPECT_EQ(log_->saves.size(), asked) << "no dialog for a folder that is not private";
  ASSERT_EQ(log_->errors.size(), 1u);
  EXPECT_NE(log_->errors[0].find("writable by group or others"), std::string::npos) << log_->errors[0];
}

// A cancelled dialog (nullopt) yields no target, and after draining no question about opening
// follows.
TEST_F(MainWindowTest, CancelledDownloadSavesNothingAndAsksNothingMore) {
  UseDownloadFolder("dl-chosen");
  log_->saveAnswers.push_back(std::nullopt);
  EXPECT_FALSE(form_->Downloads().AskTarget("report.xlsx"));
  Drain();
  EXPECT_TRUE(log_->questions.empty());
}

// Each name is cancelled at the dialog; only the name the dialog was offered is checked: no
// separator, no leading dot, never empty.
TEST_F(MainWindowTest, HostileSuggestedNamesStayInsideTheChosenFolder) {
  UseDownloadFolder("dl-chosen");
  // Parent steps, the empty name, "..", both separator kinds and a name starting with a dot.
  for (const char* hostile : {"../../../etc/cron.d/x", "", "..", "a/b\\c.sh", ".xsessionrc"}) {
    log_->saveAnswers.push_back(std::nullopt);
    form_->Downloads().AskTarget(hostile);
    const std::string offered = log_->saves.back().suggestedName;
    EXPECT_EQ(offered.find_first_of("/\\"), std::string::npos) << hostile;
    EXPECT_NE(offered[0], '.') << hostile;
    EXPECT_FALSE(offered.empty()) << hostile;
  }
}

// Completion records the file's folder as the last path and asks once whether to open the file;
// the scripted answer is no.
TEST_F(MainWindowTest, CompletedDownloadRemembersItsFolderAndAsksBeforeOpening) {
  const std::string folder = DownloadFolder("dl-done");
  std::filesystem::create_directories(folder);
  const std::string file = folder + "summary.xlsx";
  std::ofstream(file) << "x";
  log_->yesNoAnswers.push_back(false);
  form_->Downloads().Completed(file);
  Drain();
  ASSERT_EQ(log_->questions.size(), 1u);
  EXPECT_EQ(log_->questions[0], "是否打开已下载的文件");
  EXPECT_TRUE(log_->errors.empty());
  // The stored folder ends with its slash, the form DownloadFolder builds.
  EXPECT_EQ(ReadLastPath(), folder);

  // A file that vanished brings no question.
  form_->Downloads().Completed(folder + "gone.xlsx");
  // After draining, the count is still one.
  Drain();
  EXPECT_EQ(log_->questions.size(), 1u);
}

// The whole flow through the engine: a page offers a file under a hostile name, the operator
// types a name without extension, the file lands in the downloads folder and the question
// follows.
TEST_F(MainWindowTest, PageDownloadLandsInTheDownloadsFolderOnly) {
  // The file goes through the real engine; a local event loop waits until the question is asked or
  // a 60-second guard fires.
  const std::string root = UseDownloadFolder("dl-engine");
  log_->saveAnswers.push_back(root + "summary");
  log_->yesNoAnswers.push_back(false);
  QEventLoop loop;
  // The question is only asked once the download has completed, so ending the loop here marks
  // completion.
  log_->onQuestion = [&loop] { loop.quit(); };
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  // If the download never completes, the guard ends the loop after a minute and the assertions
  // below fail instead of hanging.
  guard.start(60000);

  form_->show();
  // The page offers a small file under a name with parent steps and clicks the link itself, so no
  // user action is needed.
  form_->Page()->setHtml(QStringLiteral(
      "<a id=a download='../../report.xlsx' href='data:application/octet-stream;base64,eA=='>x</a>"
      "<script>document.getElementById('a').click()</script>"));
  loop.exec();

  ASSERT_EQ(log_->questions.size(), 1u) << "the download did not complete";
  ASSERT_EQ(log_->saves.size(), 1u);
  EXPECT_EQ(log_->saves[0].suggestedName, "report.xlsx");
  EXPECT_EQ(log_->saves[0].filter, "*.xlsx (*.xlsx)");
  EXPECT_TRUE(std::filesystem::exists(root + "summary.xlsx"));
  size_t files = 0;
  // is_regular_file adds as 0 or 1, so this counts the regular files in the whole tree.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "nothing may be written beside the chosen file";
}

}  // namespace
}  // namespace zent
