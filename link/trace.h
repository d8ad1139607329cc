#pragma once
// The frame trace: the link reports every frame it sends (tx) and every frame, partial frame or
// run of noise it receives (rx), each with a verdict, so a technician can see what is on the wire.
//
// Each Link makes its records on its own worker, only while a sink is installed; with none, it pays
// one atomic load per frame. Several links may share one sink: each record names its link's port. The worker
// never waits for a consumer: it hands each record to a TraceQueue, a bounded ring that drops (and counts)
// the oldest record when it is full, and consumers take records out on their own thread and format them
// there.
//
// What a record holds:
// - Each received byte appears in exactly one record, in the order of the line. A candidate frame
//   that fails its checks is reported with its bytes up to the next 0x68 after its start that may
//   begin a frame (one whose offset 7, if already received, is 0x68 too); the bytes from there on
//   are searched again and appear in the records that follow.
// - Consecutive bytes dropped before a frame start form one noise record, closed when a frame
//   start is accepted, when a frame is sent, after LINK_STALL_MS of quiet, or when it reaches
//   TRACE_MAX_BYTES.
// - The router password never leaves the link in the clear: in any record whose header has
//   DATA[0] 0x10 or 0x11 (L = 180, or shorter), DATA[135..166] (frame offsets 145..176) are masked,
//   whatever the verdict, complete or partial, and so are those bytes wherever they end up after
//   such a candidate failed and was searched again. A damaged frame may escape that rule, so in
//   every record but a sound frame of a known command two more rules hold: the bytes at the
//   password's place after anything that fits a network-parameter head with one damage
//   (PasswordSpotter), and every run of four or more bytes of a password this process sent or
//   received in a sound frame, are masked too. A masked byte is stored as 0 and shown as **. Each
//   link masks by what it has seen itself, so one terminal's password never shows in another's.
//
// Threads: Link::SetTraceSink from any thread; records are pushed by the workers; Pop, WaitPop and
// the formatter on the consumer's thread.

#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/net_payload.h"

enum class TraceDirection : uint8_t { Tx, Rx };

enum class TraceVerdict : uint8_t {
    Good,  // a frame that passed every check (tx: every frame sent)
    BadChecksum,
    BadEnd,
    WrongAddress,    // a well-formed frame for another address, dropped whole
    WrongTag,        // a good frame whose DATA[1] is not 0xEB: not acted on
    UnknownCommand,  // a good frame whose code is not a command: not acted on
    BadSecondStart,  // a header whose offset 7 is not 0x68
    Incomplete,      // a partial frame given up after LINK_STALL_MS of silence
    Noise,           // bytes dropped while hunting for a frame start
};

// A whole frame fits one record; a longer run of noise takes several.
inline constexpr size_t TRACE_MAX_BYTES = FRAME_MAX_SIZE;

// Offsets of the router password in a frame of the network-parameter commands.
inline constexpr size_t TRACE_SECRET_BEGIN = FRAME_PASSWORD_BEGIN;
inline constexpr size_t TRACE_SECRET_END = FRAME_PASSWORD_END;

struct TraceRecord {
    std::chrono::system_clock::time_point time;  // when the record was made
    TraceDirection direction = TraceDirection::Rx;
    TraceVerdict verdict = TraceVerdict::Noise;
    uint16_t size = 0;
    uint8_t bytes[TRACE_MAX_BYTES] = {};  // a masked byte holds 0
    std::bitset<TRACE_MAX_BYTES> masked;
    std::string port;  // the link's name for its line; empty when it has none
};

// The bounded hand-over between the worker and one consumer.
class TraceQueue {
public:
    explicit TraceQueue(size_t capacity = 1024);
    TraceQueue(const TraceQueue&) = delete;
    TraceQueue& operator=(const TraceQueue&) = delete;

    // Worker side: never waits for the consumer. A full ring drops its oldest record.
    void Push(const TraceRecord& record);

    // Consumer side: the oldest record, if any.
    bool Pop(TraceRecord& record);
    // As Pop, waiting up to timeout for a record to arrive.
    bool WaitPop(TraceRecord& record, std::chrono::milliseconds timeout);
    // Records dropped because the ring was full, since the queue was made.
    uint64_t Dropped() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<TraceRecord> m_ring;
    size_t m_first = 0;  // oldest record
    size_t m_count = 0;
    uint64_t m_dropped = 0;
};

// The verdict as the trace shows it: "good", "bad-checksum", "bad-end", "wrong-address",
// "wrong-tag", "unknown-command", "bad-second-start", "incomplete", "noise".
const char* TraceVerdictToken(TraceVerdict verdict);
// The command a record carries: the command table's name for DATA[0] of a record that reaches it and
// starts with a header; "-" otherwise.
const char* TraceCommandName(const TraceRecord& record);
// One line, without a line break, the same in the console's trace window and in the batch tool:
//   2026-12-14T09:41:07.125 rx 16 connect good 68 88 88 88 88 88 88 68 20 04 0D EB 01 01 FA 16
// Local time with milliseconds, the direction, the number of bytes, the command, the verdict, then
// the bytes in hexadecimal, masked ones as **.
std::string FormatTraceLine(const TraceRecord& record);
