#pragma once
// The limits of an HTTP front and the request it hands to its handler: shared by the front
// (HttpServer) and its workers (WorkerQueue) without either including the other.
#include "Ledger.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::cloud {

class MemoryBudget;
class ReplyBudget;

struct HttpLimits {
    int workers = 16;
    int sharePercent = 50;                 // of the workers, for one key
    int idleKeyWorkers = 8;                // workers beyond those, kept ready for keys with no call running
    int workerCeiling = 256;               // workers at most, started for a key's first or second call
    int spareIdleMs = 30000;               // a worker beyond workers + idleKeyWorkers idle this long ends
    int requestDeadlineMs = 30000;
    int headDeadlineMs = 5000;             // for the head and the first body bytes
    int idleMs = 5000;
    int keyIdleMs = 300000;                // a kept-alive connection whose last request had a key
    int writeStallMs = 15000;              // a reply the client takes nothing of for this long is dropped
    size_t sendBytesPerSecond = 32 * 1024; // and one not taken whole by writeStallMs plus its size at this rate
    size_t ioSliceBytes = 256 * 1024;      // read or written of one connection in a turn of the event thread
    int maxPerPeer = 128;
    int maxConnections = 8192;
    int maxPending = 1024;                 // connections that have sent no whole request yet
    int maxQueuedPerKey = 1024;
    size_t maxHeaderBytes = 64 * 1024;
    size_t maxBodyBytes = 64u * 1024u * 1024u;
    size_t openBodyBytes = 1024u * 1024u;              // a request without a key (the classifier's)
    size_t replyMemoryBytes = 512u * 1024u * 1024u;    // replies in flight (CallContext::reserve)
    size_t keyReplyBytes = 128u * 1024u * 1024u;       // of those, written replies of one key not yet taken
    int replyWaitMs = 60000;                           // a call waiting for room in that budget
    size_t requestMemoryBytes = 256u * 1024u * 1024u;  // requests being received and decoded
    // A large body that finds no room in the request memory waits, unread, at most this long; then
    // it is refused (503).
    int bodyWaitMs = ledgerRow(Resource::RequestMemory).waitMs;
    // A large body's bytes must come at least this fast, counted from bodyPaceGraceMs after its
    // request's first byte, and over the last one to two bodyPaceGraceMs once that long has passed
    // (the time it waited for room aside); a slower one is ended (408). The
    // connections that have sent no whole request and bring theirs slower than this go first when
    // there are too many of them. 0: no pace.
    size_t bodyPaceBytesPerSecond = size_t(ledgerRow(Resource::RequestMemory).paceBytesPerSecond);
    int bodyPaceGraceMs = ledgerRow(Resource::RequestMemory).paceGraceMs;
    // Decoding a request takes this many times its body, the body included (CallContext::holdMemory):
    // a request whose body that many times does not fit the request memory is refused (413).
    int decodeFactor = 1;
    // Budgets shared with other servers of the process; null: each of its own, of the sizes above.
    std::shared_ptr<ReplyBudget> replies;
    std::shared_ptr<MemoryBudget> memory;
    // The reply budget for these limits: each worker may hold a free share of it that all of them
    // together keep within half of it; the large results being produced (one a shop at a time) the rest.
    std::shared_ptr<ReplyBudget> makeReplyBudget() const;
};

struct HttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string peer;
    std::string header(const char *name) const;   // case-insensitive; empty when absent
};

} // namespace tavrin::cloud
