// The modal run on every backend: initialisation order, fresh windows, ending early, failure to create, and
// calls on a dialog that is not open.

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/window_driver.h"
#include "tests/window_layer/test_dialog.h"

namespace wintest {
namespace {

using Driver = testing_support::WindowDriver;

// The steps record the order exchange, init, destroy. Data exchange fills the controls before
// onInit reads them: the log text set beforehand appears, the combo already holds 3 items with no
// selection (-1), and onDestroy can still read the edit's template text "初始". Afterwards the
// dialog is closed and no window remains.
TEST(Lifecycle, ExchangeBeforeInitAndDestroyAfterTheLoop) {
    TestDialog dlg(g_everyKind);
    Driver driver(dlg);
    dlg.log = "日志";
    std::string logAtInit;
    int itemsAtInit = -1;
    int selAtInit = 0;
    dlg.onInit = [&] {
        logAtInit = dlg.GetText(ID_LOG);
        itemsAtInit = static_cast<int>(driver.ComboItems(ID_COMBO).size());
        selAtInit = dlg.GetCurSel(ID_COMBO);
        return true;
    };
    std::string editAtDestroy;
    dlg.onDestroy = [&] { editAtDestroy = dlg.GetText(ID_EDIT); };
    // The empty body leaves the dialog open, so the driver ends it.
    driver.Run([] {});
    EXPECT_EQ(dlg.steps, (std::vector<std::string>{"exchange", "init", "destroy"}));
    EXPECT_EQ(logAtInit, "日志");
    EXPECT_EQ(itemsAtInit, 3);
    EXPECT_EQ(selAtInit, -1);
    EXPECT_EQ(editAtDestroy, "初始");
    EXPECT_FALSE(dlg.IsOpen());
    EXPECT_FALSE(Driver::HasWindow(dlg));
}

// Changes made in the first run do not carry over. The second run rebuilds every control from the
// template: the edit's text is back to "初始", the combo has no selection and no text, and the IP
// field reads all zeros.
TEST(Lifecycle, EachRunStartsFromTheTemplate) {
    TestDialog dlg(g_everyKind);
    Driver driver(dlg);
    driver.Run([&] {
        dlg.SetText(ID_EDIT, "改过");
        dlg.SetCurSel(ID_COMBO, 2);
        dlg.SetAddress(ID_IP, {1, 2, 3, 4});
    });
    driver.Run([&] {
        EXPECT_EQ(dlg.GetText(ID_EDIT), "初始");
        EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);
        EXPECT_EQ(dlg.GetText(ID_COMBO), "");
        EXPECT_EQ(dlg.GetAddress(ID_IP), (win::IpAddress{0, 0, 0, 0}));
    });
}

// DoModal is called directly, without a driver. EndDialog inside onInit makes DoModal return 7,
// and destroy is still recorded after init.
TEST(Lifecycle, EndDialogDuringInitEndsWithoutALoop) {
    TestDialog dlg(g_plain);
    dlg.onInit = [&] {
        dlg.EndDialog(7);
        return true;
    };
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.steps, (std::vector<std::string>{"exchange", "init", "destroy"}));
}

// A DoModal from a thread other than the window thread returns -1 before anything runs, not even
// the exchange.
TEST(Lifecycle, DoModalOffTheWindowThreadFails) {
    TestDialog dlg(g_plain);
    int result = 0;
    std::thread([&] { result = dlg.DoModal(); }).join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(dlg.steps.empty());
}

// Calling DoModal on the dialog that is already running returns -1.
TEST(Lifecycle, NestedRunOfTheSameDialogFails) {
    TestDialog dlg(g_plain);
    Driver driver(dlg);
    int nested = 0;
    driver.Run([&] { nested = dlg.DoModal(); });
    EXPECT_EQ(nested, -1);
}

// The inner dialog is run inside the outer one's run and is checked to be owned by the running
// outer dialog.
TEST(Lifecycle, AnUnownedDialogIsOwnedByTheRunningOne) {
    TestDialog outer(g_everyKind);
    TestDialog inner(g_plain);
    Driver driver(outer);
    bool outerShown = false;
    bool owned = false;
    driver.Run([&] {
        outerShown = Driver::Shown(outer);
        driver.Run(inner, [&] { owned = Driver::Owns(outer, inner); });
    });
    EXPECT_TRUE(outerShown);
    EXPECT_TRUE(owned);
}

// On a dialog without a window, every setter is ignored and every getter returns its default:
// empty text, disabled, hidden, unchecked, no selection and a zero address. UpdateData returns
// false.
void ExpectHarmlessWhenClosed(TestDialog& dlg) {
    dlg.SetText(ID_EDIT, "x");
    dlg.Enable(ID_EDIT, true);
    dlg.SetCheck(ID_CHECK, 1);
    dlg.SetCurSel(ID_COMBO, 1);
    dlg.SetAddress(ID_IP, {1, 2, 3, 4});
    dlg.Show(ID_EDIT, true);
    dlg.SetTimer(3, 10);
    dlg.KillTimer(3);
    dlg.PostMessage(win::WM_USER, 1, 2);
    dlg.EndDialog(1);
    EXPECT_EQ(dlg.GetText(ID_EDIT), "");
    EXPECT_FALSE(dlg.IsEnabled(ID_EDIT));
    EXPECT_FALSE(dlg.IsVisible(ID_EDIT));
    EXPECT_EQ(dlg.GetCheck(ID_CHECK), 0);
    EXPECT_EQ(dlg.GetCurSel(ID_COMBO), -1);
    EXPECT_EQ(dlg.GetAddress(ID_IP), (win::IpAddress{0, 0, 0, 0}));
    EXPECT_FALSE(dlg.UpdateData(true));
}

// The dialog is checked before any run and after one, each time from this thread and from a
// worker.
TEST(Lifecycle, CallsOnAClosedDialogAreHarmlessFromAnyThread) {
    TestDialog dlg(g_everyKind);
    int posted = 0;
    dlg.OnMessage(win::WM_USER, [&](uintptr_t, intptr_t) { ++posted; });
    ExpectHarmlessWhenClosed(dlg);
    std::thread([&] { ExpectHarmlessWhenClosed(dlg); }).join();
    // A full run in between shows that the rules hold after a window has existed.
    Driver(dlg).Run([] {});
    std::thread([&] { ExpectHarmlessWhenClosed(dlg); }).join();
    // posted staying 0 shows that the PostMessage calls were dropped and not delivered by the
    // later run.
    EXPECT_EQ(posted, 0);
}

}  // namespace
}  // namespace wintest
