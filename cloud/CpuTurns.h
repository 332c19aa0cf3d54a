#pragma once
// The cores of the process, divided by shop. A call whose SQL runs a while (SQLite's progress
// handler ticks) executes only while it holds one of the turns (one a core, less a quarter of the
// cores that stay for the work outside SQL); the others wait.
// A holder gives its turn up at a tick after a slice when a waiting call goes before it: calls in
// their first slice before the rest, then the calls of the key (a shop, else the peer) with fewest
// calls holding or waiting for a turn, then of the key that used the cores least lately, then by
// arrival. So however many calls of busy shops run at once, a shop that asks for less runs at
// once, and the shops holding most share what the others leave.
// A call that waits for something else (a lock, room for its reply) gives its turn up first, so
// a turn is never held by a call that does not run.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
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
        double ownMs = 0;              // of the call, the time it held turns
    };

    explicit CpuTurns(int turns, std::chrono::milliseconds slice = std::chrono::milliseconds(20));
    // The process's turns: as many as the machine has cores, less a quarter (one at least).
    static CpuTurns &process();

    // At a tick of the call's SQL: takes a turn when it holds none, and gives it up after its
    // slice to a waiting call that goes before it (waiting for the next). stop() is asked while
    // it waits; false when it stopped waiting for that (the call holds no turn then).
    bool tick(Holder &h, const std::function<bool()> &stop);
    // The call stops running for now (it waits for something, or it ended).
    void release(Holder &h);

    int count() const { return m_slots; }
    int holding() const;
    int waiting() const;
    // The key's use of turns lately, in ms (decays by half every kHalfLifeMs).
    double usedBy(const std::string &key) const;

private:
    struct Waiter {
        Holder *holder;
        uint64_t seq;
        std::condition_variable cond;
        bool granted = false;
    };
    struct Use {
        double ms = 0;
        long long at = 0;
        int calls = 0;   // of the key, those holding or waiting for a turn
    };
    static constexpr double kHalfLifeMs = 5000;

    static long long nowMs();
    double useOf(const std::string &key, long long now) const;
    int callsOf(const std::string &key) const;
    void charge(Holder &h, Clock::time_point now);
    bool before(const Waiter &a, const Holder &h, uint64_t hSeq, long long now) const;
    Waiter *best(long long now) const;
    bool wait(std::unique_lock<std::mutex> &lock, Holder &h, const std::function<bool()> &stop);
    void grant(Waiter *w);

    const int m_slots;
    const Clock::duration m_slice;
    mutable std::mutex m_lock;
    int m_holding = 0;
    uint64_t m_seq = 0;
    std::vector<Waiter *> m_waiting;
    mutable std::unordered_map<std::string, Use> m_use;
};

} // namespace tavrin::cloud
