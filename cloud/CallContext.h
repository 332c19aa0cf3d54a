#pragma once
// What the code serving a call may ask about it, on the worker thread that runs it: the peer's
// address, whether the client has gone (closed its connection, so its SQL should stop), memory for
// the reply from the budget for replies in flight, memory for decoding its request from the
// budget of requests, and its turns at the cores.
#include "CpuTurns.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::cloud {

class CallContext;

// Bytes that the replies of one server may hold at once; shared by its calls. A call holds up to
// freeHold without the large part, and the calls without it together at most what the large part
// leaves (limit - largeHold). Beyond either, a call's result grows in the large part (largeHold
// for all the large results being produced together), step by step: while it has room, each
// step is taken at once, so a large result never waits for another shop's result that is still
// being produced (one key's large results are produced one at a time); when it is short, the
// room that frees goes by key in turn (to the waiting call whose key took a step least recently).
// When every call holding some of the large part waits for more, none would ever finish: the call
// of the key holding most of it gives way (refused, its room freed), never a key holding less. A
// written result leaves the large part and waits for its client. A call that finds no room waits
// for it until its wait ends (CallContext::setWaitUntil), else it is refused.
// The replies of one key (a shop) that are written and wait for their clients to take them hold
// at most keyHold together: beyond it the key's further calls wait for those clients (or for their
// replies to be dropped at the send deadline), so that clients that read nothing keep only their
// own shop waiting.
class ReplyBudget {
public:
    // freeHold 0: a 32nd of the limit; largeHold 0: half of it; keyHold 0: no bound per key.
    explicit ReplyBudget(size_t limit, size_t freeHold = 0, size_t largeHold = 0, size_t keyHold = 0);
    size_t used() const;
    size_t limit() const { return m_limit; }
    size_t freeHold() const { return m_freeHold; }
    size_t largeHold() const { return m_largeHold; }
    size_t keyHold() const { return m_keyHold; }
    // Bytes of the key's written replies that their clients have not taken yet.
    size_t waitingOf(const std::string &key) const;
    // Calls waiting for room in the large part now.
    size_t turnWaiters() const;
    // Bytes of the large part held by results being produced.
    size_t largeUsed() const;

private:
    friend class CallContext;
    bool take(CallContext &call, size_t n);
    void give(CallContext &call, size_t n);
    // With m_lock held: the call's bytes leave the large part.
    void leaveLarge(CallContext &call);
    // With m_lock held, when every call holding some of the large part waits: the call of the key
    // holding most of it is told to give way.
    void giveWayIfStuck();
    // The call's reply is written: what it holds waits for its client (charged to its key).
    void written(CallContext &call);

    const size_t m_limit;
    const size_t m_freeHold;
    const size_t m_largeHold;
    const size_t m_keyHold;
    mutable std::mutex m_lock;
    std::condition_variable m_room;
    size_t m_used = 0;
    size_t m_freeUsed = 0;                           // held by calls running without the large part
    size_t m_largeUsed = 0;                          // held in the large part by results being produced
    std::vector<CallContext *> m_largeCalls;         // the calls holding some of it
    std::deque<CallContext *> m_turnQueue;           // calls waiting for room in it, by arrival
    std::unordered_map<std::string, uint64_t> m_lastTurn;   // by key: when it last took a step there
    uint64_t m_turns = 0;
    std::unordered_map<std::string, size_t> m_waiting;   // written replies not yet taken, by key
};

// Bytes of the requests a process holds: their bytes as they arrive, and what decoding a request
// takes while its call runs (the parameters, an SQL text in its several forms, a reply made of
// them). Shared by every server of the process. A request of at most kSmallRequest bytes may use
// all of it; larger ones leave a reserve (an eighth), so that one party's large requests never
// keep small calls out, and the bodies of requests being received or waiting hold at most half of
// the rest, so that the decoding of a call that runs always finds room in time.
// Each request counts against its key (its shop, else "peer:<address>"): a large body is let in
// whole or not at all (admit()), when what the key's bodies hold and are still to bring stays
// within keyShare(); and a key's large decodings wait while it decodes others beyond keyShare().
// A key holding nothing else may always take what one request needs, and keys holding some leave
// an eighth of what large requests may hold to the keys holding none. The decodings of all callers
// without a session take together at most one key's share. So one shop's large requests
// leave room for the requests of the others, and those of its own that are let in are received.
class MemoryBudget {
public:
    static constexpr size_t kSmallRequest = 64 * 1024;

    explicit MemoryBudget(size_t limit);
    enum class Admission {
        Admitted,    // the body's rest is promised to it
        OverShare,   // the key's other bodies, held and promised, leave no room in its share
        NoRoom,      // the bodies of all keys leave none
    };
    // Lets a large body of the key in: its rest bytes still to come are promised to it when the
    // key's other bodies, held and promised, leave room in its share (held: what the request took
    // already), and the bodies of all keys, held and promised, leave room for it.
    Admission admit(const std::string &key, size_t rest, size_t held);
    // Drops what is left of a promise (the body will not come).
    void unpromise(const std::string &key, size_t n);
    // Takes n more bytes of a request's body for the key at once: those within what is left of its
    // body's promise (promised) always, others when there is room for a request of its size; never
    // waits.
    bool tryTake(const std::string &key, size_t n, bool large, size_t promised);
    // Takes n bytes of a request's body even beyond the limit (what is already there).
    void force(const std::string &key, size_t n);
    void give(const std::string &key, size_t n);
    // The n bytes a request holds count against another key (its head named its shop).
    void move(const std::string &from, const std::string &to, size_t n);
    size_t used() const;
    size_t usedBy(const std::string &key) const;   // bodies and decoding
    size_t holding(const std::string &key) const;  // bodies, promised and decoding
    size_t holdingWithPrefix(const std::string &prefix) const;   // the same, of all keys that start so
    // Counts every release of memory: a waiter for room looks again when it moved on.
    uint64_t releases() const { return m_releases.load(std::memory_order_relaxed); }
    size_t limit() const { return m_limit; }
    size_t largeLimit() const { return m_limit - m_limit / 8; }   // what large requests may hold
    size_t keyShare() const { return largeLimit() / 4; }
    // Of what large requests may hold, what keys holding request memory already leave to those
    // holding none (their first large request, and its decoding).
    size_t freshReserve() const { return largeLimit() / 8; }
    // The largest body whose request, decoded at factor times its size, can ever be served.
    size_t largestBody(int factor) const { return largeLimit() / 2 / size_t(std::max(1, factor)); }

private:
    friend class CallContext;
    struct Held {
        size_t bodies = 0;
        size_t promised = 0;   // of the large bodies let in, the bytes still to come
        size_t decoding = 0;
    };
    // Takes n bytes of a large request's decoding, waiting for room until the call's wait ends or
    // its client goes; false then.
    bool take(CallContext &call, size_t n);
    // A small request's decoding: at once, even beyond the limit.
    void forceDecoding(const std::string &key, size_t n);
    void giveDecoding(const std::string &key, size_t n);
    void forgetIfEmpty(std::unordered_map<std::string, Held>::iterator it);
    // With m_lock held: whether a large decoding of n bytes for the key fits now, to be added to the
    // own bytes its call decodes already (one request's decoding, held in steps).
    bool decodingFits(const std::string &key, size_t n, size_t own) const;
    size_t holdingLocked(const std::string &key) const;
    // With m_lock held: up to n bytes of the key's part given back (what the key held of it at
    // most); how many were.
    size_t takeBack(const std::string &key, size_t n, size_t Held::*part);

    const size_t m_limit;
    mutable std::mutex m_lock;
    std::condition_variable m_room;
    size_t m_used = 0;
    size_t m_bodies = 0;
    size_t m_promised = 0;   // of all keys
    std::atomic<uint64_t> m_releases{0};
    std::unordered_map<std::string, Held> m_held;   // by key
    // Large decodings waiting for room: the key holding least goes first, then by arrival.
    struct DecodeWaiter {
        const std::string *key;
        size_t n;
        size_t own;
        uint64_t seq;
    };
    std::vector<DecodeWaiter> m_decodeWaiters;
    uint64_t m_decodeSeq = 0;
    size_t m_openDecoding = 0;   // of the decodings, those of callers without a session
    // A caller without a session's key ("peer:" and its address).
    static bool openKey(const std::string &key) { return key.rfind("peer:", 0) == 0; }
};

class CallContext {
public:
    using Clock = std::chrono::steady_clock;

    CallContext(std::string peer, std::shared_ptr<ReplyBudget> budget, std::shared_ptr<MemoryBudget> memory = nullptr)
        : m_peer(std::move(peer)), m_budget(std::move(budget)), m_memory(std::move(memory)), m_sqlTag(nextSqlTag()) {}
    ~CallContext();
    CallContext(const CallContext &) = delete;
    CallContext &operator=(const CallContext &) = delete;

    // The call this thread serves, or null outside a call.
    static CallContext *current();

    const std::string &peer() const { return m_peer; }
    bool gone() const { return m_gone.load(std::memory_order_relaxed); }
    const std::atomic<bool> *goneFlag() const { return &m_gone; }
    void setGone() { m_gone = true; }
    // Stops the call for other calls' sake: its SQL stops as if its client had gone, and what it
    // answers gives this reason (a text that lives as long as the program).
    void stopFor(const char *reason)
    {
        m_stopReason = reason;
        m_gone = true;
    }
    const char *stopReason() const { return m_stopReason.load(std::memory_order_relaxed); }

    // The queue key of the call (its shop, else its peer): what its written replies and its request
    // memory count against, and whose calls in the server it counts among (CpuTurns). Set before
    // the call runs.
    void setKey(std::string key);
    const std::string &key() const { return m_key; }

    // How long reserve() may wait for room in the budget; none by default.
    void setWaitUntil(Clock::time_point until) { m_waitUntil = until; }
    // That wait is over (a wait for a turn at the cores outside SQLite's progress handler stops then).
    bool waitOver() const { return m_waitUntil != Clock::time_point{} && Clock::now() >= m_waitUntil; }

    // n more bytes for this call's reply, waiting for room as set; false when the budget has none
    // for it (or the client has gone). What a call took is given back once its reply has been
    // delivered or dropped, or earlier by release() when the call drops what it held.
    bool reserve(size_t n);
    void release(size_t n);
    size_t reserved() const { return m_reserved; }
    // The call's reply is written: what it holds leaves the large part and waits for its client.
    void endWriting();

    // Called now and then while the call's SQL runs (SQLite's progress handler, and a step that
    // allocates a large value): the call runs only while it holds a turn at the cores (CpuTurns),
    // and gives it up after a slice to a call that goes before it. False when it stopped waiting for a turn because stop() said so.
    bool runTick(const std::function<bool()> &stop);
    // The call waits for something else now (a lock, room for its reply) or its work is done: its
    // turn at the cores goes to the next call.
    void idleCpu();

    // The large SQLite blocks the call's thread took for it and still holds (Sqlite.cpp counts
    // them, tagged with sqlTag(), a number no other call has).
    uint32_t sqlTag() const { return m_sqlTag; }
    int64_t sqlHeld() const { return m_sqlHeld; }
    void addSqlHeld(int64_t n) { m_sqlHeld += n; }
    // A heavy turn the call holds (Sqlite.cpp: given back as the holder goes, with the call at the
    // latest).
    bool hasSqlTurn() const { return m_sqlTurn != nullptr; }
    void setSqlTurn(std::shared_ptr<void> turn) { m_sqlTurn = std::move(turn); }

    // n bytes of request memory for decoding the call's request (large: of a large request, which
    // waits for room as reserve() does; a small one takes them at once); false when there is no
    // room in time. Held until the call ends, or given back earlier by releaseMemory().
    bool holdMemory(size_t n, bool large);
    void releaseMemory(size_t n);
    size_t memoryHeld() const { return m_memoryHeld; }

    // Makes this the current call of the thread for the life of the scope.
    class Scope {
    public:
        explicit Scope(CallContext *c);
        ~Scope();

    private:
        CallContext *m_previous;
    };

private:
    friend class ReplyBudget;
    friend class MemoryBudget;
    std::string m_peer;
    std::string m_key;
    std::shared_ptr<ReplyBudget> m_budget;
    std::shared_ptr<MemoryBudget> m_memory;
    size_t m_memoryHeld = 0;
    std::atomic<bool> m_gone{false};
    std::atomic<const char *> m_stopReason{nullptr};
    size_t m_reserved = 0;
    size_t m_freeHeld = 0;       // of m_reserved, held running without the large part
    size_t m_largeHeld = 0;      // of m_reserved, held in the large part while the result is produced
    size_t m_asking = 0;         // what it waits for in the large part
    bool m_giveWay = false;      // the large part is stuck and this call's key holds most of it
    size_t m_waitingHeld = 0;    // of m_reserved, written and waiting for the client
    bool m_written = false;
    CpuTurns::Holder m_cpu;
    Clock::time_point m_waitUntil{};
    static uint32_t nextSqlTag();
    uint32_t m_sqlTag;
    int64_t m_sqlHeld = 0;
    std::shared_ptr<void> m_sqlTurn;
};

} // namespace tavrin::cloud
