#pragma once
// The terminal's network parameters: the record, the CMD_READ_NET payload decoder, the
// CMD_WRITE_NET data builder and the check made when button 1046 "下载网络参数" is pressed.
//
// Threads: DecodeNetParams and BuildWriteNetData run on the link worker, the only thread that
// touches NetParams; both reach the form through g_pConfigDlg. ValidateNetForm runs on the
// window thread. Texts are GBK bytes on the wire and in NetParams, UTF-8 in the form.

#include <cstddef>
#include <cstdint>

namespace win {
class Window;
}

struct NetParamsRecord {
    char targetHost[64 + 1];      // edit 1002; each text ends in an extra zero byte
    char targetPort[5 + 1];       // edit 1001, decimal digits
    char routerSsid[64 + 1];      // edit 1004
    char routerPassword[32 + 1];  // edit 1006
    uint8_t ipMode;               // combo 1012: 0 static, any other value dynamic
    uint8_t localIp[4];           // IP address controls 1013..1015, first octet first
    uint8_t subnetMask[4];
    uint8_t gateway[4];
};

extern NetParamsRecord NetParams;

// Fills NetParams from a CMD_READ_NET payload (DATA[2] on; size = the payload bytes that
// arrived), then the form. Fails, touching nothing, when fewer than 178 bytes arrived.
bool DecodeNetParams(const uint8_t* payload, size_t size);

// Writes the 180-byte CMD_WRITE_NET data field from the form as it is now; returns 180.
// Each text is trimmed and cut to its width between characters; a character that GBK cannot
// encode (typed after the download was queued) ends its text there.
size_t BuildWriteNetData(uint8_t* data);

// The check of button 1046: true when every text fits its field in GBK; otherwise shows a
// warning box naming the first field at fault and returns false.
bool ValidateNetForm(win::Window& dlg);
