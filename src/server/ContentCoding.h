#pragma once
// The HTTP content codings of the wire (gzip, and deflate in its zlib form), shared by the client's
// transport and the cloud: a body packs in one go or in parts, and unpacks never past a bound.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// Bodies from this size go packed (smaller ones gain less than the coding costs).
constexpr size_t kPackFrom = 1024;
// zlib's levels: the default (small, for a slow uplink) and the fastest (for a server's shared cores).
constexpr int kPackSmall = 6;
constexpr int kPackFast = 1;

enum class ContentCoding { Identity, Gzip, Deflate, Unsupported };

// The coding a Content-Encoding value names (empty and "identity": Identity).
ContentCoding contentCodingOf(std::string_view contentEncoding);
// The header value of a coding ("gzip", "deflate"; empty for the others).
const char *contentCodingName(ContentCoding coding);
// The coding to answer with, of those an Accept-Encoding value allows (gzip first; none allowed,
// or only an unknown one: Identity).
ContentCoding acceptedCoding(std::string_view acceptEncoding);

// Packs the parts, in order, as one gzip (or zlib, for Deflate) stream appended to out; level as
// zlib's (1 fastest, 9 smallest). False when zlib fails (out is then as it was).
bool packBody(const std::vector<std::string_view> &parts, ContentCoding coding, int level, std::string &out);
inline bool packBody(std::string_view data, ContentCoding coding, int level, std::string &out)
{
    return packBody(std::vector<std::string_view>{data}, coding, level, out);
}

enum class UnpackResult { Unpacked, TooLarge, Corrupt };

// Unpacks a gzip or zlib stream (either, as its header says), appending to out at most bound bytes:
// a stream that would give more is TooLarge, and no more than bound is unpacked of it.
UnpackResult unpackBody(std::string_view packed, size_t bound, std::string &out);

// The size a gzip stream says it unpacks to (its trailer; zlib checks it as it unpacks, so a stream
// unpacked within this bound that ends whole said the truth); 0 when it is too short to say.
size_t gzipStatedSize(std::string_view packed);

// An unpacker fed a stream in pieces as they come (a reply as it arrives), handing on its output.
class StreamUnpacker {
public:
    StreamUnpacker();
    ~StreamUnpacker();
    StreamUnpacker(const StreamUnpacker &) = delete;
    StreamUnpacker &operator=(const StreamUnpacker &) = delete;
    // Begins a new stream.
    void reset();
    // Unpacks the piece, handing each stretch of output to sink (false from sink: stop). False when
    // the stream is broken, goes on past its end, or sink stopped.
    bool feed(const char *data, size_t n, const std::function<bool(const char *, size_t)> &sink);
    // The stream ended whole.
    bool finished() const { return m_finished; }

private:
    struct Impl;
    Impl *d;
    bool m_finished = false;
};

} // namespace tavrin
