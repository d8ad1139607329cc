// Profiles against the form: saved from it through the download buttons' checks, loaded into it
// without sending anything.
#include "params/profile.h"
#include "params/profile_fields.h"

namespace profile {

using detail::Field;
using detail::Fields;

std::optional<Profile> ProfileFromForm(win::Window& form, const SaveChoices& choices) {
    // The checks of the two download buttons, boxes and all; the running record then holds the
    // numbers a download would send.
    if (!ValidateNetForm(form)) {
        return std::nullopt;
    }
    std::optional<RunParamsRecord> run = RunRecordFromForm(form);
    if (!run) {
        return std::nullopt;
    }
    Profile p;
    for (const Field& f : Fields()) {
        if (f.SavedWith(choices)) {
            detail::Keep(p, f, f.kind->fromForm(f, form, *run));
        }
    }
    return p;
}

namespace {

bool MayLoad(const Profile& p, Set set, bool read) {
    return !p.Holds(set) || p.Complete(set) || read;
}

}  // namespace

FormLoad LoadIntoForm(win::Window& form, const Profile& profile, bool networkRead, bool runningRead) {
    if (!MayLoad(profile, Set::Network, networkRead)) {
        return FormLoad::ReadNetworkFirst;
    }
    if (!MayLoad(profile, Set::Running, runningRead)) {
        return FormLoad::ReadRunningFirst;
    }
    for (const Field& f : Fields()) {
        if (auto it = profile.values.find(f.key); it != profile.values.end()) {
            f.kind->toForm(f, it->second, form);
        }
    }
    return FormLoad::Loaded;
}

std::string ReadFirstText(FormLoad result) {
    switch (result) {
        case FormLoad::ReadNetworkFirst:
            return "配置文件只含部分网络参数，请先\"读取网络参数\"，再打开配置文件";
        case FormLoad::ReadRunningFirst:
            return "配置文件只含部分运行参数，请先\"读取运行参数\"，再打开配置文件";
        case FormLoad::Loaded:
            break;
    }
    return {};
}

}  // namespace profile
