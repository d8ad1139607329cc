// Process entry: the window layer's application first, then the application object's start-up.
// Command-line arguments are not used; only the toolkit looks at its own.

#include <filesystem>
#include <string>

#include "app/config_app.h"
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
    theApp.m_strAppName = ExecutableName(argc, argv);

    win::Application application(argc, argv, QuorvaneAppInfo());

    theApp.InitInstance();
    return 0;
}
