/*
 * Field tables for the 178-byte network payload, in payload order. Each entry gives its control
 * id, its byte offset and its bilingual label. Each text entry also has an accessor to its array
 * in the record, and each address entry a member pointer.
 */
#include "params/net_fields.h"

#include "link/net_payload.h"
#include "window/resource.h"

namespace net_fields {

// Text offsets run back to back: 0 + 64 = 64 for the port, and 64 + 5 = 69 for the SSID.
constexpr TextField kTextFields[4] = {
    {IDC_TARGET_HOST,
     0,
     64,
     [](NetParamsRecord& r) { return r.targetHost; },
     {"目标IP(域名)", "target host"}},
    {IDC_TARGET_PORT, 64, 5, [](NetParamsRecord& r) { return r.targetPort; }, {"目标端口", "target port"}},
    {IDC_ROUTER_SSID,
     69,
     64,
     [](NetParamsRecord& r) { return r.routerSsid; },
     {"目标路由器SSID", "router SSID"}},
    {IDC_ROUTER_PASSWORD,
     NET_PASSWORD_OFFSET,
     NET_PASSWORD_WIDTH,
     [](NetParamsRecord& r) { return r.routerPassword; },
     {"目标路由器登陆密码", "router password"}},
};

constexpr ChoiceField kIpMode = {IDC_IP_MODE, {"IP获取方式", "IP mode"}};

// The addresses follow the IP mode byte at 165, four bytes each: 166, 170 and 174, ending at 178,
// the payload's size.
constexpr AddressField kAddressFields[3] = {
    {IDC_LOCAL_IP, 166, &NetParamsRecord::localIp, {"本地IP", "local IP"}},
    {IDC_SUBNET_MASK, 170, &NetParamsRecord::subnetMask, {"子网掩码", "subnet mask"}},
    {IDC_GATEWAY, 174, &NetParamsRecord::gateway, {"网关地址", "gateway"}},
};

}  // namespace net_fields
