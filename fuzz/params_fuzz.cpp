// DecodeRunParams and DecodeNetParams with arbitrary payloads and sizes. A payload too short is
// refused and changes nothing. Any other is shown in the form, sent back unedited, and decoded
// again: the second record must equal the first after the form's own normalisations. A form the
// download check refuses is an expected refusal, not a finding.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/device_params.h"
#include "fuzz/fuzz_check.h"
#include "link/frame.h"
#include "link/link_engine.h"
#include "params/form_text.h"
#include "params/net_params.h"
#include "params/run_params.h"
#include "params/terminal_params.h"
#include "params/text_codec.h"
#include "tests/support/headless_window.h"
#include "window/resource.h"

namespace {

// What the form makes of a record it shows and reads back.
RunParamsRecord NormalisedRun(RunParamsRecord r) {
    for (uint8_t* flag :
         {&r.tempUpperAlarm, &r.tempLowerAlarm, &r.humUpperAlarm, &r.humLowerAlarm, &r.uploadStored}) {
        *flag = *flag != 0 ? 1 : 0;
    }
    if (r.recordMode > 3) {
        r.recordMode = 0xFF;
    }
    for (int16_t* hysteresis : {&r.tempHysteresis, &r.humHysteresis}) {
        if (*hysteresis < 0) {
            *hysteresis = 0;
        }
    }
    return r;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The length of the GBK character at the start of text (ASCII, the euro sign 0x80 of code page
// 936, or a lead and a trail byte) that reads back as the same bytes; 0 when there is none.
size_t GbkCharacterLength(std::string_view text) {
    for (size_t length : {1, 2}) {
        if (length > text.size() || (length == 1 && static_cast<unsigned char>(text[0]) > 0x80)) {
            continue;
        }
        const std::string_view bytes = text.substr(0, length);
        const std::string utf8 = GbkToUtf8(bytes);
        if (utf8.find("\xEF\xBF\xBD") == std::string::npos && Utf8ToGbk(utf8) == bytes) {
            return length;
        }
    }
    return 0;
}

// A GBK text as the form sends it back: up to its first zero byte, trimmed, and cut before the
// first byte sequence that is not a GBK character.
std::string NormalisedText(const char* text) {
    std::string s(text);
    while (!s.empty() && IsBlank(s.back())) {
        s.pop_back();
    }
    size_t first = 0;
    while (first < s.size() && IsBlank(s[first])) {
        ++first;
    }
    s.erase(0, first);
    size_t i = 0;
    while (i < s.size()) {
        const size_t length = GbkCharacterLength(std::string_view(s).substr(i));
        if (length == 0) {
            break;
        }
        i += length;
    }
    return s.substr(0, i);
}

void FuzzRun(const std::vector<uint8_t>& payload, win::HeadlessWindow& form, Link& link,
             TerminalParams& terminal) {
    RunParamsRecord before = terminal.RunParams;
    if (!DecodeRunParams(terminal, form, payload.data(), payload.size())) {
        FUZZ_CHECK(payload.size() < RUN_PAYLOAD_SIZE);
        FUZZ_CHECK(terminal.RunParams == before);
        return;
    }
    FUZZ_CHECK(payload.size() >= RUN_PAYLOAD_SIZE);
    const RunParamsRecord first = terminal.RunParams;
    OnConfigureRunParams(form, link, terminal, true);
    if (!form.Boxes().empty()) {
        return;
    }
    FUZZ_CHECK(link.Requests() == REQ_WRITE_RUN);
    std::array<uint8_t, RUN_WRITE_DATA_SIZE> data{};
    FUZZ_CHECK(BuildWriteRunData(terminal, data.data()) == RUN_WRITE_DATA_SIZE);
    FUZZ_CHECK(data[0] == CMD_WRITE_RUN && data[1] == DATA_TAG);
    FUZZ_CHECK(DecodeRunParams(terminal, form, data.data() + 2, RUN_PAYLOAD_SIZE));
    FUZZ_CHECK(terminal.RunParams == NormalisedRun(first));
}

void FuzzNet(const std::vector<uint8_t>& payload, win::HeadlessWindow& form, TerminalParams& terminal) {
    const NetParamsRecord before = terminal.NetParams;
    if (!DecodeNetParams(terminal, form, payload.data(), payload.size())) {
        FUZZ_CHECK(payload.size() < NET_PAYLOAD_SIZE);
        FUZZ_CHECK(terminal.NetParams == before);
        return;
    }
    FUZZ_CHECK(payload.size() >= NET_PAYLOAD_SIZE);
    const NetParamsRecord first = terminal.NetParams;
    if (!ValidateNetForm(form)) {
        return;
    }
    std::array<uint8_t, NET_WRITE_DATA_SIZE> data{};
    FUZZ_CHECK(BuildWriteNetData(form, data.data()) == NET_WRITE_DATA_SIZE);
    FUZZ_CHECK(data[0] == CMD_WRITE_NET && data[1] == DATA_TAG);
    FUZZ_CHECK(DecodeNetParams(terminal, form, data.data() + 2, NET_PAYLOAD_SIZE));
    const NetParamsRecord& second = terminal.NetParams;
    FUZZ_CHECK(NormalisedText(first.targetHost) == second.targetHost);
    FUZZ_CHECK(NormalisedText(first.targetPort) == second.targetPort);
    FUZZ_CHECK(NormalisedText(first.routerSsid) == second.routerSsid);
    FUZZ_CHECK(NormalisedText(first.routerPassword) == second.routerPassword);
    FUZZ_CHECK(second.ipMode == (first.ipMode != 0 ? 1 : 0));
    FUZZ_CHECK(std::memcmp(second.localIp, first.localIp, 4) == 0);
    FUZZ_CHECK(std::memcmp(second.subnetMask, first.subnetMask, 4) == 0);
    FUZZ_CHECK(std::memcmp(second.gateway, first.gateway, 4) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool net = input.ConsumeBool();
    const std::vector<uint8_t> payload = input.ConsumeRemainingBytes<uint8_t>();

    // The main window's initial state, as its initialisation leaves it.
    win::HeadlessWindow form;
    form.SetComboCount(IDC_RECORD_MODE, 4);
    form.SetComboCount(IDC_IP_MODE, 2);
    Link link;
    TerminalParams terminal;
    ResetDeviceParams(terminal);
    if (net) {
        FuzzNet(payload, form, terminal);
    } else {
        FuzzRun(payload, form, link, terminal);
    }
    return 0;
}
