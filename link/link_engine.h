#pragma once
// The link engine: a Link is one serial line's record and worker. The worker reads what the port
// holds into the frame assembler and turns the highest-priority request bit into a request frame.
// Between steps it sleeps until bytes arrive, something wakes it (Wake) or a deadline is due (the
// assembler's silence rule, or the reply deadline a client without a window asked for): in `poll`
// on POSIX, in the port's own wait (CSerialPort::WaitReadable) on Windows.
//
// Any number of Links live in one process; nothing in the engine is shared between them.
//
// Threads: LinkState is the link's own; callers reach it only through the verbs below.
// - LinkRequest, CancelRequest, Requests, Awaited and EndWait are safe from any thread at any time:
//   the request bits and the pending code are atomic words. Only the worker sets a pending code
//   (when a request goes out); any thread may end a wait, and only the wait it names.
// - The receive side (the buffer and the assembler's counters) and the transmit buffer are written
//   by the worker alone. Without a running worker, the thread that owns the Link drives them
//   instead (LinkReset, the steps, the assembler calls), for start-up, tests and fuzz targets.
// - The observer hears everything on the worker thread (or on the thread driving the steps).

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "link/commands.h"
#include "link/frame.h"
#include "link/password_spotter.h"
#include "link/reply.h"
#include "link/reply_event.h"
#include "link/trace.h"
#include "link/trace_hooks.h"

class CSerialPort;

using LinkClock = std::chrono::steady_clock;

class LinkWaker;

// What a Link tells its client, on the worker thread. A client must not destroy the Link from here.
class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    // A request that awaits a reply is going out; the console arms its reply timer here.
    virtual void OnAwaiting(const CommandInfo& command) { (void)command; }
    // A request frame was written to the port whole: from here the terminal may act on it.
    virtual void OnSent(const CommandInfo& command) { (void)command; }
    // Every frame that passed its checks, with what the link judged it to be, before OnReply.
    virtual void OnFrame(const uint8_t* frame, size_t size, const FrameJudgement& judgement) {
        (void)frame;
        (void)size;
        (void)judgement;
    }
    // Every good reply frame of a known command, matched against what is awaited, and the end of a
    // reply deadline (outcome TimedOut). A result box shown from here holds the worker.
    virtual void OnReply(const ReplyEvent& event) = 0;
    // The line hung up, or a request could not be written: the device has gone.
    virtual void OnLineLost() {}
};

// Writes a download's DATA field and returns its size.
using PayloadProvider = std::function<size_t(uint8_t* data)>;

// A partial frame is given up once its last byte is older than this when a read finds nothing:
// about 150 byte times at 4800 baud, far above an adapter's latency, well inside the reply timeout.
inline constexpr unsigned LINK_STALL_MS = 300;
// One byte on the terminal's line: ten bits (start, eight data bits, stop) at 4800 baud.
inline constexpr auto LINK_BYTE_TIME = std::chrono::microseconds(10 * 1000000 / 4800);

class Link {
public:
    Link();
    ~Link();  // stops the worker
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // The observer must outlive every call the worker makes into it: set it before the worker
    // starts, or while it runs only to one that lives as long.
    void SetObserver(LinkObserver* observer) { m_observer.store(observer); }
    // The download of CMD_WRITE_RUN or CMD_WRITE_NET; a download without one is dropped.
    void SetPayloadProvider(uint8_t command, PayloadProvider provider);
    // For a client without a window: the link ends each wait for a reply after this long, with a
    // TimedOut event for its command. Without it the client keeps the time itself and ends the wait
    // with EndWait.
    void SetReplyDeadline(std::optional<std::chrono::milliseconds> deadline) { m_replyDeadline = deadline; }

    // Requests and the wait for a reply; each is safe from any thread.
    //
    // Sets one request bit and wakes the worker.
    void LinkRequest(uint32_t bit);
    // Takes back a request bit the worker has not taken yet; true when it was still waiting.
    bool CancelRequest(uint32_t bit);
    // The request bits still waiting to go out.
    uint32_t Requests() const { return m_state.requestFlags.load(); }
    // The pending code of the reply awaited; PEND_NONE when none is.
    uint32_t Awaited() const { return m_state.pendingCode.load(); }
    // Ends the wait for pendingCode if it is still the one awaited, so that a reply to it is
    // unexpected from then on and the next request may go out; a wait begun since is left alone.
    // True when it ended the wait.
    bool EndWait(uint32_t pendingCode);

    // The worker's steps, which a caller without a worker may run itself.
    //
    // Clears everything: request bits, the pending code, both buffers and the assembler.
    void LinkReset();
    // Returns the number of bytes it read; after a read that found nothing it runs GiveUpStalledFrame.
    uint32_t ReceiveStep(CSerialPort* port);
    void TransmitStep(CSerialPort* port);
    // Takes the highest request bit into the transmit buffer unless a reply is awaited; returns the
    // frame's length without checksum and end byte, 0 when nothing was built.
    uint8_t BuildRequest();
    // The request frame built last, as far as BuildRequest filled it.
    const uint8_t* RequestBytes() const { return m_state.txBuffer; }

    // The receive side without a port, for tests and fuzz targets; the worker uses the same calls.
    //
    // Bytes that arrived at now, in any number: stored and assembled as successive reads would be.
    void FeedAssembler(const uint8_t* bytes, size_t size, LinkClock::time_point now);
    void ResetAssembler();
    // A read found nothing at now. A partial frame whose last byte is more than LINK_STALL_MS
    // older is given up, and its bytes are searched again from the one after its start
    // (repeatedly, while what remains is itself a stalled partial frame). True when something was
    // given up.
    bool GiveUpStalledFrame(LinkClock::time_point now);
    // When GiveUpStalledFrame next has something to do, if ever without further bytes.
    std::optional<LinkClock::time_point> AssemblerDeadline() const;
    // Ends an expired reply deadline with its TimedOut event; when the next one is due, if any.
    std::optional<LinkClock::time_point> CheckReplyDeadline(LinkClock::time_point now);
    // What the assembler holds: the bytes of the candidate so far, how many its stage still misses,
    // and when bytes last came.
    struct AssemblerProgress {
        uint16_t held;
        uint16_t expected;
        LinkClock::time_point lastByteAt;
    };
    AssemblerProgress Assembler() const {
        return {m_state.rxCount, m_state.rxExpected, m_state.rxLastByteAt};
    }

    // The worker thread. Start runs Worker on a new thread against the port; Stop asks it to end
    // and joins it. Before stopping, the console must cancel its cross-thread calls so a worker
    // waiting on the window returns.
    void Worker(CSerialPort* port);
    void Start(CSerialPort* port);
    void Stop();
    // Asks the worker to end without waiting for it. From then until Stop returns no request frame
    // is written: a closing window answers control reads with blanks, and a download built from
    // them must not reach the terminal. Call it before cancelling the window's cross-thread calls.
    void RequestStop();
    bool StopRequested() const { return m_stop.load(); }
    // Whether a worker was started and not yet stopped; the starting thread asks.
    bool Running() const { return m_thread.joinable(); }
    // Tells the worker that it may have work: a request bit set, pendingCode cleared, the port
    // opened or closed, a stop asked for. Safe from any thread, with or without a worker running.
    void Wake();
    // How many times the worker has finished a wait, for tests and figures.
    uint64_t Waits() const { return m_waits.load(); }

    // The trace: installs the queue this link reports to (nullptr: off). Returns once the link no
    // longer touches the queue installed before. Records carry the name given (the port).
    void SetTraceSink(TraceQueue* sink) { m_trace.SetSink(sink); }
    TraceQueue* TraceSink() const { return m_trace.Sink(); }
    void SetTraceName(const std::string& name) { m_trace.SetName(name); }

private:
    struct LinkState {
        uint8_t rxBuffer[FRAME_MAX_SIZE];  // holds every L, so no reply can overrun it
        uint8_t* rxPos;
        uint16_t rxCount;
        uint16_t rxExpected;
        LinkClock::time_point rxLastByteAt;  // when the assembler last took in bytes
        uint8_t txBuffer[FRAME_MAX_SIZE];    // L is one byte, so every request fits
        std::atomic<uint32_t> requestFlags;
        std::atomic<uint32_t> pendingCode;
    };
    enum class FrameCheck { Good, BadChecksum, BadEnd, WrongAddress };

    const CommandInfo* TakeRequest();
    bool WorkIsReady(const CSerialPort& port) const;
    // Inside the receive step: the observer hears a good frame's reply, then the wait it answers ends.
    void DispatchReply(const FrameJudgement& judgement);
    void Emit(const ReplyEvent& event);
    LinkObserver* Observer() const { return m_observer.load(); }
    void LineLost();
    // The earlier of the assembler's and the reply deadline, after ending an expired reply deadline.
    std::optional<LinkClock::time_point> NextDeadline();
    // In the middle of a stage of a frame, the rest of it cannot have arrived before this: until
    // then the worker need not look at the line, and takes the bytes in one read instead of one
    // wake-up each. It looks again a byte time early, so the stage's last byte still wakes it.
    std::optional<LinkClock::time_point> LineQuietUntil() const;
    // Sleeps until there may be work or NextDeadline() is due; true when the line was lost meanwhile.
    bool WaitForWork(CSerialPort& port);

    // count bytes (1 to rxExpected) have just been stored at rxPos, arriving at now. A failed
    // header, checksum or end byte drops the candidate's bytes only up to the next 0x68 after its
    // start that may begin a frame; the assembler goes on from there over the bytes it holds. A
    // frame with a foreign address is dropped whole.
    void AssembleReceived(uint16_t count, LinkClock::time_point now);
    FrameCheck CheckFrame(const uint8_t* frame) const;
    bool MayStart(size_t at, size_t held, bool final) const;
    size_t DropFailedCandidate(TraceVerdict verdict, size_t held);
    size_t Discard(size_t count, size_t held);
    size_t FinishStage(size_t held);
    void RunStages(size_t held);

    LinkState m_state{};
    std::atomic<LinkObserver*> m_observer{nullptr};
    PayloadProvider m_writeRun;
    PayloadProvider m_writeNet;
    std::optional<std::chrono::milliseconds> m_replyDeadline;
    // Worker's: the pending code whose reply the deadline waits for, and when it ends.
    uint32_t m_deadlinePending = PEND_NONE;
    LinkClock::time_point m_deadlineAt{};

    // Held bytes that may be a router password: those the spotter flagged as they arrived, and
    // those at the password's place in a failed network-parameter candidate. The trace masks them
    // wherever the search carries them. They move with rxBuffer.
    bool m_secret[FRAME_MAX_SIZE] = {};
    PasswordSpotter m_spotter;
    LinkTrace m_trace;

    std::unique_ptr<LinkWaker> m_waker;
    // The running worker's thread, so that a wait ended from elsewhere wakes it.
    std::atomic<std::thread::id> m_workerThread{};
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_waits{0};
    std::thread m_thread;
    CSerialPort* m_port = nullptr;
};
