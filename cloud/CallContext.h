#pragma once
// What the code serving a call may ask about it, on the worker thread that runs it: the peer's
// address, whether the client has gone (closed its connection, so its SQL should stop), and memory
// for the reply from the server's budget for replies in flight.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace tavrin::cloud {

// Bytes that the replies of one server may hold at once; shared by its calls.
class ReplyBudget {
public:
    explicit ReplyBudget(size_t limit) : m_limit(limit) {}
    bool take(size_t n);
    void give(size_t n) { m_used.fetch_sub(n); }
    size_t used() const { return m_used.load(); }
    size_t limit() const { return m_limit; }

private:
    const size_t m_limit;
    std::atomic<size_t> m_used{0};
};

class CallContext {
public:
    CallContext(std::string peer, std::shared_ptr<ReplyBudget> budget)
        : m_peer(std::move(peer)), m_budget(std::move(budget)) {}
    ~CallContext();
    CallContext(const CallContext &) = delete;
    CallContext &operator=(const CallContext &) = delete;

    // The call this thread serves, or null outside a call.
    static CallContext *current();

    const std::string &peer() const { return m_peer; }
    bool gone() const { return m_gone.load(std::memory_order_relaxed); }
    const std::atomic<bool> *goneFlag() const { return &m_gone; }
    void setGone() { m_gone = true; }

    // n more bytes for this call's reply; false when the server's budget is spent. What a call
    // took is given back once its reply has been delivered or dropped.
    bool reserve(size_t n);
    size_t reserved() const { return m_reserved; }

    // Makes this the current call of the thread for the life of the scope.
    class Scope {
    public:
        explicit Scope(CallContext *c);
        ~Scope();

    private:
        CallContext *m_previous;
    };

private:
    std::string m_peer;
    std::shared_ptr<ReplyBudget> m_budget;
    std::atomic<bool> m_gone{false};
    size_t m_reserved = 0;
};

} // namespace tavrin::cloud
