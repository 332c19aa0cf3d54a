#pragma once
// The cores of the process, divided by shop. A call whose SQL runs a while (SQLite's progress
// handler ticks, or a step allocates a large value) executes only while it holds one of the turns
// (one a core, less a quarter of the cores that stay for the work outside SQL); the others wait.
// A holder gives its turn up at a tick after a slice when a waiting call goes before it: calls in
// their first slice before the rest, then the calls of the key (a shop, else the peer) with fewest
// calls in the server (waiting for a worker, running, or holding or waiting for a turn), then of the
// key that used the cores least lately, then by arrival. A waiting call in its first slice does
// not wait for the holders' slices to end: a holder past its own first slice gives way to it at
// its next tick. So however many calls of busy shops
// run at once, a shop that asks for less runs at once, and the shops holding most share what the
// others leave.
// What a call is charged is the CPU time its thread used while it held its turn, read from the
// thread's CPU clock at the end of each slice, so that a call descheduled by the system is not
// charged for waiting, and one whose few steps each take long is charged for all of them.
// With turns free and nobody waiting, a call takes and gives back its turn with atomics alone: no
// lock the calls share, no wake-up. The lock is taken when someone waits, at the end of a slice,
// and when a call that held its turn a while is charged.
// A call that waits for something else (a lock, room for its reply) gives its turn up first, so
// a turn is never held by a call that does not run.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tavrin::cloud {

class CpuTurns {
public:
    using Clock = std::chrono::steady_clock;

    // What one call keeps of its turns (owned by the call, used on its thread).
    struct Holder {
        std::string key;
        bool holding = false;
        Clock::time_point since{};     // when it got its turn, or the slice began
        double ownMs = 0;              // of the call, the CPU time it used while holding turns
        // Of the call, the time it held turns: its first slice is the first slice of that (a call
        // that the system runs little on a busy machine is not in its first slice for longer).
        double heldMs = 0;
        // Set when it takes a turn: the thread's CPU clock (ns) at the last charge (-1: not read
        // yet, the wall time stands for it), the slot it holds, the thread it runs on.
        int64_t cpuAt = -1;
        int slot = -1;
        uint64_t tag = 0;              // of the key, never 0
        std::thread::id thread{};
    };

    // uncharged: a holding shorter than this (wall time) given back with nobody waiting is not
    // charged: its cost is below what the charge would measure, and it takes no lock.
    explicit CpuTurns(int turns, std::chrono::milliseconds slice = std::chrono::milliseconds(20),
                      std::chrono::milliseconds uncharged = std::chrono::milliseconds(1));
    // The process's turns: as many as the machine has cores, less a quarter (one at least).
    static CpuTurns &process();

    // At a tick of the call's SQL: takes a turn when it holds none, and gives it up after its
    // slice to a waiting call that goes before it (waiting for the next). stop() is asked while
    // it waits; false when it stopped waiting for that (the call holds no turn then).
    bool tick(Holder &h, const std::function<bool()> &stop);
    // The call stops running for now (it waits for something, or it ended).
    void release(Holder &h);

    int count() const { return m_count; }
    int holding() const;
    int waiting() const;
    // The key's use of turns lately, in CPU ms (decays by half every kHalfLifeMs).
    double usedBy(const std::string &key) const;
    // How often the shared lock was taken (the paths where someone waits, a slice ended or a
    // call was charged).
    uint64_t lockedPaths() const { return m_locked.load(std::memory_order_relaxed); }

    // The CPU time the calling thread has used, in ns.
    static int64_t threadCpuNs();

    // A call of the key is in the server (waiting for a worker, running, its reply going out) from
    // callEnters() to callLeaves(): the calls a key asks for, counted with atomics in a table by
    // the key's hash (keys that share an entry count together). A key's calls at the turns count
    // at least as many.
    static void callEnters(const std::string &key);
    static void callLeaves(const std::string &key);
    static int callsInServer(const std::string &key);

private:
    struct Waiter {
        Holder *holder;
        uint64_t seq;
        bool fresh;
        std::condition_variable cond;
        bool granted = false;
    };
    struct Use {
        double ms = 0;
        long long at = 0;
    };
    static constexpr double kHalfLifeMs = 5000;

    static long long nowMs();
    static uint64_t tagOf(const std::string &key);
    static std::atomic<int> &inServer(uint64_t tag);
    bool takeFree(Holder &h, Clock::time_point now);
    double useOf(const std::string &key, long long now) const;
    int callsOf(uint64_t tag) const;
    bool fresh(const Holder &h) const;
    void charge(Holder &h, Clock::time_point now);
    bool before(const Waiter &a, const Holder &h, uint64_t hSeq, long long now) const;
    Waiter *best(long long now) const;
    bool wait(std::unique_lock<std::mutex> &lock, Holder &h, const std::function<bool()> &stop);
    void dequeue(Waiter *w);
    void grant(Waiter *w, int slot, Clock::time_point now);
    void dispatch();
    void freeSlot(Holder &h);

    const int m_count;
    const Clock::duration m_slice;
    const double m_sliceMs;
    const Clock::duration m_uncharged;
    // The holders' key tags, one slot a turn (0: free). Taken and freed with atomics.
    std::unique_ptr<std::atomic<uint64_t>[]> m_slots;
    std::atomic<int> m_waitingCount{0};   // calls waiting for a turn
    std::atomic<int> m_freshWaiting{0};   // of them, those in their first slice
    std::atomic<uint64_t> m_locked{0};
    mutable std::mutex m_lock;
    uint64_t m_seq = 0;
    std::vector<Waiter *> m_waiting;
    mutable std::unordered_map<std::string, Use> m_use;
};

} // namespace tavrin::cloud
