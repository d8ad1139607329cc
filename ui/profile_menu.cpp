/*
 * Runs the profile commands of the main window. OpenProfile asks for a file, reads it and loads it
 * into the form, and returns the sets the file holds only when both the read and the load succeed.
 * SaveProfile checks the form, asks two questions, builds the profile with the answers and writes
 * it to a chosen file. A cancelled file dialog ends either command quietly.
 */
#include "ui/profile_menu.h"

#include <string>

#include "params/profile.h"
#include "ui/win/dialog.h"
#include "ui/win/file_dialog.h"

namespace {

constexpr const char* kOpenCaption = "打开配置文件";
constexpr const char* kSaveCaption = "保存配置文件";
constexpr const char* kFilterName = "配置文件";
constexpr const char* kPattern = "*.toml";

bool Ask(win::Dialog& dlg, const std::string& question) {
    // Only an explicit Yes counts; the default answer is No.
    return dlg.AskYesNo(question, kSaveCaption, win::Icon::Information, win::Answer::No) == win::Answer::Yes;
}

}  // namespace

std::optional<LoadedSets> OpenProfile(win::Dialog& dlg, bool networkRead, bool runningRead) {
    std::optional<std::string> path = win::GetOpenFileName(dlg, kOpenCaption, kFilterName, kPattern);
    if (!path) {
        return std::nullopt;
    }
    profile::LoadResult loaded = profile::ReadProfileFile(*path);
    if (!loaded.profile) {
        // All errors from the read go into one warning, one per line.
        std::string text = "配置文件有误，未载入：";
        for (const profile::Error& error : loaded.errors) {
            text += "\r\n" + error.Text();
        }
        dlg.MessageBox(text, kOpenCaption, win::Icon::Warning);
        return std::nullopt;
    }
    profile::FormLoad result = profile::LoadIntoForm(dlg, *loaded.profile, networkRead, runningRead);
    // Any result other than Loaded is explained by ReadFirstText, and nothing is returned.
    if (result != profile::FormLoad::Loaded) {
        dlg.MessageBox(profile::ReadFirstText(result), kOpenCaption, win::Icon::Warning);
        return std::nullopt;
    }
    // The flags report what the file holds, whichever of the two read flags were passed in.
    return LoadedSets{loaded.profile->Holds(profile::Set::Network),
                      loaded.profile->Holds(profile::Set::Running)};
}

void SaveProfile(win::Dialog& dlg) {
    // The checks come first, so no question is asked about a form that cannot be saved.
    if (!profile::ProfileFromForm(dlg, {true, true})) {
        return;
    }
    profile::SaveChoices choices;
    choices.withPassword = Ask(dlg, "是否在配置文件中保存目标路由器登陆密码？");
    choices.withAddress = Ask(dlg, "是否在配置文件中保存终端地址？");
    // The profile is built again with the answers; a failure here ends the command with no box of
    // its own.
    std::optional<profile::Profile> form = profile::ProfileFromForm(dlg, choices);
    if (!form) {
        return;
    }
    std::optional<std::string> path = win::GetSaveFileName(dlg, kSaveCaption, kFilterName, kPattern);
    if (!path) {
        return;
    }
    std::string error;
    if (!profile::WriteProfileFile(*path, *form, error)) {
        dlg.MessageBox("配置文件保存失败：" + error, kSaveCaption, win::Icon::Error);
    }
}
