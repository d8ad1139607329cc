// What only the Qt backend has to show: the widgets behind the controls (IP address fields,
// combo tooltips, the multi-line edit's paragraphs, the menu bar's actions and geometry, the list
// view's header), the window menu as a context menu, and the real message boxes with their own
// loops. The backend-neutral rules are in the other files of this folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "tests/window_layer/qt_dialog.h"
#include "ui/win/qt/combo_box.h"
#include "ui/win/qt/ip_address_edit.h"

namespace wintest {
namespace {

using win::Answer;
using win::Icon;

TEST(QtControls, IpAddressFieldsShowTheOctets) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        auto* ip = Widget<win::IpAddressEdit>(dlg, ID_IP);
        ASSERT_TRUE(ip);
        dlg.SetAddress(ID_IP, win::IpAddress{192, 168, 1, 20});
        EXPECT_EQ(ip->Field(0)->text(), QStringLiteral("192"));
        EXPECT_EQ(ip->Field(3)->text(), QStringLiteral("20"));
        ip->Field(2)->clear();
        EXPECT_EQ(dlg.GetAddress(ID_IP), (win::IpAddress{192, 168, 0, 20}));
        ip->Field(1)->clear();
        QTest::keyClicks(ip->Field(1), "300");
        EXPECT_EQ(ip->Field(1)->text(), QStringLiteral("255"));
        QTest::keyClicks(ip->Field(2), "x7");  // only digits are taken
        EXPECT_EQ(ip->Field(2)->text(), QStringLiteral("7"));
    });
}

// "COM1" is typed, then focus moves to the edit and the combo's editingFinished is emitted. The
// selection must stay -1, so the typed text is kept and not matched to an entry.
TEST(QtControls, ComboKeepsTypedTextWhenEditingFinishesAndHoldsEntryToolTips) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        auto* combo = Widget<win::ComboBox>(dlg, ID_COMBO);
        ASSERT_TRUE(combo);
        QTest::keyClicks(combo, "COM1");
        // Leaving the field would make a plain QComboBox pick the matching entry.
        ControlOf(dlg, ID_EDIT).widget->setFocus();
        combo->lineEdit()->editingFinished();
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);

        // The tip is stored under Qt::ToolTipRole. An empty text removes the data, so itemData is
        // no longer valid.
        dlg.SetComboItemToolTip(ID_COMBO, 1, "/dev/ttyS0");
        EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS0"));
        dlg.SetComboItemToolTip(ID_COMBO, 1, "");
        EXPECT_FALSE(combo->itemData(1, Qt::ToolTipRole).isValid());
    });
}

// After typed text, Down picks the entry after the one selected before (the Win32 combo box
// under Wine starts again from the first).
TEST(QtControls, ComboDownAfterTypedTextPicksTheEntryAfterTheLastSelected) {
    // Typing "x" after selecting entry 0 drops the selection to -1. Down then picks entry 1, whose
    // text is "COM1".
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        auto* combo = Widget<win::ComboBox>(dlg, ID_COMBO);
        dlg.SetCurSel(ID_COMBO, 0);
        QTest::keyClicks(combo, "x");
        ASSERT_EQ(dlg.GetCurSel(ID_COMBO), -1);
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), 1);
        EXPECT_EQ(dlg.GetText(ID_COMBO), "COM1");
    });
}

// CR LF in the data is shown as Qt's \n. appendPlainText adds a new paragraph after the trailing
// empty one, so the widget holds "第一行\n第二行\n\n第三行", and UpdateData turns each \n into CR LF. One
// CR LF in the status text gives 2 blocks.
TEST(QtControls, MultiLineEditShowsLineBreaksAsParagraphs) {
    TestDialog dlg(g_everyKind);
    dlg.log = "第一行\r\n第二行\r\n";
    RunModal(dlg, [&] {
        auto* log = Widget<QPlainTextEdit>(dlg, ID_LOG);
        EXPECT_EQ(log->toPlainText(), QStringLiteral("第一行\n第二行\n"));
        log->appendPlainText(QStringLiteral("第三行"));
        ASSERT_TRUE(dlg.UpdateData(true));
        EXPECT_EQ(dlg.log, "第一行\r\n第二行\r\n\r\n第三行");
        dlg.SetText(ID_STATUS, "设备已连接\r\n就绪");
        EXPECT_EQ(Widget<QPlainTextEdit>(dlg, ID_STATUS)->blockCount(), 2);
    });
}

TEST(QtFrame, WindowMenuItemsComeInOrderInTheContextMenu) {
    TestDialog dlg(g_plain);
    dlg.onInit = [&] {
        dlg.AppendWindowMenuItem(0x10, "关于 测试(&A)...");
        dlg.AppendWindowMenuItem(0x20, "其他(&O)");
        return true;
    };
    QStringList shown;
    QTimer chooser;
    // The timer polls every 10 ms until a popup menu is active. It records the texts of the
    // non-separator items, stops itself and presses O to choose the second item.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            chooser.stop();
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    shown << action->text();
                }
            }
            QTest::keyClick(menu, Qt::Key_O);  // the second item's mnemonic
        }
    });
    RunModal(dlg, [&] {
        chooser.start(10);
        // The context menu event goes to the dialog window itself, at local point (5, 5) with the
        // matching global position.
        QWidget* background = &Window(dlg);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                background->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(background, &event);
    });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("关于 测试(&A)..."), QStringLiteral("其他(&O)")}));
    // Only the chosen item's id reaches sysCommands.
    EXPECT_EQ(dlg.sysCommands, (std::vector<unsigned>{0x20}));
}

// The two templates are compared: with a menu the window has the same width, its height grows by
// exactly the bar's height, and the list moves down by that height. This holds only while both
// templates place ID_LIST alike.
TEST(QtMenuBar, TheWindowGrowsByTheBarAndTheControlsKeepTheirPlaces) {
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
        // mapTo gives the list's position relative to the window itself, which is then compared
        // with bareList.
        menuList = QRect(list->mapTo(&Window(menu), QPoint(0, 0)), list->size());
        menuBar = Window(menu).MenuBar()->geometry();
        QAction* open = Window(menu).MenuAction(ID_MENU_OPEN);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->text(), "打开(&O)...");
        // The menu action keeps the item's mnemonic text and the shortcut Ctrl+O.
        EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    });
    EXPECT_EQ(menuSize.width(), bareSize.width());
    EXPECT_GT(menuBar.height(), 0);
    EXPECT_EQ(menuSize.height(), bareSize.height() + menuBar.height());
    EXPECT_EQ(menuList, bareList.translated(0, menuBar.height()));
}

TEST(QtListView, TheHeaderShowsTheColumns) {
    TestDialog dlg(g_bare);
    RunModal(dlg, [&] {
        auto* view = Widget<QTableView>(dlg, ID_LIST);
        ASSERT_TRUE(view);
        dlg.SetListColumns(ID_LIST, {{"时间", 60}, {"方向", 20}, {"长度", 30}});
        // Column 1's header reads "方向", the second column given.
        EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "方向");
    });
}

TEST(QtModeless, TheWindowIsNotModal) {
    TestDialog main(g_plain);
    TestDialog tool(g_bare);
    // Destroying the tool with the main window means the tool does not outlive the run.
    main.onDestroy = [&] { tool.DestroyWindow(); };
    RunModal(main, [&] {
        ASSERT_TRUE(tool.Create());
        EXPECT_FALSE(Window(tool).isModal());
    });
}

// The real box: Enter presses the default the caller asked for, Esc answers No.
TEST(QtBoxes, TheRealQuestionHonoursTheDefaultButton) {
    struct Case {
        Answer defaultAnswer;
        Qt::Key key;
        Answer expected;
    };
    // With Return the answer is whichever default was asked for. Escape answers No even when the
    // default is Yes.
    const Case cases[] = {
        {Answer::No, Qt::Key_Return, Answer::No},
        {Answer::Yes, Qt::Key_Return, Answer::Yes},
        {Answer::Yes, Qt::Key_Escape, Answer::No},
    };
    for (const Case& c : cases) {
        TestDialog dlg(g_plain);
        Answer answer = Answer::Ok;
        RunModal(dlg, [&] {
            // The timer is queued before AskYesNo and fires inside the box's own loop. It waits
            // until the box is the active modal widget, checks that it has only Yes and No, and
            // sends the key.
            QTimer::singleShot(0, [&] {
                // ASSERT_TRUE here leaves only this lambda, not the test.
                ASSERT_TRUE(
                    WaitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
                QTest::keyClick(box, c.key);
            });
            answer = dlg.AskYesNo("包含密码?", "保存配置文件", Icon::Information, c.defaultAnswer);
        });
        EXPECT_EQ(answer, c.expected) << "key " << c.key;
    }
}

// A worker's calls are served inside the loop of a real box that the window thread shows.
TEST(QtBoxes, WorkerCallCompletesWhileARealBoxIsOpen) {
    TestDialog dlg(g_everyKind);
    std::atomic<bool> workerDone{false};
    std::atomic<bool> boxWasOpen{false};
    std::string seen;
    QDeadlineTimer deadline(5000);
    QTimer closer;
    // The closer polls every 10 ms and closes the box only once the worker has finished, or once
    // the 5 s deadline has passed, so the box cannot stay open forever. boxWasOpen shows that the
    // closer found a box.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !(workerDone || deadline.hasExpired())) {
            return;
        }
        boxWasOpen = true;
        box->done(0);
    });
    RunModal(dlg, [&] {
        // The worker's SetText and GetText need the window thread, which is blocked in MessageBox.
        // They can finish only if the box's loop serves them.
        std::thread worker([&] {
            dlg.SetText(ID_EDIT, "来自线程");
            seen = dlg.GetText(ID_EDIT);
            workerDone = true;
        });
        closer.start(10);
        dlg.MessageBox("请稍候", "测试", Icon::Information);
        closer.stop();
        worker.join();
    });
    EXPECT_TRUE(workerDone);
    EXPECT_TRUE(boxWasOpen);
    EXPECT_EQ(seen, "来自线程");
}

// The worker's MessageBox is shown by the window thread while the test waits in WaitFor. The
// canceller sees the box and calls CancelCrossThreadCalls, which closes it and lets the worker's
// call return.
TEST(QtBoxes, CancelClosesARealBoxShownForAWorker) {
    TestDialog dlg(g_everyKind);
    std::atomic<bool> returned{false};
    bool boxWasOpen = false;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            canceller.stop();
            boxWasOpen = true;
            dlg.CancelCrossThreadCalls();
        }
    });
    RunModal(dlg, [&] {
        canceller.start(10);
        std::thread worker([&] {
            dlg.MessageBox("等待中", "提示", Icon::Warning);
            returned = true;
        });
        EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
        worker.join();
        // After the worker returns, no message box is left as the active modal widget.
        EXPECT_FALSE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    });
    EXPECT_TRUE(boxWasOpen);
}

}  // namespace
}  // namespace wintest
