/*
 * Maps the two known string ids to fixed texts; any other id yields an empty string.
 */
#include "ui/strings.h"

#include "window/resource.h"

std::string LoadResString(int id) {
    switch (id) {
        case IDS_ABOUTBOX:
            return "关于 Quorvane(&A)...";
        case IDP_SOCKETS_INIT_FAILED:
            return "Windows 通信端口初始化失败。";
        default:
            return {};
    }
}
