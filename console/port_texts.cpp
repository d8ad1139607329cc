/*
 * Builds the operator's Chinese texts for a port that failed to open and for each port-list
 * tooltip. OpenFailureDetails picks a helper by the failure kind, and each helper combines the COM
 * number, device path, whether it exists, the user and the group from OpenFailureFacts. ComName
 * and PortAndDevice give the shared port naming. kPosixHints adds shell commands and
 * environment-variable hints only off Windows.
 */
#include "console/port_texts.h"

namespace {

#ifdef _WIN32
// COM names are fixed by the system there; there is nothing to pin and no group to join.
constexpr bool kPosixHints = false;
#else
constexpr bool kPosixHints = true;
#endif

std::string ComName(unsigned n) {
    return "COM" + std::to_string(n);
}

std::string PinHint(unsigned n) {
    // COM 0 has no environment variable to name, so no hint is given.
    if (!kPosixHints || n == 0) {
        return {};
    }
    return "\n如果设备名不对或列表中没有它，可以在启动本程序前用环境变量指定 " + ComName(n) +
           " 对应的设备，例如：\nQUORVANE_COM" + std::to_string(n) + "=/dev/ttyUSB0";
}

// "COM3（/dev/ttyUSB0）" or "COM3 ", ready to be followed by Chinese text; a device named without
// a COM number (comNumber 0) as "/dev/ttyUSB0 ".
std::string PortAndDevice(const OpenFailureFacts& f) {
    if (f.comNumber == 0) {
        return f.device + " ";
    }
    return f.device.empty() ? ComName(f.comNumber) + " " : ComName(f.comNumber) + "（" + f.device + "）";
}

std::string NoDeviceDetails(const OpenFailureFacts& f) {
    // A device given without a COM number is described by its path alone; whether it exists
    // decides between no hardware behind it and not present.
    if (f.comNumber == 0 && !f.device.empty()) {
        return (f.deviceExists ? "设备 " + f.device + " 后面没有可用的串口硬件。"
                               : "设备 " + f.device + " 不存在。") +
               "\n请确认终端的串口线或 USB 转串口适配器已经接好。";
    }
    // Neither a number nor a device: nothing was chosen in the list.
    if (f.comNumber == 0) {
        return "没有选择串口。\n请在\"串口号\"列表中选择终端所接的串口（COM1～COM10），再点击\"打开串口\"。";
    }
    std::string head;
    if (f.device.empty()) {
        head = "本机没有与 " + ComName(f.comNumber) + " 对应的串口设备。";
    } else if (f.deviceExists) {
        head = ComName(f.comNumber) + " 对应的设备 " + f.device + " 后面没有可用的串口硬件。";
    } else {
        head = ComName(f.comNumber) + " 对应的设备 " + f.device + " 不存在。";
    }
    return head + "\n请确认终端的串口线或 USB 转串口适配器已经接好，然后重新打开。" + PinHint(f.comNumber);
}

std::string PermissionDetails(const OpenFailureFacts& f) {
    // An unknown user falls back to the literal $USER, which the shell expands when the command is
    // pasted.
    std::string user = f.user.empty() ? "$USER" : f.user;
    std::string text = "当前用户 " + user + " 没有权限使用串口设备 " + f.device + "。\n";
    if (!kPosixHints) {
        return text + "请以有权限的用户运行本程序。";
    }
    // Without a known group the operator is told to look it up with ls -l and fill in the
    // placeholder.
    if (f.group.empty()) {
        return text + "请用命令 ls -l " + f.device +
               " 查看该设备所属的用户组，然后执行下面的命令把当前用户加入该组：\nsudo usermod -aG <用户组> " +
               user + "\n然后注销并重新登录，再打开串口。";
    }
    return text + "该设备属于用户组 " + f.group +
           "。请执行下面的命令把当前用户加入该组：\nsudo usermod -aG " + f.group + " " + user +
           "\n然后注销并重新登录，再打开串口。";
}

std::string BusyDetails(const OpenFailureFacts& f) {
    std::string text = "串口 " + PortAndDevice(f) +
                       "正被其他程序占用。\n请关闭正在使用该串口的程序（例如另一个配置软件或串口调试工具），"
                       "然后重新打开。";
    // fuser needs a device path, so the hint is left out when only the COM number is known.
    if (kPosixHints && !f.device.empty()) {
        text += "\n可以用命令 fuser -v " + f.device + " 查看占用它的程序。";
    }
    return text;
}

}  // namespace

std::string OpenFailureDetails(const OpenFailureFacts& facts) {
    switch (facts.failure) {
        case OpenFailure::NoDevice:
            return NoDeviceDetails(facts);
        case OpenFailure::PermissionDenied:
            return PermissionDetails(facts);
        case OpenFailure::Busy:
            return BusyDetails(facts);
        case OpenFailure::LineSettings:
            return "设备 " + PortAndDevice(facts) +
                   "不接受串口设置（4800 波特，8 位数据位，无校验，1 位停止位）。\n请确认 " +
                   (facts.comNumber == 0 ? facts.device + " 是" : ComName(facts.comNumber) + " 对应的是") +
                   "终端所接的串口设备。" + PinHint(facts.comNumber);
        // None and Other share the generic system-error text after the switch.
        case OpenFailure::None:
        case OpenFailure::Other:
            break;
    }
    return "打开串口 " + PortAndDevice(facts) + "时出现系统错误。\n请检查设备后重新打开。";
}

std::string ComToolTip(unsigned comNumber, const std::string& device) {
    if (device.empty()) {
        std::string text = ComName(comNumber) + " 没有对应的串口设备";
        if (kPosixHints) {
            text += "（可用环境变量 QUORVANE_COM" + std::to_string(comNumber) + " 指定）";
        }
        return text;
    }
    return ComName(comNumber) + " 对应 " + device;
}
