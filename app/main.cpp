// Process entry: --help and --version without a display; otherwise the window layer's application
// first, then the application object's start-up. Other arguments are the toolkit's.

#include <filesystem>
#include <iostream>
#include <string>

#include "app/command_line.h"
#include "app/config_app.h"
#include "params/core_dumps.h"
#include "ui/app_info.h"
#include "ui/win/application.h"

namespace {

std::string ExecutableName(int argc, char** argv) {
    std::string name;
    if (argc > 0 && argv[0] != nullptr) {
        name = std::filesystem::path(argv[0]).stem().string();
    }
    return name.empty() ? "quorvane" : name;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = AnswerInfoRequest(argc, argv, std::cout)) {
        return *status;
    }
    theApp.m_strAppName = ExecutableName(argc, argv);
    // The form holds the router password of every network set read or typed, and the station
    // window the journal's.
    KeepSecretsOutOfCoreDumps();

    win::Application application(argc, argv, QuorvaneAppInfo());

    theApp.InitInstance();
    return 0;
}
