#pragma once
// The workers of an HTTP front and the calls waiting for them, queued by key (a shop, else the
// peer address). The first and second calls of a key never wait behind other keys' calls: an
// idle worker takes them, else one more starts, up to the worker ceiling (workers beyond those
// always kept end when idle for a while): a shop's second call gets a turn while its first runs
// long (the cores are shared by shop, CpuTurns). A key's further calls run within its share of
// the workers while fewer than `workers` further calls run in all. Waiting calls go to keys with nothing running
// first, then to shops before callers without a session (until these waited kStarvedMs), then to
// those asking for fewest calls
// (running and waiting), then to those that used the workers least lately, then by arrival. Past
// the ceiling, when
// a key with nothing running has waited kStarvedMs, the longest-running call of the key running
// the most calls is stopped (its client told why), so that a shop with nothing running is served
// however many shops keep calls running.
#include "CallContext.h"
#include "HttpTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tavrin::cloud {

class WorkerQueue {
public:
    struct Job {
        uint64_t conn = 0;
        HttpRequest req;
        std::string key;
        std::shared_ptr<CallContext> ctx;
        uint64_t seq = 0;                       // order of arrival (set by push())
        bool large = false;                     // a body over MemoryBudget::kSmallRequest
        size_t bodyAt = 0;                      // req.body holds the head before this offset
        long long queuedAt = 0;                 // when it was queued (set by push())
    };
    // Runs a job on a worker thread (the call and the hand-over of its reply).
    using Runner = std::function<void(Job &)>;

    WorkerQueue(const HttpLimits &limits, Runner run);
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue &) = delete;
    WorkerQueue &operator=(const WorkerQueue &) = delete;

    void start();   // the workers always kept
    // Calls queued or running are told their client has gone; the workers end and are joined.
    void stop();
    // Queues a call; false when its key has maxQueuedPerKey calls waiting already.
    bool push(Job &&job);
    int queued() const;
    // Called now and then (every 100 ms or so): starts workers for the calls that may run and wait
    // without one, and past the ceiling stops calls of the keys holding most for keys with nothing
    // running that wait.
    void relieve();

    // The reason a call stopped for other shops is answered with.
    static const char *const kStopReason;

private:
    // The calls of one key: those waiting, those running, and how much worker time it used lately.
    struct Running {
        std::shared_ptr<CallContext> ctx;
        long long since = 0;
        bool further = false;                   // the key had a call running when it started
    };
    struct KeyState {
        std::deque<Job> waiting;
        std::vector<Running> calls;             // those running
        int running = 0;
        int runningLarge = 0;                   // of those, calls with a large body
        double usedMs = 0;                      // decays by half every kUseHalfLifeMs
        long long usedAt = 0;
    };
    // Idle workers, the last to go idle on top. A call wakes the top one: with few calls at a
    // time the same worker runs them on a core whose caches still hold the connection's schema
    // and pages, instead of every worker in turn.
    struct IdleWorker {
        std::condition_variable cond;
        bool woken = false;
    };
    using Clock = std::chrono::steady_clock;
    static constexpr double kUseHalfLifeMs = 10000;
    static constexpr int kLargeCallsPerKey = 2;
    static constexpr long long kStarvedMs = 100;     // a key with nothing running waiting this long past the ceiling
    static constexpr long long kStopAfterMs = 500;   // calls running at least this long may be stopped for it

    static long long nowMs();
    int threadCount() const;
    int threadCeiling() const;
    bool mayRun(const KeyState &k) const;
    bool stopOne(long long now);
    static double usedNow(KeyState &k, long long now);
    KeyState *nextKey(size_t *at);
    void forgetIdleKeys();
    void wakeIdleWorker();
    void wakeAllWorkers();
    void startWorker();
    void runWorker(int number);

    const HttpLimits m_limits;
    const Runner m_run;
    int m_share = 1;
    bool m_stopping = false;
    mutable std::mutex m_lock;
    std::vector<IdleWorker *> m_idle;
    std::unordered_map<std::string, KeyState> m_keys;
    std::vector<std::string> m_waitingKeys;     // keys with calls waiting
    uint64_t m_seq = 0;
    int m_busy = 0;                             // calls running, of all keys
    int m_further = 0;                          // of those, calls started while their key had one running
    std::unordered_map<uint64_t, std::shared_ptr<CallContext>> m_inFlight;   // by seq: queued or running
    std::unordered_map<int, std::thread> m_threads;   // the workers, by number
    std::vector<int> m_ended;                   // workers that ended idle, to be joined
    int m_nextThread = 0;
    int m_stopPending = 0;                      // calls stopped for other keys and still running
};

} // namespace tavrin::cloud
