// The newer kinds of the window layer on every backend: the menu bar's items and shortcuts, the
// Yes/No question, the file-name dialogs, the list view and a modeless window.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/window_driver.h"
#include "tests/window_layer/test_dialog.h"
#include "ui/win/file_dialog.h"

namespace wintest {
namespace {

using namespace std::chrono_literals;
using Driver = testing_support::WindowDriver;
using Key = Driver::Key;
using win::Answer;

// Each test gets a fresh dialog on g_withMenu and a driver bound to it.
class NewerKinds : public ::testing::Test {
protected:
    TestDialog dlg{g_withMenu};
    Driver driver{dlg};
};

TEST_F(NewerKinds, MenuItemsAndShortcutsSendTheirCommandsUnlessDisabled) {
    std::vector<int> commands;
    for (int id : {ID_MENU_OPEN, ID_MENU_SAVE, ID_MENU_LOCKED}) {
        // id is captured by value, so each handler records its own command.
        dlg.OnCommand(id, [&commands, id] { commands.push_back(id); });
    }
    driver.Run([&] {
        EXPECT_FALSE(dlg.IsMenuItemEnabled(ID_MENU_LOCKED));
        EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_MENU_SAVE));
        EXPECT_FALSE(dlg.IsMenuItemEnabled(4711));
        EXPECT_FALSE(driver.ChooseMenuItem(4711));

        EXPECT_TRUE(driver.ChooseMenuItem(ID_MENU_OPEN));
        driver.Focus(ID_EDIT);
        // With focus in the edit, Ctrl+S reaches ID_MENU_SAVE. Ctrl+L belongs to the locked item.
        driver.PressControl('S');
        driver.PressControl('L');  // disabled: nothing
        // Choosing a disabled item still returns true but sends no command, so only OPEN and SAVE
        // are recorded.
        EXPECT_TRUE(driver.ChooseMenuItem(ID_MENU_LOCKED));
        EXPECT_EQ(commands, (std::vector<int>{ID_MENU_OPEN, ID_MENU_SAVE}));

        // From another thread, as the worker's button-state messages may.
        EXPECT_TRUE(driver.RunOnWorker([&] {
            // The menu states are changed from a worker, and the new states are visible on the
            // window thread as soon as RunOnWorker returns.
            dlg.EnableMenuItem(ID_MENU_LOCKED, true);
            dlg.EnableMenuItem(ID_MENU_SAVE, false);
        }));
        EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_MENU_LOCKED));
        EXPECT_FALSE(dlg.IsMenuItemEnabled(ID_MENU_SAVE));
        // After the swap, Ctrl+S sends nothing and Ctrl+L sends ID_MENU_LOCKED, so only LOCKED is
        // appended.
        driver.PressControl('S');
        driver.PressControl('L');
        EXPECT_EQ(commands, (std::vector<int>{ID_MENU_OPEN, ID_MENU_SAVE, ID_MENU_LOCKED}));
    });
}

TEST_F(NewerKinds, QuestionShowsItsDefaultAndReturnsTheAnswerOnEveryThread) {
    // Queued answers are handed out in call order: Yes to the window thread's question and No to
    // the worker's.
    driver.QueueAnswer(Answer::Yes);
    driver.QueueAnswer(Answer::No);
    // These start as Ok, which AskYesNo does not return here, so a result that was never assigned
    // fails the checks.
    Answer onWindow = Answer::Ok;
    Answer onWorker = Answer::Ok;
    driver.Run([&] {
        onWindow = dlg.AskYesNo("保存?", "提示", win::Icon::Information, Answer::No);
        EXPECT_TRUE(driver.RunOnWorker(
            [&] { onWorker = dlg.AskYesNo("覆盖?", "提示", win::Icon::Warning, Answer::Yes); }));
    });
    EXPECT_EQ(onWindow, Answer::Yes);
    EXPECT_EQ(onWorker, Answer::No);
    // Boxes records every request in order with its text, buttons, default and icon.
    const auto& requests = driver.Boxes();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "保存?");
    EXPECT_EQ(requests[0].buttons, win::Buttons::YesNo);
    EXPECT_EQ(requests[0].defaultAnswer, Answer::No);
    EXPECT_EQ(requests[1].defaultAnswer, Answer::Yes);
    EXPECT_EQ(requests[1].icon, win::Icon::Warning);
}

TEST_F(NewerKinds, FileDialogsAskForTomlFilesAndRememberTheLastFolder) {
    // The three queued replies answer the three file dialogs in order, and nullopt answers the
    // second as cancelled.
    driver.QueueFile("/srv/profiles/a.toml");
    driver.QueueFile(std::nullopt);
    driver.QueueFile("/tmp/out/next");
    std::optional<std::string> opened, cancelled, saved;
    driver.Run([&] {
        opened = win::GetOpenFileName(dlg, "打开配置文件", "配置文件", "*.toml");
        cancelled = win::GetSaveFileName(dlg, "保存配置文件", "配置文件", "*.toml", "终端.toml");
        saved = win::GetSaveFileName(dlg, "保存配置文件", "配置文件", "*.toml");
    });
    EXPECT_EQ(opened, "/srv/profiles/a.toml");
    EXPECT_EQ(cancelled, std::nullopt);
    // A name typed without an extension gets the filter's.
    EXPECT_EQ(saved, "/tmp/out/next.toml");
    const auto& requests = driver.FileDialogs();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].mode, win::FileDialogMode::Open);
    EXPECT_EQ(requests[0].caption, "打开配置文件");
    EXPECT_EQ(requests[0].pattern, "*.toml");
    EXPECT_EQ(requests[0].filterName, "配置文件");
    EXPECT_EQ(requests[1].mode, win::FileDialogMode::Save);
    EXPECT_EQ(requests[1].suggestedName, "终端.toml");
    // The folder of the last file chosen; a cancelled dialog leaves it.
    EXPECT_EQ(requests[1].directory, "/srv/profiles");
    EXPECT_EQ(requests[2].directory, "/srv/profiles");
    // After the third dialog, the remembered folder is that of "/tmp/out/next".
    EXPECT_EQ(win::LastFileDialogFolder(), "/tmp/out");
}

// Builds count rows numbered from first, each with the name "行i", "tx" and i*10. For example,
// Rows(3, 4) gives 行3 to 行6 with lengths 30 to 60.
std::vector<std::vector<std::string>> Rows(int first, int count) {
    std::vector<std::vector<std::string>> rows;
    for (int i = first; i < first + count; ++i) {
        rows.push_back({"行" + std::to_string(i), "tx", std::to_string(i * 10)});
    }
    return rows;
}

// With a limit of 5, three rows and then four more make seven, so the two oldest are dropped: row
// 0 is 行2 and row 4 is 行6. The batch Rows(100, 12) holds 行100 to 行111, and only 行107 to 行111
// remain. ListRow past the last row returns an empty vector.
TEST_F(NewerKinds, ListViewKeepsTheNewestRowsUpToTheLimit) {
    driver.Run([&] {
        dlg.SetListColumns(ID_LIST, {{"时间", 60}, {"方向", 20}, {"长度", 30}});
        dlg.SetListRowLimit(ID_LIST, 5);
        dlg.AppendListRows(ID_LIST, Rows(0, 3));
        EXPECT_EQ(dlg.ListRowCount(ID_LIST), 3);
        dlg.AppendListRows(ID_LIST, Rows(3, 4));
        EXPECT_EQ(dlg.ListRowCount(ID_LIST), 5);
        EXPECT_EQ(dlg.ListRow(ID_LIST, 0), (std::vector<std::string>{"行2", "tx", "20"}));
        EXPECT_EQ(dlg.ListRow(ID_LIST, 4), (std::vector<std::string>{"行6", "tx", "60"}));
        // A batch larger than the limit keeps only its own newest rows.
        EXPECT_TRUE(driver.RunOnWorker([&] { dlg.AppendListRows(ID_LIST, Rows(100, 12)); }));
        EXPECT_EQ(dlg.ListRowCount(ID_LIST), 5);
        EXPECT_EQ(dlg.ListRow(ID_LIST, 0)[0], "行107");
        EXPECT_TRUE(dlg.ListRow(ID_LIST, 5).empty());
        dlg.ClearList(ID_LIST);
        EXPECT_EQ(dlg.ListRowCount(ID_LIST), 0);
    });
}

// With nothing selected, CopyListSelection returns "" and leaves the clipboard untouched.
// SetListSelection({3, 1, 9}) drops the missing row 9 and stores 1, 3 in ascending order. The
// returned text ends each line with CR LF, while the clipboard gets LF.
TEST_F(NewerKinds, ListViewCopiesTheSelectedRowsByCallAndByCtrlC) {
    driver.Run([&] {
        dlg.SetListColumns(ID_LIST, {{"时间", 60}, {"方向", 20}, {"长度", 30}});
        dlg.AppendListRows(ID_LIST, Rows(0, 4));
        Driver::SetClipboard("before");
        EXPECT_EQ(dlg.CopyListSelection(ID_LIST), "");
        EXPECT_EQ(Driver::Clipboard(), "before");

        dlg.SetListSelection(ID_LIST, {3, 1, 9});
        EXPECT_EQ(dlg.ListSelection(ID_LIST), (std::vector<int>{1, 3}));
        EXPECT_EQ(dlg.CopyListSelection(ID_LIST), "行1\ttx\t10\r\n行3\ttx\t30\r\n");
        EXPECT_EQ(Driver::Clipboard(), "行1\ttx\t10\n行3\ttx\t30\n");

        dlg.SetListCopySeparator(ID_LIST, " ");
        dlg.SetListSelection(ID_LIST, {0});
        driver.Focus(ID_LIST);
        // Ctrl+C on the focused list copies with the separator set by SetListCopySeparator.
        driver.PressControl('C');
        EXPECT_EQ(Driver::Clipboard(), "行0 tx 0\n");
    });
}

// A dialog run again after CancelCrossThreadCalls ended its first run serves other threads again.
TEST_F(NewerKinds, ASecondModalRunServesOtherThreads) {
    // The same dialog runs twice, and CancelCrossThreadCalls is called at the end of each run's
    // body. The worker's GetText must still be served in the second run.
    for (int run = 0; run < 2; ++run) {
        std::string got;
        driver.Run([&] {
            dlg.SetText(ID_EDIT, "第" + std::to_string(run));
            // The worker's GetText has to wait for the window thread, which RunOnWorker keeps
            // serving until the worker is done.
            EXPECT_TRUE(driver.RunOnWorker([&] { got = dlg.GetText(ID_EDIT); }));
            dlg.CancelCrossThreadCalls();
        });
        EXPECT_EQ(got, "第" + std::to_string(run)) << "run " << run;
    }
}

// The tool dialog is created modeless inside the main dialog's run. A second Create fails while it
// is open. main.onDestroy destroys the tool, so the tool ends when the main window ends.
TEST(Modeless, AWindowBesideTheModalOneLivesUntilItIsEnded) {
    TestDialog main(g_plain);
    TestDialog tool(g_bare);
    Driver driver(main);
    int clicks = 0;
    main.OnCommand(ID_BUTTON, [&] { ++clicks; });
    main.onDestroy = [&] { tool.DestroyWindow(); };
    driver.Run([&] {
        ASSERT_TRUE(tool.Create());
        EXPECT_FALSE(tool.Create());
        EXPECT_TRUE(Driver::Shown(tool));
        // Not modal: the main window still takes clicks.
        EXPECT_TRUE(driver.Click(ID_BUTTON));
        EXPECT_EQ(clicks, 1);
        std::atomic<bool> done{false};
        // The worker's SetText has to wait for the window thread, so the window thread pumps until
        // done is set, for at most 10 s.
        std::thread worker([&] {
            tool.SetText(ID_EDIT, "记录");
            done = true;
        });
        EXPECT_TRUE(driver.PumpUntil([&] { return done.load(); }, 10s));
        worker.join();
        EXPECT_EQ(tool.GetText(ID_EDIT), "记录");
        // Esc ends it through OnCancel; the window goes once the handler is done.
        driver.Focus(tool, ID_EDIT);
        driver.Press(Key::Escape);
        EXPECT_TRUE(driver.PumpUntil([&] { return !tool.IsOpen(); }));
        EXPECT_EQ(tool.cancels, 1);
        EXPECT_EQ(tool.steps, (std::vector<std::string>{"exchange", "init", "destroy"}));
        EXPECT_TRUE(main.IsOpen());
        // Opened again, it is still open when the main window ends.
        ASSERT_TRUE(tool.Create());
    });
    // The tool was created again at the end of the body, so it is closed here only through
    // main.onDestroy.
    EXPECT_FALSE(tool.IsOpen());
    EXPECT_EQ(tool.steps.back(), "destroy");
}

}  // namespace
}  // namespace wintest
