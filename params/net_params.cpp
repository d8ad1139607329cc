#include "params/net_params.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "link/frame.h"
#include "link/link_engine.h"
#include "params/form_text.h"
#include "params/text_codec.h"
#include "window/resource.h"
#include "window/window.h"

NetParamsRecord NetParams;

namespace {

// Offsets in the CMD_READ_NET payload, which CMD_WRITE_NET carries from DATA[2] on.
constexpr size_t OFF_IP_MODE = 165;
constexpr size_t WRITE_PAYLOAD_OFFSET = 2;

struct TextField {
    int id;
    size_t offset;
    size_t width;
    char* (*text)(NetParamsRecord&);
    const char* name;  // as the form labels it
};

constexpr TextField kTextFields[] = {
    {IDC_TARGET_HOST, 0, 64, [](NetParamsRecord& r) { return r.targetHost; }, "目标IP(域名)"},
    {IDC_TARGET_PORT, 64, 5, [](NetParamsRecord& r) { return r.targetPort; }, "目标端口"},
    {IDC_ROUTER_SSID, 69, 64, [](NetParamsRecord& r) { return r.routerSsid; }, "目标路由器SSID"},
    {IDC_ROUTER_PASSWORD, 133, 32, [](NetParamsRecord& r) { return r.routerPassword; }, "目标路由器登陆密码"},
};

struct AddressField {
    int id;
    size_t offset;
    uint8_t (NetParamsRecord::*address)[4];
};

constexpr AddressField kAddressFields[] = {
    {IDC_LOCAL_IP, 166, &NetParamsRecord::localIp},
    {IDC_SUBNET_MASK, 170, &NetParamsRecord::subnetMask},
    {IDC_GATEWAY, 174, &NetParamsRecord::gateway},
};

}  // namespace

bool DecodeNetParams(const uint8_t* payload, size_t size) {
    if (size < NET_PAYLOAD_SIZE) {
        return false;
    }
    for (const TextField& f : kTextFields) {
        char* text = f.text(NetParams);
        std::memcpy(text, payload + f.offset, f.width);
        text[f.width] = '\0';
    }
    NetParams.ipMode = payload[OFF_IP_MODE];
    for (const AddressField& f : kAddressFields) {
        std::memcpy(NetParams.*f.address, payload + f.offset, 4);
    }

    win::Window& dlg = *g_pConfigDlg;
    for (const TextField& f : kTextFields) {
        // Up to the first zero byte; a field that fills its width shows whole.
        const char* text = f.text(NetParams);
        dlg.SetText(f.id, GbkToUtf8(std::string_view(text, std::strlen(text))));
    }
    dlg.SetCurSel(IDC_IP_MODE, NetParams.ipMode != 0 ? 1 : 0);
    for (const AddressField& f : kAddressFields) {
        const uint8_t* a = NetParams.*f.address;
        dlg.SetAddress(f.id, win::IpAddress{a[0], a[1], a[2], a[3]});
    }
    return true;
}

size_t BuildWriteNetData(uint8_t* data) {
    win::Window& dlg = *g_pConfigDlg;
    data[0] = CMD_WRITE_NET;
    data[1] = DATA_TAG;
    uint8_t* payload = data + WRITE_PAYLOAD_OFFSET;
    for (const TextField& f : kTextFields) {
        std::string bytes = GbkField(dlg.GetText(f.id), f.width);
        std::copy(bytes.begin(), bytes.end(), payload + f.offset);
        std::fill(payload + f.offset + bytes.size(), payload + f.offset + f.width, 0);
    }
    // No selection (-1) goes out as 0xFF.
    payload[OFF_IP_MODE] = static_cast<uint8_t>(dlg.GetCurSel(IDC_IP_MODE));
    for (const AddressField& f : kAddressFields) {
        win::IpAddress address = dlg.GetAddress(f.id);
        std::copy(address.begin(), address.end(), payload + f.offset);
    }
    return NET_WRITE_DATA_SIZE;
}

bool ValidateNetForm(win::Window& dlg) {
    for (const TextField& f : kTextFields) {
        std::optional<std::string> bytes = Utf8ToGbk(TrimBlanks(dlg.GetText(f.id)));
        std::string problem;
        if (!bytes) {
            problem = std::string(f.name) + "含有无法发送的字符";
        } else if (bytes->size() > f.width) {
            problem = std::string(f.name) + "超出长度(最多" + std::to_string(f.width) + "字节)";
        }
        if (!problem.empty()) {
            dlg.MessageBox(problem, "参数错误", win::Icon::Warning);
            return false;
        }
    }
    return true;
}
