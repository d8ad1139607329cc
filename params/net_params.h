#pragma once
// The terminal's network parameters: the record, the CMD_READ_NET payload decoder, the
// CMD_WRITE_NET data builder and the check made when button 1046 "下载网络参数" is pressed.
//
// Threads: DecodeNetParams and BuildWriteNetData run on the link worker, the only thread that
// touches the terminal's NetParams; both reach the form given. ValidateNetForm runs on the window
// thread. Texts are GBK bytes on the wire and in NetParams, UTF-8 in the form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TerminalParams;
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

    // Every byte, those after a text's zero included.
    bool operator==(const NetParamsRecord&) const = default;
};

// Fills the terminal's NetParams from a CMD_READ_NET payload (DATA[2] on; size = the payload bytes
// that arrived), then the form dlg. Fails, touching nothing, when fewer than 178 bytes arrived.
bool DecodeNetParams(TerminalParams& terminal, win::Window& dlg, const uint8_t* payload, size_t size);

// Writes the 180-byte CMD_WRITE_NET data field from the form dlg as it is now; returns 180.
// Each text is trimmed and cut to its width between characters; a character that GBK cannot
// encode (typed after the download was queued) ends its text there.
size_t BuildWriteNetData(win::Window& dlg, uint8_t* data);

// The 178-byte payload (CMD_READ_NET reply from DATA[2], CMD_WRITE_NET request from DATA[2]) as a
// record and back, through the field tables; each is the other's inverse, byte for byte.
NetParamsRecord NetRecordFromPayload(const uint8_t* payload);
void NetRecordToPayload(const NetParamsRecord& record, uint8_t* payload);
// The 180-byte CMD_WRITE_NET data field for a given record; returns 180.
size_t BuildWriteNetDataFrom(const NetParamsRecord& record, uint8_t* data);

// What BuildWriteNetData would send for the form as it is now, as a record.
NetParamsRecord NetRecordFromForm(win::Window& dlg);
// Shows a record on the form as a read does.
void ShowNetRecord(win::Window& dlg, const NetParamsRecord& record);

// The stored bytes of a text field (IDC_TARGET_HOST, IDC_TARGET_PORT, IDC_ROUTER_SSID,
// IDC_ROUTER_PASSWORD): NetTextWidth(id) bytes, zero-padded on the wire but not necessarily
// zero-terminated within the width. nullptr and 0 for another id.
char* NetTextBytes(NetParamsRecord& record, int id);
const char* NetTextBytes(const NetParamsRecord& record, int id);
size_t NetTextWidth(int id);

// The check of button 1046 for one text, shared by the form and by profiles: the warning the form
// shows, or an empty text when the text, exactly as given, fits its field in GBK. The form passes
// its trimmed text; a profile's text goes out as written, so its every byte counts.
std::string NetTextProblem(int id, std::string_view utf8);

// The check of button 1046: true when every text fits its field in GBK; otherwise shows a
// warning box naming the first field at fault and returns false.
bool ValidateNetForm(win::Window& dlg);
