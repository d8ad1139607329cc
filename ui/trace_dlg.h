#pragma once
// The frame trace window "通信记录" (template 150): every frame the link sends and every frame,
// partial frame or noise it receives, live, one row per record in the shared line format; the
// last TRACE_ROWS rows are kept. Saving writes the rows as text, one line each; copying takes the
// selected rows in the same format.
//
// While the window is closed no trace sink is installed, so the link makes no records at all.
// While it is open the worker hands records to a bounded queue without waiting, and a timer on
// the window thread drains and formats them.

#include <memory>

#include "link/trace.h"
#include "ui/win/dialog.h"

class Link;

class CTraceDlg : public win::Dialog {
public:
    static constexpr int TRACE_ROWS = 10000;
    static constexpr int TIMER_DRAIN = 1;
    static constexpr unsigned DRAIN_MS = 100;

    // Shows the trace of link while it is open.
    explicit CTraceDlg(Link& link);
    ~CTraceDlg() override;

    // Opens the window beside the main window, or raises it when open.
    void Open();
    // Takes what the link handed over so far into the list (the drain timer does this too).
    void Drain();

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;

private:
    void OnSave();
    void OnCopy();

    Link& m_link;
    std::unique_ptr<TraceQueue> m_queue;
};
