#pragma once
// The link engine: one global record and a worker thread that, every 10 ms, reads what the port
// holds into the frame assembler and turns the highest-priority request bit into a request frame.
//
// Threads: the window thread sets request bits (atomic OR) and, in the reply timeout, reads and
// clears pendingCode. Everything else in LinkState belongs to the worker once it runs.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "link/frame.h"

class CSerialPort;
namespace win {
class Window;
}

struct LinkState {
    uint8_t rxBuffer[FRAME_MAX_SIZE];  // holds every L, so no reply can overrun it
    uint8_t* rxPos;
    uint16_t rxCount;
    uint16_t rxExpected;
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
};
extern LinkPeers g_linkPeers;

inline constexpr int TIMER_REPLY = 2;
inline constexpr unsigned REPLY_TIMEOUT_MS = 10000;
inline constexpr unsigned LINK_CYCLE_MS = 10;

// op 0 LinkReset, 2 ReceiveStep, 3 TransmitStep; any other op, or no port, does nothing.
void LinkStep(int op, CSerialPort* port);
void LinkReset();
void ReceiveStep(CSerialPort* port);
void TransmitStep(CSerialPort* port);
uint8_t BuildRequest();
void ResetAssembler();
// The assembler half of ReceiveStep: count bytes (1 to rxExpected) have just been stored at
// rxPos. Lets a caller that already holds the bytes drive the assembler without a port.
void AssembleReceived(uint16_t count);

// Sets one request bit; safe from any thread.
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
