#pragma once
// The content coding of the front's bodies, on the worker that runs a call: a request body packed
// with gzip (Content-Encoding) is unpacked before its handler sees it, never past the bound its
// request may hold, the size it unpacks to held from the request memory before it is unpacked; a
// reply from kPackFrom bytes is packed when its request said Accept-Encoding. A request without
// either header is served as it came.
#include "HttpServer.h"
#include "server/ContentCoding.h"

#include <cstddef>

namespace tavrin::cloud {

class CallContext;

// Before the handler: a packed body replaced by its unpacked bytes (at most bound of them, held from
// ctx's request memory). False when the request is refused; res then holds the refusal.
bool unpackRequest(HttpRequest &req, CallContext *ctx, size_t bound, HttpResponse &res);

// After the handler: the reply packed in the coding its request accepts, when it is large enough
// and packing makes it smaller; the parts it was in go back to the reply buffers.
void packReply(const HttpRequest &req, HttpResponse &res);

} // namespace tavrin::cloud
