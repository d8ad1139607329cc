#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "cli/console.h"
#include "window/win32_text.h"

namespace cli {

namespace {

UINT g_savedOutputCodePage = 0;

void RestoreOutputCodePage() {
    SetConsoleOutputCP(g_savedOutputCodePage);
}

// Control sequences are drawn, not printed, only where the console was told to take them
// (Windows 10 on); older consoles get the plain line-per-step progress.
bool TakesControlSequences(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace

void PrepareConsole() {
    // Our text is UTF-8; the console shows it as such once its output code page says so. Redirected
    // output gets the bytes unchanged. The code page belongs to the console, not to us: put back.
    if (const UINT current = GetConsoleOutputCP(); current != 0 && current != CP_UTF8) {
        g_savedOutputCodePage = current;
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreOutputCodePage);
    }
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE handle = GetStdHandle(which);
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode)) {
            SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

// main()'s argv is in the ANSI code page, which cannot hold every file name: the wide command line
// can.
std::vector<std::string> ArgumentsUtf8(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(win32_text::Narrow(wide[i]));
    }
    LocalFree(wide);
    return args;
}

bool StderrIsTerminal() {
    return TakesControlSequences(GetStdHandle(STD_ERROR_HANDLE));
}

}  // namespace cli
