#pragma once
// The link engine: one global record and a worker thread that reads what the port holds into the
// frame assembler and turns the highest-priority request bit into a request frame. Between steps
// the worker sleeps until bytes arrive, something wakes it (LinkWorkerWake) or the assembler's
// deadline is due: in `poll` on POSIX, in the port's own wait (CSerialPort::WaitReadable) on Windows.
//
// Threads: the window thread sets request bits (atomic OR) and, in the reply timeout, reads and
// clears pendingCode, then wakes the worker. Everything else in LinkState belongs to the worker
// once it runs.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "link/frame.h"
#include "link/reply_event.h"

class CSerialPort;
namespace win {
class Window;
}

using LinkClock = std::chrono::steady_clock;

struct LinkState {
    uint8_t rxBuffer[FRAME_MAX_SIZE];  // holds every L, so no reply can overrun it
    uint8_t* rxPos;
    uint16_t rxCount;
    uint16_t rxExpected;
    LinkClock::time_point rxLastByteAt;  // when the assembler last took in bytes
    uint8_t txBuffer[258];
    std::atomic<uint32_t> requestFlags;
    std::atomic<uint32_t> pendingCode;
};

extern LinkState g_linkState;

// The main window, as the worker reaches it. Set before the worker starts.
extern win::Window* g_pConfigDlg;

// What the engine calls outside the link. Set before the worker starts.
struct LinkPeers {
    void (*dispatch)(LinkState& state) = nullptr;     // every good frame; reply handling in the product
    size_t (*writeRunData)(uint8_t* data) = nullptr;  // CMD_WRITE_RUN DATA, returns its size
    size_t (*writeNetData)(uint8_t* data) = nullptr;  // CMD_WRITE_NET DATA, returns its size
    // Reply decoders: payload is DATA[2] on, size the bytes of it that arrived.
    bool (*decodeRunParams)(const uint8_t* payload, size_t size) = nullptr;
    bool (*decodeNetParams)(const uint8_t* payload, size_t size) = nullptr;
    std::atomic<bool>* runParamsRead = nullptr;  // the main window's m_bRunParamsRead
    // Verification's side channel: offered every good reply first (data = DATA, length = L).
    // Returning true takes the reply: the decoders and the result boxes never see it.
    bool (*captureReply)(const uint8_t* data, size_t length) = nullptr;
    // A client without a window: when set, it hears every good reply as an event, matched by the
    // link against the pending code, and the console's reply handling above stays out.
    std::function<void(const ReplyEvent& event)> onReply;
    // Told when the line hangs up or a request cannot be written: the device has gone.
    std::function<void()> onLineLost;
};
extern LinkPeers g_linkPeers;

inline constexpr int TIMER_REPLY = 2;
inline constexpr unsigned REPLY_TIMEOUT_MS = 10000;
// A partial frame is given up once its last byte is older than this when a read finds nothing:
// about 150 byte times at 4800 baud, far above an adapter's latency, well inside the reply timeout.
inline constexpr unsigned LINK_STALL_MS = 300;

// op 0 LinkReset, 2 ReceiveStep, 3 TransmitStep; any other op, or no port, does nothing.
void LinkStep(int op, CSerialPort* port);
void LinkReset();
// Returns the number of bytes it read; after a read that found nothing it runs GiveUpStalledFrame.
uint32_t ReceiveStep(CSerialPort* port);
void TransmitStep(CSerialPort* port);
uint8_t BuildRequest();
void ResetAssembler();

// The receive side without a port, for tests and fuzz targets; the worker uses the same calls.
//
// AssembleReceived: count bytes (1 to rxExpected) have just been stored at rxPos, arriving at now.
// A failed header, checksum or end byte drops the candidate's bytes only up to the next 0x68
// after its start that may begin a frame; the assembler goes on from there over the bytes it holds. A frame
// with a foreign address is dropped whole.
void AssembleReceived(uint16_t count, LinkClock::time_point now);
// Bytes that arrived at now, in any number: stored and assembled as successive reads would be.
void FeedAssembler(const uint8_t* bytes, size_t size, LinkClock::time_point now);
// A read found nothing at now. A partial frame whose last byte is more than LINK_STALL_MS older
// is given up, and its bytes are searched again from the one after its start (repeatedly, while
// what remains is itself a stalled partial frame). True when something was given up.
bool GiveUpStalledFrame(LinkClock::time_point now);
// When GiveUpStalledFrame next has something to do, if ever without further bytes.
std::optional<LinkClock::time_point> AssemblerDeadline();

// Sets one request bit and wakes the worker; safe from any thread.
void LinkRequest(uint32_t bit);

// The worker thread. LinkWorkerStart runs LinkWorker on a new thread against the port;
// LinkWorkerStop asks it to end and joins it. Before stopping, the window must cancel its
// cross-thread calls so a worker waiting on the window returns.
void LinkWorker(CSerialPort* port);
void LinkWorkerStart(CSerialPort* port);
void LinkWorkerStop();
// Asks the worker to end without waiting for it. From then until LinkWorkerStop returns no request
// frame is written: a closing window answers control reads with blanks, and a download built from
// them must not reach the terminal. Call it before cancelling the window's cross-thread calls.
void LinkWorkerRequestStop();
bool LinkWorkerStopRequested();
// Tells the worker that it may have work: a request bit set, pendingCode cleared, the port opened
// or closed, a stop asked for. Safe from any thread, with or without a worker running.
void LinkWorkerWake();
// How many times the worker has finished a wait, for tests and figures.
uint64_t LinkWorkerWaits();
