#pragma once
// The content coding of the front's bodies. A request body packed with gzip (Content-Encoding) is
// unpacked by the front as its bytes arrive, a bounded step at a time (BodyUnpacker), so that it is
// charged, read in turn and bounded by its unpacked size as a plain body is; a broken stream is
// found while unpacking (its trailer's stated size is never trusted). A reply from kPackFrom bytes
// is packed on the worker when its request said Accept-Encoding. A request without either header is
// served as it came.
#include "HttpServer.h"
#include "server/ContentCoding.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tavrin::cloud {

// A gzip stream unpacked a step at a time: each step takes what it can of the packed bytes given
// and appends at most a given number of unpacked ones.
class BodyUnpacker {
public:
    enum class State {
        More,     // the stream goes on: more packed bytes, or more room for its output
        Done,     // it ended whole (its check sum and length as its trailer says)
        Broken,   // not gzip, corrupt, or its trailer does not match what it unpacked to
    };
    BodyUnpacker();
    ~BodyUnpacker();
    BodyUnpacker(const BodyUnpacker &) = delete;
    BodyUnpacker &operator=(const BodyUnpacker &) = delete;
    // Unpacks from in (what it took is removed from its front) into out, appending at most most bytes.
    State step(std::string_view &in, size_t most, std::string &out);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// After the handler: the reply packed in the coding its request accepts, when it is large enough
// and packing makes it smaller; the parts it was in go back to the reply buffers. Such a reply
// says that it depends on Accept-Encoding (Vary), packed or not.
void packReply(const HttpRequest &req, HttpResponse &res);

} // namespace tavrin::cloud
