// The "Program Setup" dialog driven like a user would: start state, agreement, the
// two guarded text boxes, Browse, Install (success and failure), closing, and the
// installed program started from its folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/controls.h"
#include "platform/event_pump.h"
#include "platform/resources.h"
#include "setup/setup_dialog.h"
#include "setup/setup_pump.h"
#include "setup_resources.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Answers the modal windows that open while `action` runs, one after another, with
// `answer` (which must close them); collects their titles and texts.
struct ModalAnswerer {
    // Must close the modal it is given. Otherwise run keeps skipping that window and the action
    // never returns.
    std::function<void(QWidget*)> answer;
    // Texts are recorded only for QMessageBox windows, so texts can be shorter than titles when
    // other modals appear.
    std::vector<std::string> titles, texts;
    // Only the last entry is compared, so a window that is still closing on the next tick is not
    // answered twice.
    std::vector<QWidget*> seen;

    void run(const std::function<void()>& action)
    {
        // A timer fires in whichever event loop is spinning. That includes the nested loop of a
        // modal opened by action, which is how an action that blocks in a modal can be answered at
        // all.
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || (!seen.empty() && seen.back() == modal))
                return;
            seen.push_back(modal);
            titles.push_back(modal->windowTitle().toStdString());
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                texts.push_back(box->text().toStdString());
            answer(modal);
        });
        timer.start();
        // Runs synchronously and returns only after every modal it opened has been closed by
        // answer.
        action();
        timer.stop();
    }
};

// Message boxes are answered through their Ok button, so the box's own result and signals apply.
// Any other modal is simply closed.
void pressOk(QWidget* modal)
{
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        box->button(QMessageBox::Ok)->click();
    else
        modal->close();
}

// Drops a '\r' only when a '\n' follows it; a lone '\r' is kept. Example: "a\r\nb\rc" becomes
// "a\nb\rc".
std::string withoutCr(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

std::string boxText(WindowHandle box)
{
    // One extra byte for the terminator getText writes. The resize trims to the count it returns;
    // for example, length 5 gives a 6-byte buffer cut back to 5.
    std::string text(platform::textLength(box) + 1, '\0');
    text.resize(platform::getText(box, text.data(), text.size()));
    return text;
}

class SetupDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // HOME points at a fresh folder with a space, quotes and a non-ASCII letter. The dialog's
        // starting path is that folder, and ClosingBeforeInstallWritesNothing checks it stays
        // empty.
        home = temp.file("hö me 'x'");
        fs::create_directory(home);
        const char* old = std::getenv("HOME");
        oldHome = old ? old : "";
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // Kept apart from the value so that TearDown can unset a variable that was unset, rather
        // than set it to an empty string.
        hadConfig = config != nullptr;
        oldConfig = config ? config : "";
        ::setenv("HOME", home.c_str(), 1);
        // Cleared before the dialog exists, so a quit requested by an earlier test cannot be taken
        // for this one's.
        platform::clearQuitRequest();
        // The resources are set before the dialog is created.
        state.resources = setup_module();
        dialog = setup::createSetupDialog(&state);
        ASSERT_NE(dialog, nullptr);
        platform::showWindow(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window()));
        // Lets the events queued by showing the window run before any test inspects focus or text.
        platform::processPendingEvents();
    }
    void TearDown() override
    {
        // Closing or installing clears state.dialog, as the tests check, so the dialog is
        // destroyed here only when it is still open.
        if (state.dialog)
            platform::destroyDialog(dialog);
        platform::processPendingEvents();
        // Widgets scheduled with deleteLater are deleted before the state they may refer to is
        // released.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setup::releaseSetupState(&state);
        platform::clearQuitRequest();
        ::setenv("HOME", oldHome.c_str(), 1);
        if (hadConfig)
            ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    WindowHandle control(int id) { return platform::controlOf(dialog, id); }
    // The tests use a WindowHandle as a QWidget pointer.
    QWidget* widget(int id) { return reinterpret_cast<QWidget*>(control(id)); }
    QWidget* window() { return reinterpret_cast<QWidget*>(dialog); }
    std::string pathText() { return boxText(control(setup::kPathBoxId)); }
    // A real mouse click toggles the agreement box through the same path a user's click would
    // take.
    void tick() { QTest::mouseClick(widget(setup::kAgreementId), Qt::LeftButton); }
    // The folder the path box shows at start.
    std::string homeText() const { return home + "/"; }

    testsupport::TempDir temp;
    std::string home, oldHome, oldConfig;
    bool hadConfig = false;
    setup::SetupState state;
    WindowHandle dialog = nullptr;
};

TEST_F(SetupDialog, StartsWithHomeFolderDisabledInstallFocusAndTheExactLicence)
{
    EXPECT_EQ(window()->windowTitle().toStdString(), "Program Setup");
    EXPECT_EQ(pathText(), homeText());
    EXPECT_FALSE(platform::isEnabled(control(setup::kInstallId)));
    EXPECT_TRUE(platform::isEnabled(control(setup::kBrowseId)));
    EXPECT_FALSE(platform::isChecked(control(setup::kAgreementId)));
    // The licence box, not Install or the path box, holds focus at start.
    EXPECT_EQ(window()->focusWidget(), widget(setup::kLicenceBoxId));

    // The box shows the stored text and nothing before or after it; the edit box
    // keeps line breaks as '\n', so each stored CRLF reads back as one '\n'.
    const platform::ResourceBytes stored = platform::findResource(setup_module(), "LICENSE", 111);
    const std::string licence(reinterpret_cast<const char*>(stored.data), stored.size);
    EXPECT_EQ(boxText(control(setup::kLicenceBoxId)), withoutCr(licence));

    EXPECT_FALSE(qobject_cast<QAbstractButton*>(widget(setup::kBrowseId))->icon().isNull());
    EXPECT_FALSE(window()->windowIcon().isNull());
}

TEST_F(SetupDialog, AgreementEnablesAndDisablesInstall)
{
    // Three clicks check that Install follows the box each time, not just on the first tick.
    tick();
    EXPECT_TRUE(platform::isChecked(control(setup::kAgreementId)));
    EXPECT_TRUE(platform::isEnabled(control(setup::kInstallId)));
    tick();
    EXPECT_FALSE(platform::isEnabled(control(setup::kInstallId)));
    tick();
    EXPECT_TRUE(platform::isEnabled(control(setup::kInstallId)));
}

TEST_F(SetupDialog, KeysInBothBoxesAndMouseInThePathBoxChangeNothing)
{
    // Put on the clipboard so that a paste accepted by either box would change its text.
    QApplication::clipboard()->setText("PASTED");
    for (int id : {setup::kPathBoxId, setup::kLicenceBoxId}) {
        SCOPED_TRACE(id);
        QWidget* box = widget(id);
        platform::setFocus(control(id));
        const std::string before = boxText(control(id));
        QTest::keyClicks(box, "typed");
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(boxText(control(id)), before);
    }

    auto* path = qobject_cast<QLineEdit*>(widget(setup::kPathBoxId));
    ASSERT_NE(path, nullptr);
    // Cursor at 0 before the clicks. A single click at x=40 would move it and a double click would
    // select a word, so 0 with no selection shows the presses were dropped.
    path->setCursorPosition(0);
    QTest::mouseClick(path, Qt::LeftButton, {}, QPoint(40, path->height() / 2));
    QTest::mouseDClick(path, Qt::LeftButton, {}, QPoint(40, path->height() / 2));
    EXPECT_EQ(path->cursorPosition(), 0);
    EXPECT_FALSE(path->hasSelectedText());
    QTest::mouseClick(path, Qt::RightButton, {}, QPoint(40, path->height() / 2));
    // A context menu event is also sent directly, so the check does not depend on the right click
    // producing one.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 5), path->mapToGlobal(QPoint(40, 5)));
    QApplication::sendEvent(path, &menu);
    platform::processPendingEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(pathText(), homeText());
}

TEST_F(SetupDialog, LicenceStillScrollsWithTheWheel)
{
    auto* licence = qobject_cast<QPlainTextEdit*>(widget(setup::kLicenceBoxId));
    ASSERT_NE(licence, nullptr);
    QScrollBar* bar = licence->verticalScrollBar();
    // There must be somewhere to scroll to, which needs the licence to be taller than the box.
    ASSERT_GT(bar->maximum(), 0);
    const int before = bar->value();
    const QPointF at(20, 20);
    // An angle delta of -120 on y is one wheel step down, so the bar's value should grow.
    QWheelEvent wheel(at, licence->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(licence->viewport(), &wheel);
    EXPECT_GT(bar->value(), before);
}

TEST_F(SetupDialog, BrowseSetsTheChosenFolderWithOneSlash)
{
    const std::string apps = temp.file("Äpps \"and\" 'x'");
    fs::create_directory(apps);
    struct Case {
        std::string folder;  // empty: cancel
        std::string expected;
    } cases[] = {{apps, apps + "/"}, {"/", "/"}, {"", "/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ModalAnswerer answerer;
        answerer.answer = [&](QWidget* modal) {
            auto* files = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(files, nullptr);
            if (c.folder.empty()) {
                files->reject();
                return;
            }
            // With nothing typed, a folder dialog answers with the folder it shows.
            files->setDirectory(QString::fromStdString(c.folder));
            static_cast<QDialog*>(files)->accept();
        };
        answerer.run([&] { QTest::mouseClick(widget(setup::kBrowseId), Qt::LeftButton); });
        // Exactly one folder dialog opens for each press.
        ASSERT_EQ(answerer.titles.size(), 1u);
        EXPECT_EQ(answerer.titles[0], "Select a Folder to Install to");
        EXPECT_EQ(pathText(), c.expected);
        // Browse is usable again once the folder dialog has closed.
        EXPECT_TRUE(platform::isEnabled(control(setup::kBrowseId)));
    }
}

TEST_F(SetupDialog, SecondBrowsePressWhileTheFolderDialogIsOpenDoesNothing)
{
    // A second folder dialog would open inside the press below; this watchdog (a
    // timer of its own, which fires in that nested loop) notes and closes it.
    QWidget* first = nullptr;
    bool nested = false;
    QTimer watchdog;
    watchdog.setInterval(10);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (first && modal && modal != first) {
            nested = true;
            // A nested dialog is only recorded and rejected so the test can go on.
            qobject_cast<QDialog*>(modal)->reject();
        }
    });
    watchdog.start();
    ModalAnswerer answerer;
    answerer.answer = [&](QWidget* modal) {
        // While the first folder dialog is open, Browse is clicked again and the queued events are
        // run. Only then is the first dialog rejected, so a second dialog could only have opened
        // in between.
        first = modal;
        qobject_cast<QAbstractButton*>(widget(setup::kBrowseId))->click();
        platform::processPendingEvents();
        qobject_cast<QFileDialog*>(modal)->reject();
    };
    answerer.run([&] { QTest::mouseClick(widget(setup::kBrowseId), Qt::LeftButton); });
    watchdog.stop();
    EXPECT_NE(first, nullptr);
    EXPECT_FALSE(nested);
    EXPECT_EQ(pathText(), homeText());
    // The browsing flag is cleared once the dialog is gone, even after the ignored second press.
    EXPECT_FALSE(state.browsing);
}

TEST_F(SetupDialog, ClosingBeforeInstallWritesNothing)
{
    tick();
    // Closing ends the program with exit code 0 and nothing in the home folder.
    platform::requestClose(dialog);
    EXPECT_EQ(state.dialog, nullptr);
    EXPECT_TRUE(platform::quitRequested());
    EXPECT_EQ(platform::quitExitCode(), 0);
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(SetupDialog, BannerTitleIsPinkFromSeventyTwentyAndTheLicenceBoxHasItsColours)
{
    // Converted to RGB32 so exact colour comparisons are not upset by alpha or the pixel format.
    const QImage banner = widget(setup::kBannerId)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Bounding box of the exact pink pixels; it starts inverted so the first match sets every
    // edge.
    int left = banner.width(), top = banner.height(), right = -1, pink = 0;
    for (int y = 0; y < banner.height(); ++y)
        for (int x = 0; x < banner.width(); ++x)
            if (banner.pixel(x, y) == qRgb(255, 144, 176)) {
                ++pink;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
            }
    // More than 100 pixels makes sure this is drawn text, not a stray pixel or two.
    EXPECT_GT(pink, 100);
    // The leading space puts the 'B' a little right of 70.
    EXPECT_GE(left, 70);
    EXPECT_LE(left, 84);
    EXPECT_GE(top, 20);
    EXPECT_LE(top, 28);
    EXPECT_LT(right, 300);

    const QImage licence = widget(setup::kLicenceBoxId)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int grey = 0, green = 0;
    for (int y = 0; y < licence.height(); ++y)
        for (int x = 0; x < licence.width(); ++x) {
            const QRgb p = licence.pixel(x, y);
            // More than half the box must be this exact grey, the background. At least 200 pixels
            // must be strongly green with low red and blue, the text.
            grey += p == qRgb(112, 112, 112);
            green += qGreen(p) > 220 && qRed(p) < 160 && qBlue(p) < 160;
        }
    EXPECT_GT(grey, licence.width() * licence.height() / 2);
    EXPECT_GT(green, 200);
}

// Installs through the dialog into `chosen` and answers the notices.
ModalAnswerer installThroughDialog(SetupDialog* test, WindowHandle dialog, const std::string& chosen,
                                   std::vector<bool>* enabledDuringNotice)
{
    // The path is set directly, bypassing the guarded box. The agreement is then ticked so Install
    // is enabled before it is pressed.
    platform::setText(platform::controlOf(dialog, setup::kPathBoxId), chosen.c_str());
    QTest::mouseClick(reinterpret_cast<QWidget*>(platform::controlOf(dialog, setup::kAgreementId)), Qt::LeftButton);
    ModalAnswerer answerer;
    answerer.answer = [&, dialog](QWidget* modal) {
        // seen already holds the current modal when answer runs, so a size of 1 means the first
        // notice. The states recorded are Install, agreement and Browse, in that order.
        if (enabledDuringNotice && answerer.seen.size() == 1)
            for (int id : {setup::kInstallId, setup::kAgreementId, setup::kBrowseId})
                enabledDuringNotice->push_back(platform::isEnabled(platform::controlOf(dialog, id)));
        pressOk(modal);
    };
    answerer.run([&] {
        QTest::mouseClick(reinterpret_cast<QWidget*>(platform::controlOf(dialog, setup::kInstallId)), Qt::LeftButton);
    });
    (void)test;
    return answerer;
}

pid_t findProcessRunning(const std::string& program)
{
    // 200 rounds 10 ms apart, about two seconds. It returns 0 when no process runs that program by
    // then.
    for (int tries = 0; tries < 200; ++tries) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            // Only numeric entries in /proc are processes.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // The error_code form returns an empty path for processes that vanished or cannot be
            // inspected, so the scan goes on instead of throwing.
            std::error_code ec;
            if (fs::read_symlink(entry.path() / "exe", ec).string() == program)
                return static_cast<pid_t>(std::stoi(name));
        }
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

// True once `condition` holds, checked every 10 ms for up to `seconds`.
template <typename Condition> bool waitUntil(Condition condition, double seconds = 20)
{
    // Checks every 10 ms, so the default of 20 seconds gives 2000 tries. The last check comes
    // after the loop, so a condition met during the final sleep still counts.
    for (int tries = 0; tries < seconds * 100; ++tries) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// True once the process holds SIGTERM back to watch it (the program's first step):
// from then on a SIGTERM ends it in order instead of killing it.
bool holdsSigterm(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// The files the process has mapped (/proc/<pid>/maps).
std::string mapsOf(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return std::string((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
}

bool processAlive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The command name in parentheses may contain spaces or ')', so the last ')' is found and the
    // state letter is two characters after it. For example, in "42 (a b) S 1 ..." that is 'S'. A
    // zombie ('Z') counts as ended.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST_F(SetupDialog, InstallWritesTheFilesReportsSuccessAndEnds)
{
    const std::string chosen = temp.file("Ziel ördner 'q'/");
    fs::create_directory(chosen);
    ::setenv("XDG_CONFIG_HOME", temp.file("config").c_str(), 1);
    std::vector<bool> enabled;
    const ModalAnswerer answerer = installThroughDialog(this, dialog, chosen, &enabled);

    ASSERT_GE(answerer.titles.size(), 1u);
    EXPECT_EQ(answerer.titles[0], "SUCCESS");
    EXPECT_EQ(answerer.texts[0], "SETUP is Complete!\n\nPress 'OK' ...");
    EXPECT_EQ(answerer.titles.size(), 1u) << "a second notice: " << answerer.texts.back();
    // During the success notice Install, agreement and Browse are all disabled.
    EXPECT_EQ(enabled, std::vector<bool>({false, false, false}));
    EXPECT_EQ(state.dialog, nullptr);
    EXPECT_TRUE(platform::quitRequested());
    EXPECT_EQ(platform::quitExitCode(), 0);
    for (const char* name : {"brisktune", "tonekit.so", "lame_enc.so", "faad"})
        EXPECT_TRUE(testsupport::readFile(chosen + "BRISKTUNE/" + name) ==
                    testsupport::readFile(std::string(BRISKTUNE_BIN_DIR) + "/" + name))
            << name;

    // The installed program, started detached, is stopped again.
    const pid_t pid = findProcessRunning(chosen + "BRISKTUNE/brisktune");
    // Killed only when it was found; findProcessRunning gives 0 otherwise.
    if (pid > 0)
        ::kill(pid, SIGKILL);
}

TEST_F(SetupDialog, FolderThatCannotBeWrittenShowsCannotWriteAndEndsInOrder)
{
    // A plain file stands where a folder is needed, so BRISKTUNE/ cannot be created under it.
    testsupport::writeFile(temp.file("a file"), {'x'});
    const std::string chosen = temp.file("a file") + "/";
    const ModalAnswerer answerer = installThroughDialog(this, dialog, chosen, nullptr);
    ASSERT_EQ(answerer.titles.size(), 1u);
    EXPECT_EQ(answerer.titles[0], "ERROR");
    EXPECT_EQ(answerer.texts[0], "Cannot write " + chosen + "BRISKTUNE/");
    EXPECT_EQ(state.dialog, nullptr);
    EXPECT_TRUE(platform::quitRequested());
    // A failed install ends with exit code 1, against 0 on success or plain close.
    EXPECT_EQ(platform::quitExitCode(), 1);
}

// A folder dragged onto the box as text may be relative: setup would install beside
// its own working folder. It is refused like a folder that cannot be written.
TEST_F(SetupDialog, AFolderThatIsNotAbsoluteIsRefused)
{
    const std::string chosen = "relative \xC3\xA9 dir/";
    const ModalAnswerer answerer = installThroughDialog(this, dialog, chosen, nullptr);
    ASSERT_EQ(answerer.titles.size(), 1u);
    EXPECT_EQ(answerer.titles[0], "ERROR");
    EXPECT_EQ(answerer.texts[0], "Cannot write " + chosen + "BRISKTUNE/: choose the folder with Browse");
    // Checked relative to the test's own working folder: nothing was created there.
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_EQ(state.dialog, nullptr);
    EXPECT_EQ(platform::quitExitCode(), 1);
}

// The installed brisktune runs from its own folder: it binds tonekit.so there, keeps
// running, and on SIGTERM saves its settings and exits 0.
TEST_F(SetupDialog, InstalledProgramStartsFromItsFolderAndEndsInOrderOnSigterm)
{
    const std::string chosen = temp.file("Inst 'all' ü/");
    fs::create_directory(chosen);
    const std::string config = temp.file("xdg config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const ModalAnswerer answerer = installThroughDialog(this, dialog, chosen, nullptr);
    ASSERT_EQ(answerer.titles, std::vector<std::string>({"SUCCESS"}));
    const std::string folder = chosen + "BRISKTUNE/";

    const pid_t detached = findProcessRunning(folder + "brisktune");
    ASSERT_GT(detached, 0) << "the installed brisktune was not started";
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(detached) + "/cwd").string() + "/", folder);
    // Its own folder's library, not the build's, bound while it starts.
    EXPECT_TRUE(waitUntil([&] { return mapsOf(detached).find(folder + "tonekit.so") != std::string::npos; }))
        << mapsOf(detached);
    // SIGTERM is sent only once the program watches for it, so it ends in order and is not killed
    // by the default action.
    ASSERT_TRUE(waitUntil([&] { return holdsSigterm(detached); }));
    ASSERT_TRUE(processAlive(detached)) << "the installed brisktune ended by itself";
    ASSERT_EQ(::kill(detached, SIGTERM), 0);
    // The detached program is not this process's child and cannot be waited for, so /proc is
    // polled instead: up to 500 times 10 ms, five seconds.
    for (int i = 0; i < 500 && processAlive(detached); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(processAlive(detached));
    const std::string settings = config + "/brisktune/settings.dat";
    ASSERT_TRUE(testsupport::fileExists(settings));
    // The settings file is written on the way out, at this size.
    EXPECT_EQ(fs::file_size(settings), 2060u);

    // Its exit status, seen by starting it again as our own child in the same way.
    fs::remove(settings);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child clears its inherited mask and starts in the install folder, as the detached start
    // does. _exit(127) stops a failed start from running the test framework in the copy.
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::chdir(folder.c_str()) == 0) {
            const std::string program = folder + "brisktune";
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    ASSERT_TRUE(waitUntil([&] { return holdsSigterm(child); }));
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // waitpid works here because this copy is this process's own child. Normal exit with status 0
    // is required, not an end by signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(testsupport::fileExists(settings));
}

TEST(SetupPump, DropsKeysInBothBoxesAndPressesInThePathBoxOnly)
{
    using platform::InputKind;
    const struct {
        int control;
        InputKind input;
        bool dropped;
    } table[] = {
        {setup::kLicenceBoxId, InputKind::KeyDown, true},     {setup::kLicenceBoxId, InputKind::LeftPress, false},
        {setup::kLicenceBoxId, InputKind::RightPress, false}, {setup::kPathBoxId, InputKind::KeyDown, true},
        {setup::kPathBoxId, InputKind::LeftPress, true},      {setup::kPathBoxId, InputKind::RightPress, true},
        {setup::kBrowseId, InputKind::LeftPress, false},      {setup::kAgreementId, InputKind::KeyDown, false},
        {setup::kInstallId, InputKind::LeftPress, false},     {setup::kPathBoxId, InputKind::MiddlePress, true},
        {setup::kLicenceBoxId, InputKind::MiddlePress, true},
    };
    for (const auto& row : table)
        EXPECT_EQ(setup::dropsInput(row.control, row.input), row.dropped) << row.control;
}

}  // namespace
