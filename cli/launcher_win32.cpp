#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/command_line_win32.h"
#include "cli/launcher.h"
#include "cli/messages.h"
#include "window/win32_text.h"

namespace cli {

namespace {

// What the reader threads hand over; one lock and one signal for all children, so ReadLines can
// wait for output from any of them.
std::mutex g_lock;
std::condition_variable g_arrived;

constexpr UINT kKilledExitCode = 128 + 9;  // as a child ended by SIGKILL reports itself on POSIX

// The child shares this process's standard input and error; the handles this process got need
// not be inheritable themselves, so the child gets copies that are, closed again after the start.
struct InheritableCopy {
    explicit InheritableCopy(HANDLE original) {
        if (original != nullptr && original != INVALID_HANDLE_VALUE &&
            !DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &handle, 0, TRUE,
                             DUPLICATE_SAME_ACCESS)) {
            handle = nullptr;
        }
    }
    ~InheritableCopy() {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    InheritableCopy(const InheritableCopy&) = delete;
    InheritableCopy& operator=(const InheritableCopy&) = delete;

    HANDLE handle = nullptr;
};

std::wstring ThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

struct NativeChild {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
    std::thread reader;
    std::string arrived;  // under g_lock
    bool ended = false;   // under g_lock

    ~NativeChild() {
        if (reader.joinable()) {
            reader.join();
        }
        if (output != nullptr) {
            CloseHandle(output);
        }
        if (process != nullptr) {
            CloseHandle(process);
        }
    }

    // Anonymous pipes have no waiting read with a timeout: a thread per child blocks on its pipe
    // instead, so no child's output can hold up another's.
    void Read() {
        char buffer[4096];
        DWORD n = 0;
        // A pipe ends with a failed read (ERROR_BROKEN_PIPE), not with zero bytes, which a
        // zero-length write also gives.
        while (ReadFile(output, buffer, sizeof buffer, &n, nullptr)) {
            std::lock_guard lock(g_lock);
            arrived.append(buffer, n);
            g_arrived.notify_all();
        }
        std::lock_guard lock(g_lock);
        ended = true;
        g_arrived.notify_all();
    }
};

std::optional<ChildProcess> SpawnSelf(const std::vector<std::string>& args, std::string& error) {
    using win32_text::SystemMessage;
    const std::wstring self = ThisProgram();
    if (self.empty()) {
        error = Say(msg::kNoProgram, {SystemMessage(GetLastError())});
        return std::nullopt;
    }
    // Only the pipe's write end is inheritable, and it is closed right after the start; children
    // are started on one thread, so no other child can inherit it and keep the pipe from ending.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0) ||
        !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
        error = Say(msg::kNoPipe, {SystemMessage(GetLastError())});
        if (readEnd != nullptr) {
            CloseHandle(readEnd);
            CloseHandle(writeEnd);
        }
        return std::nullopt;
    }
    std::wstring commandLine = CommandLine(self, args);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    const InheritableCopy input(GetStdHandle(STD_INPUT_HANDLE));
    const InheritableCopy errors(GetStdHandle(STD_ERROR_HANDLE));
    startup.hStdInput = input.handle;
    startup.hStdOutput = writeEnd;
    startup.hStdError = errors.handle;
    PROCESS_INFORMATION started{};
    // A process group of its own: the console's Ctrl+C reaches only this process, which decides
    // what each child gets.
    const BOOL ok = CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started);
    const DWORD failure = GetLastError();
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(readEnd);
        error = Say(msg::kNoChild, {SystemMessage(failure)});
        return std::nullopt;
    }
    CloseHandle(started.hThread);
    auto native = std::make_shared<NativeChild>();
    native->process = started.hProcess;
    native->output = readEnd;
    native->reader = std::thread(&NativeChild::Read, native.get());
    ChildProcess child;
    child.pid = static_cast<long>(started.dwProcessId);
    child.native = std::move(native);
    return child;
}

std::vector<std::vector<std::string>> ReadLines(std::vector<ChildProcess*>& children,
                                                std::chrono::milliseconds timeout) {
    std::vector<std::vector<std::string>> lines(children.size());
    if (std::all_of(children.begin(), children.end(), [](const ChildProcess* c) { return c->ended; })) {
        return lines;
    }
    auto ready = [&] {
        for (const ChildProcess* child : children) {
            if (!child->ended && (!child->native->arrived.empty() || child->native->ended)) {
                return true;
            }
        }
        return false;
    };
    std::unique_lock lock(g_lock);
    if (!g_arrived.wait_for(lock, timeout, ready)) {
        return lines;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        ChildProcess& child = *children[i];
        if (child.ended) {
            continue;
        }
        if (child.native->arrived.empty()) {
            child.ended = child.native->ended;
            continue;
        }
        child.pending += child.native->arrived;
        child.native->arrived.clear();
        for (size_t end; (end = child.pending.find('\n')) != std::string::npos;) {
            std::string line = child.pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines[i].push_back(std::move(line));
            child.pending.erase(0, end + 1);
        }
    }
    return lines;
}

void InterruptChild(const ChildProcess& child) {
    // Ctrl+C cannot be sent to another process group; Ctrl+Break can, and the child takes it alike.
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(child.pid));
}

void KillChild(const ChildProcess& child) {
    TerminateProcess(child.native->process, kKilledExitCode);
}

int ReapChild(ChildProcess& child) {
    DWORD code = 0;
    WaitForSingleObject(child.native->process, INFINITE);
    GetExitCodeProcess(child.native->process, &code);
    child.native.reset();  // joins the reader, whose pipe has ended, and closes the handles
    return static_cast<int>(code);
}

}  // namespace cli
