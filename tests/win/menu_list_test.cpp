// The newer kinds of the window layer: the menu bar, the Yes/No question, the file-name dialogs
// and the list view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "tests/win/test_dialog.h"
#include "ui/win/file_dialog.h"

namespace wintest {
namespace {

using win::Answer;
using win::Kind;

// These ids are local to this file. The menu ids are the commands that OnCommand receives from the
// menu bar and its shortcuts.
constexpr int ID_LIST = 120;
constexpr int ID_MENU_OPEN = 32771;
constexpr int ID_MENU_SAVE = 32772;
constexpr int ID_MENU_LOCKED = 32773;

// The same client area twice, once under a menu bar.
// clang-format off
const std::vector<win::ControlTemplate> kControls = {
    {ID_EDIT, Kind::Edit, "", {}, 10, 10, 60, 13, 0x50810080},
    {ID_LIST, Kind::ListView, "", {}, 10, 30, 180, 80, 0x50810000},
};
// g_bare and g_withMenu share the size 200x120 and kControls and differ only in the menu, which
// the first test relies on.
const win::DialogTemplate g_bare = {902, "列表", "宋体", 9, 200, 120, 0x90CA00C0, kControls};
// There is one popup with Open and Save enabled, a separator entry (id 0, empty text) and a
// disabled Lock item. The last field of each item is its enabled state.
const win::DialogTemplate g_withMenu = {
    903, "列表", "宋体", 9, 200, 120, 0x90CA00C0, kControls,
    {
        {"文件(&F)", {{ID_MENU_OPEN, "打开(&O)...", "Ctrl+O", true},
                      {ID_MENU_SAVE, "保存(&S)...", "Ctrl+S", true},
                      {0, "", "", true},
                      {ID_MENU_LOCKED, "锁定(&L)", "Ctrl+L", false}}},
    },
};
// clang-format on

TEST(MenuBar, TheWindowGrowsByTheBarAndTheControlsKeepTheirPlaces) {
    // The dialogs run one after the other, and all geometry is read inside each run while its
    // window exists.
    TestDialog bare(g_bare);
    TestDialog menu(g_withMenu);
    QRect bareList, menuList, menuBar;
    QSize bareSize, menuSize;
    RunModal(bare, [&] {
        bareSize = Window(bare).size();
        bareList = Widget<QWidget>(bare, ID_LIST)->geometry();
        EXPECT_EQ(Window(bare).MenuBar(), nullptr);
    });
    RunModal(menu, [&] {
        menuSize = Window(menu).size();
        QWidget* list = Widget<QWidget>(menu, ID_LIST);
        // The menu dialog's list position is mapped into window coordinates, so it includes the
        // bar. The check below requires it to equal the bare list's geometry moved down by exactly
        // the bar's height.
        menuList = QRect(list->mapTo(&Window(menu), QPoint(0, 0)), list->size());
        menuBar = Window(menu).MenuBar()->geometry();
    });
    EXPECT_EQ(menuSize.width(), bareSize.width());
    EXPECT_GT(menuBar.height(), 0);
    // Only the height changes, and it grows by exactly the bar's height.
    EXPECT_EQ(menuSize.height(), bareSize.height() + menuBar.height());
    EXPECT_EQ(menuList, bareList.translated(0, menuBar.height()));
}

TEST(MenuBar, ItemsAndShortcutsSendTheirCommandsUnlessDisabled) {
    TestDialog dlg(g_withMenu);
    std::vector<int> commands;
    for (int id : {ID_MENU_OPEN, ID_MENU_SAVE, ID_MENU_LOCKED}) {
        // Each command is recorded in order of arrival, so a disabled item that sent nothing shows
        // up as a missing id.
        dlg.OnCommand(id, [&commands, id] { commands.push_back(id); });
    }
    RunModal(dlg, [&] {
        win::DialogWindow& window = Window(dlg);
        QAction* open = window.MenuAction(ID_MENU_OPEN);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->text(), "打开(&O)...");
        EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        EXPECT_FALSE(dlg.IsMenuItemEnabled(ID_MENU_LOCKED));
        EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_MENU_SAVE));
        // An id that no item has reads as disabled.
        EXPECT_FALSE(dlg.IsMenuItemEnabled(4711));

        // trigger sends ID_MENU_OPEN without any window focus. The shortcuts that follow need an
        // active window, hence the wait.
        open->trigger();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);  // disabled: nothing
        EXPECT_EQ(commands, (std::vector<int>{ID_MENU_OPEN, ID_MENU_SAVE}));

        // From another thread, as the worker's button-state messages may.
        RunOnWorker([&] {
            dlg.EnableMenuItem(ID_MENU_LOCKED, true);
            dlg.EnableMenuItem(ID_MENU_SAVE, false);
        });
        EXPECT_TRUE(dlg.IsMenuItemEnabled(ID_MENU_LOCKED));
        // After the swap, Ctrl+S sends nothing and Ctrl+L sends ID_MENU_LOCKED.
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(commands, (std::vector<int>{ID_MENU_OPEN, ID_MENU_SAVE, ID_MENU_LOCKED}));
    });
}

// The guard installs a presenter for one test, and its destructor installs an empty presenter
// again.
class PresenterGuard {
public:
    explicit PresenterGuard(win::MessageBoxPresenter presenter) {
        win::SetMessageBoxPresenter(std::move(presenter));
    }
    ~PresenterGuard() { win::SetMessageBoxPresenter({}); }
};

// The presenter answers Yes only to "保存?". Both the window-thread call and the worker's call reach
// it, and the request carries Yes/No buttons and the caller's default.
TEST(Question, ThePresenterSeesTheDefaultAndItsAnswerIsReturnedOnEveryThread) {
    TestDialog dlg(g_plain);
    std::vector<win::MessageBoxRequest> requests;
    PresenterGuard guard([&](const win::MessageBoxRequest& request) {
        requests.push_back(request);
        return request.text == "保存?" ? Answer::Yes : Answer::No;
    });
    Answer onWindow = Answer::Ok;
    Answer onWorker = Answer::Ok;
    RunModal(dlg, [&] {
        onWindow = dlg.AskYesNo("保存?", "提示", win::Icon::Information, Answer::No);
        RunOnWorker([&] { onWorker = dlg.AskYesNo("覆盖?", "提示", win::Icon::Warning, Answer::Yes); });
    });
    EXPECT_EQ(onWindow, Answer::Yes);
    EXPECT_EQ(onWorker, Answer::No);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].buttons, win::Buttons::YesNo);
    EXPECT_EQ(requests[0].defaultAnswer, Answer::No);
    EXPECT_EQ(requests[1].defaultAnswer, Answer::Yes);
    EXPECT_EQ(requests[1].icon, win::Icon::Warning);
}

// The real box: Enter presses the default the caller asked for, Esc answers No.
TEST(Question, TheRealBoxHonoursTheDefaultButton) {
    struct Case {
        Answer defaultAnswer;
        Qt::Key key;
        Answer expected;
    };
    // Enter with default No answers No, and Enter with default Yes answers Yes. Esc answers No
    // even though the default is Yes.
    const Case cases[] = {
        {Answer::No, Qt::Key_Return, Answer::No},
        {Answer::Yes, Qt::Key_Return, Answer::Yes},
        {Answer::Yes, Qt::Key_Escape, Answer::No},
    };
    for (const Case& c : cases) {
        // A fresh dialog per case, so each AskYesNo runs in its own modal run.
        TestDialog dlg(g_plain);
        Answer answer = Answer::Ok;
        RunModal(dlg, [&] {
            // The zero-delay timer is armed before AskYesNo blocks, so it fires inside the box's
            // own loop. It then waits up to 5 s for the box to become the active modal widget
            // before pressing the key.
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(
                    WaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
                QTest::keyClick(box, c.key);
            });
            answer = dlg.AskYesNo("包含密码?", "保存配置文件", win::Icon::Information, c.defaultAnswer);
        });
        EXPECT_EQ(answer, c.expected) << "key " << c.key;
    }
}

TEST(FileDialogs, AskForTomlFilesAndRememberTheLastFolder) {
    TestDialog dlg(g_plain);
    std::vector<win::FileDialogRequest> requests;
    // The presenter hands out these answers in order: a path for the open dialog, nullopt for the
    // first save (a cancel), and a name without an extension for the second save.
    std::vector<std::optional<std::string>> answers = {"/srv/profiles/a.toml", std::nullopt, "/tmp/out/next"};
    win::SetFileDialogPresenter([&](const win::FileDialogRequest& request) {
        requests.push_back(request);
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    std::optional<std::string> opened, cancelled, saved;
    RunModal(dlg, [&] {
        opened = win::GetOpenFileName(dlg, "打开配置文件", "配置文件", "*.toml");
        cancelled = win::GetSaveFileName(dlg, "保存配置文件", "配置文件", "*.toml", "终端.toml");
        saved = win::GetSaveFileName(dlg, "保存配置文件", "配置文件", "*.toml");
    });
    // The presenter is cleared after the run, so it does not reach the tests that follow.
    win::SetFileDialogPresenter({});
    EXPECT_EQ(opened, "/srv/profiles/a.toml");
    EXPECT_EQ(cancelled, std::nullopt);
    // A name typed without an extension gets the filter's.
    EXPECT_EQ(saved, "/tmp/out/next.toml");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].mode, win::FileDialogMode::Open);
    EXPECT_EQ(requests[0].pattern, "*.toml");
    EXPECT_EQ(requests[0].filterName, "配置文件");
    EXPECT_EQ(requests[1].mode, win::FileDialogMode::Save);
    EXPECT_EQ(requests[1].suggestedName, "终端.toml");
    // The folder of the last file chosen; a cancelled dialog leaves it.
    EXPECT_EQ(requests[1].directory, "/srv/profiles");
    // The third request still gets /srv/profiles because the second was cancelled. The remembered
    // folder becomes /tmp/out from the third answer.
    EXPECT_EQ(requests[2].directory, "/srv/profiles");
    EXPECT_EQ(win::LastFileDialogFolder(), "/tmp/out");
}

// Builds count rows from first on, each with "行i", "tx" and i*10. For example, Rows(3, 4) gives
// rows 3 to 6 with lengths 30 to 60.
std::vector<std::vector<std::string>> Rows(int first, int count) {
    std::vector<std::vector<std::string>> rows;
    for (int i = first; i < first + count; ++i) {
        rows.push_back({"行" + std::to_string(i), "tx", std::to_string(i * 10)});
    }
    return rows;
}

// With a limit of 5, three rows plus four more make 7, so the oldest two go: row 0 is 行2 and row 4
// is 行6. The worker's 12 rows (100 to 111) then leave only 107 to 111, and asking for row 5 yields
// an empty row.
TEST(ListView, KeepsTheNewestRowsUpToTheLimit) {
    TestDialog dlg(g_bare);
    RunModal(dlg, [&] {
        dlg.SetListColumns(ID_LIST, {{"时间", 60}, {"方向", 20}, {"长度", 30}});
        dlg.SetListRowLimit(ID_LIST, 5);
        dlg.AppendListRows(ID_LIST, Rows(0, 3));
        EXPECT_EQ(dlg.ListRowCount(ID_LIST), 3);
        dlg.AppendListRows(ID_LIST, Rows(3, 4));
        EXPECT_EQ(dlg.ListRowCount(ID_LIST), 5);
        EXPECT_EQ(dlg.ListRow(ID_LIST, 0), (std::vector<std::string>{"行2", "tx", "20"}));
        EXPECT_EQ(dlg.ListRow(ID_LIST, 4), (std::vector<std::string>{"行6", "tx", "60"}));
        // A batch larger than the limit keeps only its own newest rows.
        RunOnWorker([&] { dlg.AppendListRows(ID_LIST, Rows(100, 12)); });
        EXPECT_EQ(dlg.ListRowCount(ID_LIST), 5);
        EXPECT_EQ(dlg.ListRow(ID_LIST, 0)[0], "行107");
        EXPECT_TRUE(dlg.ListRow(ID_LIST, 5).empty());
        auto* view = Widget<QTableView>(dlg, ID_LIST);
        EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "方向");
        dlg.ClearList(ID_LIST);
        EXPECT_EQ(dlg.ListRowCount(ID_LIST), 0);
    });
}

// An empty selection copies nothing and leaves the clipboard as it was.
TEST(ListView, CopiesTheSelectedRowsByCallAndByCtrlC) {
    TestDialog dlg(g_bare);
    RunModal(dlg, [&] {
        dlg.SetListColumns(ID_LIST, {{"时间", 60}, {"方向", 20}, {"长度", 30}});
        dlg.AppendListRows(ID_LIST, Rows(0, 4));
        QApplication::clipboard()->setText("before");
        EXPECT_EQ(dlg.CopyListSelection(ID_LIST), "");
        EXPECT_EQ(QApplication::clipboard()->text(), "before");

        // Index 9 lies outside the four rows and is dropped, and the rest are reported sorted as
        // {1, 3}.
        dlg.SetListSelection(ID_LIST, {3, 1, 9});
        EXPECT_EQ(dlg.ListSelection(ID_LIST), (std::vector<int>{1, 3}));
        // The returned text ends each row with "\r\n", while the clipboard holds "\n" line ends.
        // Cells are joined by a tab until SetListCopySeparator changes it.
        EXPECT_EQ(dlg.CopyListSelection(ID_LIST), "行1\ttx\t10\r\n行3\ttx\t30\r\n");
        EXPECT_EQ(QApplication::clipboard()->text(), "行1\ttx\t10\n行3\ttx\t30\n");

        dlg.SetListCopySeparator(ID_LIST, " ");
        dlg.SetListSelection(ID_LIST, {0});
        auto* view = Widget<QTableView>(dlg, ID_LIST);
        // Ctrl+C on the view copies with the separator set above.
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), "行0 tx 0\n");
    });
}

// A dialog run again after CancelCrossThreadCalls ended its first run serves other threads again.
TEST(Rerun, ASecondModalRunServesOtherThreads) {
    // The same dialog object is run twice. Each run ends by cancelling cross-thread calls, and the
    // worker's call made before that cancel is still served in the second run.
    TestDialog dlg(g_plain);
    for (int run = 0; run < 2; ++run) {
        std::string got;
        RunModal(dlg, [&] {
            dlg.SetText(ID_EDIT, "第" + std::to_string(run));
            RunOnWorker([&] { got = dlg.GetText(ID_EDIT); });
            dlg.CancelCrossThreadCalls();
        });
        EXPECT_EQ(got, "第" + std::to_string(run)) << "run " << run;
    }
}

TEST(Modeless, AWindowBesideTheModalOneLivesUntilItIsEnded) {
    TestDialog main(g_plain);
    TestDialog tool(g_bare);
    // Ending the main dialog destroys the tool window too, which the final checks rely on.
    main.onDestroy = [&] { tool.DestroyWindow(); };
    RunModal(main, [&] {
        ASSERT_TRUE(tool.Create());
        // A second Create while the window is open fails and leaves that window alone.
        EXPECT_FALSE(tool.Create());
        EXPECT_TRUE(Window(tool).isVisible());
        EXPECT_FALSE(Window(tool).isModal());
        RunOnWorker([&] { tool.SetText(ID_EDIT, "记录"); });
        EXPECT_EQ(tool.GetText(ID_EDIT), "记录");
        // Esc ends it through OnCancel; the window goes once the handler is done.
        QTest::keyClick(&Window(tool), Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !tool.IsOpen(); }));
        EXPECT_EQ(tool.cancels, 1);
        // A modeless run goes through the same data exchange, init and destroy steps as a modal
        // one.
        EXPECT_EQ(tool.steps, (std::vector<std::string>{"exchange", "init", "destroy"}));
        EXPECT_TRUE(main.IsOpen());
        // Opened again, it is still open when the main window ends.
        ASSERT_TRUE(tool.Create());
    });
    EXPECT_FALSE(tool.IsOpen());
    EXPECT_EQ(tool.steps.back(), "destroy");
}

}  // namespace
}  // namespace wintest
