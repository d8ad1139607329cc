/*
 * Starts the command-line tool as a child process whose standard input is the null device and
 * whose standard output and error go to two temporary files. It waits up to a deadline, then reads
 * both files back with carriage returns dropped and deletes them. The files are named by process
 * id and a call counter, so repeated runs in one process do not collide. Paths travel as UTF-8
 * strings and are widened before each file call, so the per-test folder, named with a blank and
 * Chinese characters, reaches the filesystem intact.
 */
#include "tests/cli_win32/cli_runner.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/cli_win32/command_line.h"
#include "window/win32_text.h"

namespace clitest {

namespace {

// Widens first, so UTF-8 text is not read in the process's narrow code page when the path is
// built.
std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(win32_text::Widen(path));
}

// Next to this test program's folder in the build tree (QUORVANE_CLI_RELATIVE is set by CMake).
std::wstring CliProgram() {
    wchar_t self[MAX_PATH] = {};
    // A null module names this test executable; its folder plus the relative location, normalized,
    // gives the tool's path.
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path() / QUORVANE_CLI_RELATIVE).lexically_normal().wstring();
}

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
    // Handles must be inheritable because the child is created with inheritance on and gets these
    // as its standard handles.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inheritable, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, std::chrono::seconds deadline) {
    CliRun run;
    static int counter = 0;
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring stem = std::wstring(folder) + L"qv-cli-run-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++counter);
    const std::wstring outPath = stem + L".out";
    const std::wstring errPath = stem + L".err";
    // Reading from the null device gives end of file at once, so the child can never wait for
    // input.
    HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION started{};
    const std::wstring program = CliProgram();
    std::wstring commandLine = cli::CommandLine(program, args);
    const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &started);
    // The parent's copies are closed right away, success or not, so once the child ends no handle
    // keeps the files open.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (ok) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count();
        // A timeout kills the child and waits for it to end before the files are read; exitCode
        // then keeps its -1.
        if (WaitForSingleObject(started.hProcess, static_cast<DWORD>(ms)) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(started.hProcess, &code);
            run.exitCode = static_cast<int>(code);
        } else {
            TerminateProcess(started.hProcess, 1);
            WaitForSingleObject(started.hProcess, INFINITE);
        }
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    } else {
        // The error file is still read below, and its text is appended after this message.
        run.err =
            "cannot start " + win32_text::Narrow(program) + ": " + win32_text::SystemMessage(GetLastError());
    }
    const auto slurp = [](const std::wstring& path) {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        return WithoutCarriageReturns(std::string(std::istreambuf_iterator<char>(in), {}));
    };
    run.out = slurp(outPath);
    run.err += slurp(errPath);
    DeleteFileW(outPath.c_str());
    DeleteFileW(errPath.c_str());
    return run;
}

std::string MakeTestFolder(const std::string& tag) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (L"qv cli 配置 " + win32_text::Widen(tag) + L" " + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    return win32_text::Narrow(folder.wstring());
}

void RemoveFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(Utf8Path(folder), ignored);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    return WithoutCarriageReturns(std::string(std::istreambuf_iterator<char>(in), {}));
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(Utf8Path(path), std::ios::binary) << text;
}

}  // namespace clitest
