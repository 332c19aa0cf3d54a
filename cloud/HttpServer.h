#pragma once
// The HTTP/1.1 front of the cloud servers. One event thread accepts connections, reads each request
// whole without blocking and writes the replies; a pool of workers runs complete requests only. So
// a slow or idle client holds a socket, never a worker:
// - a request must arrive whole within the request deadline (counted from the connection's
//   opening, or from the first byte of a later request on a kept-alive connection), and its head
//   and first body bytes within the shorter head deadline;
// - a kept-alive connection waits at most the idle limit for its next request;
// - one peer address holds at most maxPerPeer connections; further ones are answered 503 (those
//   its client closed count no longer, though their close is not yet handled);
// - at most maxPending connections wait for their first whole request, those of callers without a
//   key at most half of them together (whatever their number): beyond either, one of theirs (else
//   one not known to be a shop's, a shop's last) that brings its request behind the body pace is
//   closed (the one begun earliest), else one that stopped sending, else the oldest of the address
//   holding most;
// - request bytes are charged to the request memory as they arrive, never as a head declares them;
//   a request without a key (no valid session: logins, sign-up, echoes) may send at most
//   openBodyBytes; a request over MemoryBudget::kSmallRequest leaves the budget's reserve to small
//   ones, and the large bodies and decodings of one key keep within its share of the budget: a
//   large body's first kSmallRequest bytes are read as they come (charged as they arrive), then
//   room is set aside for it a step at a time as it comes (its rest when at most 1 MB or what came
//   of it, else as much as came), each step waiting unread for room, the bodies of the key holding
//   least first (a key holding nothing before all others), refused past HttpLimits::bodyWaitMs; a
//   large body whose bytes come slower than HttpLimits::bodyPaceBytesPerSecond (over a recent
//   window: a burst that stops is slow; the time it waits for room or for its turn to be read does
//   not count) is ended (408); callers without a key take their large bodies' room (their first
//   bytes included) and decodings together within one key's share; so bodies
//   that trickle in hold only what came of them, one shop's large requests never get another's
//   refused, and a shop holding nothing is read at once however many send large bodies;
// - requests queue by key (a shop, else the peer address): no key runs on more than its share of
//   the workers, and a key's further calls run only while fewer than `workers` further calls run;
//   the call of a key with nothing running never waits behind other keys' calls: an idle worker
//   takes it, else one more starts, up to the worker ceiling (workers beyond those always kept end
//   when idle for a while). Past the ceiling, waiting calls go to keys with nothing running first,
//   then to those that used the workers least lately, then by arrival, and a key with nothing
//   running that waits gets the worker of a call stopped for it (the longest-running of the key
//   running most). So
//   however many shops keep calls running, a shop that asks for one call is served at once (see
//   WorkerQueue);
// - a request body packed with gzip is unpacked as it is read (BodyUnpacker), and takes the road of
//   a plain body of its unpacked size: charged, bounded and read in turn by it; a broken stream is
//   answered 400;
// - each turn of the event thread reads the shops' connections before the others, and reads and
//   writes at most ioSliceBytes of one connection before the others; bodies over
//   MemoryBudget::kSmallRequest are read after every other connection's turn, a few slices a turn
//   in all (the shops' first, those of keys holding nothing else before them; those of callers
//   without a key at most half of them together), each into one buffer of its declared length, a
//   body waiting for its turn unwatched (its clocks standing still); and a key's
//   calls with such a body run at most two at a time (decoding and answering each takes a core),
//   so that large requests and replies of some clients never hold up small calls;
// - a kept-alive connection whose last request carried a key (a valid session) waits longer for
//   its next request than one without; past the short idle limit it counts among the connections
//   that have sent no whole request (maxPending), where a flood closes its own first;
// - a reply may be held back for a while (HttpResponse::holdMs) without holding a worker;
// - a reply is dropped (its memory freed, its connection reset) when its client takes nothing of
//   it for writeStallMs, or has not taken it whole by writeStallMs plus its size at
//   sendBytesPerSecond;
//   the replies of one key that wait for their clients hold at most keyReplyBytes of the reply
//   memory (ReplyBudget), so that clients that read nothing delay only their own shop;
// - while a request waits or runs, a client that closes its connection is noticed and the call's
//   context says so (CallContext::gone), so that its SQL stops.
#include "CallContext.h"
#include "HttpTypes.h"
#include "Wire.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::cloud {

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string contentEncoding;    // the coding the body is packed in (BodyCoding.h); empty: none
    std::string vary;               // the request headers the reply depends on (Vary); empty: none
    std::string body;               // the reply, or its first part
    std::vector<std::string> more;  // further parts, sent after body in order (never copied together)
    int holdMs = 0;                 // sent no sooner than this long after the call began (no worker waits)
};

// The JSON error body {"error":text} of the servers' own refusals.
std::string httpErrorBody(const std::string &text);

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;
    // The queue key of a request (read from its head); empty: the peer address, and the small
    // body limit of a request without credentials.
    using Classifier = std::function<std::string(const HttpRequest &)>;

    explicit HttpServer(HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    void setHandler(Handler h);         // before start()
    void setClassifier(Classifier c);   // before start()
    bool bind(const std::string &host, int port, std::string *error);   // port 0: a free port
    int port() const;
    bool start();                       // threads; returns once connections are served
    void stop();                        // running calls are told their client has gone
    const HttpLimits &limits() const;
    // Moves the front's clock (deadlines, idle limits, held replies) on by ms: lets a test show
    // what an idle minute does without waiting for it.
    void advanceClock(long long ms);
    // Connections accepted since the start (what a client's new connections cost shows in it).
    long long connectionsAccepted() const;
    // Calls waiting for a worker now.
    int queuedCalls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavrin::cloud
