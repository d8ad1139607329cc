/*
 * Shows the link's frame trace. Opening the window installs a 4096-entry queue as the link's trace
 * sink and starts a DRAIN_MS timer. Each tick drains the queue, formats each record as a shared
 * line and splits it into up to six list cells. Closing kills the timer and removes the sink
 * before freeing the queue, and the destructor removes the sink again. Save and copy work on the
 * list rows, with cells rejoined by single spaces.
 */
#include "ui/trace_dlg.h"

#include <fstream>
#include <string>
#include <vector>

#include "link/link_engine.h"
#include "ui/templates.h"
#include "ui/win/file_dialog.h"
#include "window/resource.h"

namespace {

constexpr const char* kCaption = "通信记录";

// The shared line splits into its fields at the first five spaces; the bytes stay one cell, so
// joining the cells with a space gives the line back.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    // Example: "a b c d e f g" yields "a" to "e" and then "f g"; a line with only two spaces
    // yields three cells.
    for (int field = 0; field < 5; ++field) {
        size_t space = line.find(' ', start);
        if (space == std::string::npos) {
            break;
        }
        cells.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    cells.push_back(line.substr(start));
    return cells;
}

std::string JoinRow(const std::vector<std::string>& cells) {
    std::string line;
    for (const std::string& cell : cells) {
        // Spaces go only between cells, matching the copy separator set in OnInitDialog.
        line += line.empty() ? cell : " " + cell;
    }
    return line;
}

}  // namespace

CTraceDlg::CTraceDlg(Link& link) : win::Dialog(g_templateTrace), m_link(link) {
    OnCommand(IDC_TRACE_SAVE, [this] { OnSave(); });
    OnCommand(IDC_TRACE_COPY, [this] { OnCopy(); });
    OnCommand(IDC_TRACE_CLEAR, [this] { ClearList(IDC_TRACE_LIST); });
    OnTimer([this](int timerId) {
        if (timerId == TIMER_DRAIN) {
            Drain();
        }
    });
}

CTraceDlg::~CTraceDlg() {
    // The link must not keep a queue that goes with this object.
    m_link.SetTraceSink(nullptr);
}

void CTraceDlg::Open() {
    if (!IsOpen()) {
        Create();
    }
}

bool CTraceDlg::OnInitDialog() {
    SetListColumns(IDC_TRACE_LIST,
                   {{"时间", 92}, {"方向", 20}, {"长度", 20}, {"命令", 40}, {"结果", 50}, {"数据", 270}});
    SetListRowLimit(IDC_TRACE_LIST, TRACE_ROWS);
    SetListCopySeparator(IDC_TRACE_LIST, " ");
    // The queue exists only while the window is open; its size bounds what the worker can hand
    // over between drains.
    m_queue = std::make_unique<TraceQueue>(4096);
    m_link.SetTraceSink(m_queue.get());
    SetTimer(TIMER_DRAIN, DRAIN_MS);
    return true;
}

void CTraceDlg::OnDestroy() {
    KillTimer(TIMER_DRAIN);
    // Returns once the link no longer touches the queue, which can then go.
    m_link.SetTraceSink(nullptr);
    m_queue.reset();
}

void CTraceDlg::Drain() {
    if (!m_queue) {
        return;
    }
    std::vector<std::vector<std::string>> rows;
    TraceRecord record;
    // Everything queued so far is appended in one call; an empty drain leaves the list untouched.
    while (m_queue->Pop(record)) {
        rows.push_back(Cells(FormatTraceLine(record)));
    }
    if (!rows.empty()) {
        AppendListRows(IDC_TRACE_LIST, rows);
    }
}

void CTraceDlg::OnSave() {
    // Drains first, so rows still in the queue reach the file.
    Drain();
    std::optional<std::string> path = win::GetSaveFileName(*this, "保存通信记录", "文本文件", "*.txt");
    if (!path) {
        return;
    }
    std::ofstream file(*path, std::ios::binary | std::ios::trunc);
    const int rows = ListRowCount(IDC_TRACE_LIST);
    // Writing stops at the first stream failure; the check after close then reports it with the
    // path.
    for (int row = 0; row < rows && file; ++row) {
        file << JoinRow(ListRow(IDC_TRACE_LIST, row)) << '\n';
    }
    file.close();
    if (!file) {
        MessageBox("通信记录保存失败：" + *path, kCaption, win::Icon::Error);
    }
}

void CTraceDlg::OnCopy() {
    CopyListSelection(IDC_TRACE_LIST);
}
