#include "sim/terminal.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

struct CommandName {
    uint8_t code;
    std::string_view name;
};

constexpr CommandName kCommands[] = {
    {CMD_CONNECT, "connect"},   {CMD_READ_RUN, "read-run"},   {CMD_WRITE_RUN, "write-run"}, {CMD_0F, "0f"},
    {CMD_READ_NET, "read-net"}, {CMD_WRITE_NET, "write-net"}, {CMD_WORK_MODE, "work-mode"},
};

// Little-endian writer over a payload.
class PayloadWriter {
public:
    explicit PayloadWriter(std::span<uint8_t> out) : m_out(out) {}
    void U8(uint8_t v) { m_out[m_pos++] = v; }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v & 0xFF));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v & 0xFFFF));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // Zero-padded to its width; the texts here are shorter than their fields.
    void Text(std::string_view text, size_t width) {
        std::copy(text.begin(), text.end(), m_out.begin() + static_cast<std::ptrdiff_t>(m_pos));
        m_pos += width;
    }
    void Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        U8(a);
        U8(b);
        U8(c);
        U8(d);
    }

private:
    std::span<uint8_t> m_out;
    size_t m_pos = 0;
};

}  // namespace

RunPayload DefaultRunPayload() {
    RunPayload p{};
    PayloadWriter w(p);
    w.U16(60);   // login interval, s
    w.U16(30);   // heartbeat interval, s
    w.U16(300);  // upload interval, s
    w.U32(0x12345678);
    w.S16(400);  // temperature upper, lower, hysteresis, deviation in tenths
    w.S16(-100);
    w.S16(10);
    w.S16(0);
    w.S16(900);  // humidity, likewise
    w.S16(100);
    w.S16(20);
    w.S16(0);
    for (int alarm = 0; alarm < 4; ++alarm) {
        w.U8(1);
    }
    w.U16(10);  // record interval, min
    w.U8(2);    // record mode "连续存储"
    w.U8(1);    // stored data is uploaded
    return p;
}

NetPayload DefaultNetPayload() {
    NetPayload p{};
    PayloadWriter w(p);
    w.Text("iot.quorvane.example", 64);
    w.Text("8080", 5);
    w.Text("\xCA\xB5\xD1\xE9\xCA\xD2WiFi", 64);  // "实验室WiFi" in GBK, as the terminal holds it
    w.Text("quorvane123", 32);
    w.U8(1);  // dynamic addressing
    w.Ip(192, 168, 1, 50);
    w.Ip(255, 255, 255, 0);
    w.Ip(192, 168, 1, 1);
    return p;
}

std::optional<uint8_t> CommandByName(std::string_view name) {
    for (const auto& c : kCommands) {
        if (c.name == name) {
            return c.code;
        }
    }
    return std::nullopt;
}

std::string CommandLabel(uint8_t code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", code);
    for (const auto& c : kCommands) {
        if (c.code == code) {
            return std::string(c.name) + " (" + hex + ")";
        }
    }
    return hex;
}

bool IsKnownCommand(uint8_t code) {
    return std::any_of(std::begin(kCommands), std::end(kCommands),
                       [code](const CommandName& c) { return c.code == code; });
}

Terminal::Terminal(const TerminalSettings& settings)
    : m_ready(settings.ready),
      m_readyFrom(Clock::now() + settings.readyAfter),
      m_mode(settings.mode),
      m_restartPause(settings.restartPause),
      m_run(DefaultRunPayload()),
      m_net(DefaultNetPayload()) {}

std::vector<uint8_t> Terminal::Reply(uint8_t code, std::span<const uint8_t> payload) const {
    // Reserved in one go: besides the copy it saves, GCC 12 took the growth from a two-byte
    // list for a write past its end (-Warray-bounds).
    std::vector<uint8_t> data;
    data.reserve(2 + payload.size());
    data.push_back(code);
    data.push_back(DATA_TAG);
    data.insert(data.end(), payload.begin(), payload.end());
    return data;
}

Terminal::Answer Terminal::Store(std::span<const uint8_t> request, std::span<uint8_t> target, bool refuse) {
    const uint8_t code = request[0];
    const auto payload = request.subspan(2);
    if (refuse) {
        return {Reply(code, std::array<uint8_t, 1>{0}), "download refused (fault refuse)"};
    }
    // A cut-short download would leave the record half old, half new: refuse it whole.
    if (payload.size() < target.size()) {
        return {Reply(code, std::array<uint8_t, 1>{0}),
                "download refused: " + std::to_string(payload.size()) + " payload bytes, " +
                    std::to_string(target.size()) + " needed"};
    }
    std::copy_n(payload.begin(), target.size(), target.begin());
    return {Reply(code, std::array<uint8_t, 1>{1}), {}};
}

Terminal::Answer Terminal::Handle(std::span<const uint8_t> request, Clock::time_point now,
                                  bool refuseWrites) {
    switch (request[0]) {
        case CMD_CONNECT: {
            const bool ready = m_ready && now >= m_readyFrom;
            const std::array<uint8_t, 2> state{static_cast<uint8_t>(ready ? 1 : 0), m_mode};
            return {Reply(CMD_CONNECT, state), {}};
        }
        case CMD_READ_RUN:
            return {Reply(CMD_READ_RUN, m_run), {}};
        case CMD_WRITE_RUN:
            return Store(request, m_run, refuseWrites);
        case CMD_READ_NET:
            return {Reply(CMD_READ_NET, m_net), {}};
        case CMD_WRITE_NET:
            return Store(request, m_net, refuseWrites);
        case CMD_WORK_MODE:
            // It answers first, then restarts into working mode.
            m_mode = MODE_WORK;
            m_restartEnd = now + m_restartPause;
            return {Reply(CMD_WORK_MODE, {}), {}};
        default:  // CMD_0F, the one known command left: code and tag only
            return {Reply(CMD_0F, {}), {}};
    }
}

}  // namespace sim
