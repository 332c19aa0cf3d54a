/*
 * Negotiates and applies HTTP body codings with zlib. contentCodingOf and acceptedCoding turn
 * header values into a ContentCoding. packBody deflates one or more parts into a single gzip or
 * zlib stream appended to a string. unpackBody inflates a whole body within a size bound, and
 * StreamUnpacker inflates a body handed over in pieces, passing its output to a sink. Both
 * unpackers tell gzip from zlib by the stream header, and gzipStatedSize reads the size a gzip
 * trailer records.
 */
#include "server/ContentCoding.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace tavrin {

namespace {

// Strips spaces and tabs at both ends and lowercases ASCII letters, so header tokens compare
// regardless of case and padding; an empty or all-blank value gives an empty string.
std::string lowerTrimmed(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t");
    std::string out(s.substr(b, e - b + 1));
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// kStep is how much output is grown or unpacked per round; kSlice caps the size handed to
// deflateBound, whose uLong parameter may be only 32 bits wide.
constexpr size_t kStep = 64 * 1024;
constexpr size_t kSlice = size_t(1) << 30;

} // namespace

ContentCoding contentCodingOf(std::string_view contentEncoding)
{
    const std::string c = lowerTrimmed(contentEncoding);
    if (c.empty() || c == "identity")
        return ContentCoding::Identity;
    if (c == "gzip" || c == "x-gzip")
        return ContentCoding::Gzip;
    if (c == "deflate")
        return ContentCoding::Deflate;
    return ContentCoding::Unsupported;
}

const char *contentCodingName(ContentCoding coding)
{
    switch (coding) {
    case ContentCoding::Gzip: return "gzip";
    case ContentCoding::Deflate: return "deflate";
    default: return "";
    }
}

// Scans the comma-separated items, and a later mention of a coding overrides an earlier one. Only
// gzip, x-gzip and deflate count, so a wildcard or any other name is passed over. For "deflate,
// gzip;q=0", gzip ends refused and deflate allowed, giving Deflate.
ContentCoding acceptedCoding(std::string_view acceptEncoding)
{
    bool gzip = false, deflate = false;
    size_t at = 0;
    // The <= makes the loop read the item after the last comma; an empty value gives one empty
    // item, then at becomes size + 1 and the loop ends.
    while (at <= acceptEncoding.size()) {
        size_t comma = acceptEncoding.find(',', at);
        if (comma == std::string_view::npos)
            comma = acceptEncoding.size();
        const std::string_view item = acceptEncoding.substr(at, comma - at);
        at = comma + 1;
        const size_t semi = item.find(';');
        const std::string name = lowerTrimmed(item.substr(0, semi));
        // "q=0" refuses a coding; any other weight allows it.
        bool allowed = true;
        if (semi != std::string_view::npos) {
            const std::string params = lowerTrimmed(item.substr(semi + 1));
            // The weight is read with strtod from just after "q=". "q=0.5" allows the coding,
            // while "q=0" or "q=0.000" refuses it; text strtod cannot read yields 0 and so also
            // refuses.
            const size_t q = params.find("q=");
            if (q != std::string::npos)
                allowed = std::strtod(params.c_str() + q + 2, nullptr) > 0;
        }
        if (name == "gzip" || name == "x-gzip")
            gzip = allowed;
        else if (name == "deflate")
            deflate = allowed;
    }
    return gzip ? ContentCoding::Gzip : deflate ? ContentCoding::Deflate : ContentCoding::Identity;
}

// Feeds each part to one deflate stream with Z_NO_FLUSH and the last part with Z_FINISH, growing
// out as needed. With no parts, a single empty piece is finished, giving an empty but complete
// stream.
bool packBody(const std::vector<std::string_view> &parts, ContentCoding coding, int level, std::string &out)
{
    if (coding != ContentCoding::Gzip && coding != ContentCoding::Deflate)
        return false;
    size_t total = 0;
    for (std::string_view p : parts) {
        // avail_in is a uInt, so a longer part cannot be handed to zlib in one go; the call fails
        // before out is touched.
        if (p.size() > std::numeric_limits<uInt>::max())
            return false;
        total += p.size();
    }
    z_stream z{};
    // Window bits 15 + 16 make deflate write a gzip header and trailer; plain 15 writes the zlib
    // wrapper used for Deflate.
    if (deflateInit2(&z, level, Z_DEFLATED, coding == ContentCoding::Gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const size_t start = out.size();
    // Room for a small stream at once; a large one grows as it comes (it packs to far less).
    out.resize(start + std::min<size_t>(deflateBound(&z, uLong(std::min(total, kSlice))), 1u << 20));
    size_t written = 0;
    for (size_t i = 0; i < std::max<size_t>(parts.size(), 1); ++i) {
        const std::string_view piece = parts.empty() ? std::string_view() : parts[i];
        const int flush = i + 1 >= parts.size() ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
        z.avail_in = uInt(piece.size());
        for (;;) {
            // When the output space is full, it grows by half of what is written so far, at least
            // kStep; for example, 1 MiB written grows by 512 KiB.
            if (written == out.size() - start)
                out.resize(out.size() + std::max(kStep, written / 2));
            const size_t avail = std::min<size_t>(out.size() - start - written, std::numeric_limits<uInt>::max());
            z.next_out = reinterpret_cast<Bytef *>(out.data() + start + written);
            z.avail_out = uInt(avail);
            const int rc = deflate(&z, flush);
            written += avail - z.avail_out;
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&z);
                // Undoes all growth so out is back at its length before the call.
                out.resize(start);
                return false;
            }
            // A non-final part is done once its input is all taken and zlib still left output
            // room, so nothing is pending. The final part is done only when zlib reports the
            // stream end.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0))
                break;
        }
    }
    deflateEnd(&z);
    out.resize(start + written);
    return true;
}

// Unpacks straight into out in steps of at most kStep and never past bound. On TooLarge or
// Corrupt, out keeps the bytes unpacked so far.
UnpackResult unpackBody(std::string_view packed, size_t bound, std::string &out)
{
    if (packed.size() > std::numeric_limits<uInt>::max())
        return UnpackResult::Corrupt;
    z_stream z{};
    // 15 + 32: a gzip or a zlib header, as the stream begins.
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        return UnpackResult::Corrupt;
    // Ends the inflate state on every return path.
    struct End {
        z_stream *z;
        ~End() { inflateEnd(z); }
    } end{&z};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    z.avail_in = uInt(packed.size());
    const size_t start = out.size();
    size_t kept = 0;
    for (;;) {
        const size_t room = bound - kept;
        // With bound 0 this branch runs at once: a stream that ends without giving a byte passes,
        // and any output byte makes it TooLarge.
        if (room == 0) {
            // At the bound: a stream that still gives a byte is too large.
            char probe;
            z.next_out = reinterpret_cast<Bytef *>(&probe);
            z.avail_out = 1;
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (z.avail_out == 0)
                return UnpackResult::TooLarge;
            if (rc == Z_STREAM_END)
                break;
            return UnpackResult::Corrupt;
        }
        const size_t step = std::min(kStep, room);
        out.resize(start + kept + step);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + start + kept);
        z.avail_out = uInt(step);
        const int rc = inflate(&z, Z_NO_FLUSH);
        kept += step - z.avail_out;
        out.resize(start + kept);
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR is accepted only when the step's output space was filled; any other code
        // besides Z_OK means a broken stream.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0))
            return UnpackResult::Corrupt;   // broken, or cut short
        if (z.avail_out > 0 && z.avail_in == 0)
            return UnpackResult::Corrupt;   // the input ended before the stream did
    }
    if (z.avail_in > 0)
        return UnpackResult::Corrupt;   // bytes after the stream's end
    return UnpackResult::Unpacked;
}

// Reads the trailer's last four bytes as little-endian. gzip stores the length modulo 2^32, so a
// body of 4 GiB or more states less than it holds.
size_t gzipStatedSize(std::string_view packed)
{
    if (packed.size() < 18)   // a gzip head (10 bytes) and trailer (8)
        return 0;
    const auto *t = reinterpret_cast<const unsigned char *>(packed.data() + packed.size() - 4);
    return size_t(t[0]) | size_t(t[1]) << 8 | size_t(t[2]) << 16 | size_t(t[3]) << 24;
}

struct StreamUnpacker::Impl {
    z_stream z{};
    bool open = false;
};

// The zlib state is not opened here, so feed returns false until reset has run once.
StreamUnpacker::StreamUnpacker() : d(new Impl) {}

StreamUnpacker::~StreamUnpacker()
{
    if (d->open)
        inflateEnd(&d->z);
    delete d;
}

void StreamUnpacker::reset()
{
    if (d->open)
        inflateEnd(&d->z);
    d->z = z_stream{};
    // A failed init leaves open false, so later feeds fail instead of using the state.
    d->open = inflateInit2(&d->z, 15 + 32) == Z_OK;
    m_finished = false;
}

bool StreamUnpacker::feed(const char *data, size_t n, const std::function<bool(const char *, size_t)> &sink)
{
    if (!d->open)
        return false;
    // An empty piece is accepted even after the stream's end.
    if (n == 0)
        return true;
    if (m_finished)
        return false;   // bytes after the stream's end
    // Output passes through this 64 KiB stack buffer, with one sink call per filled stretch.
    char buf[64 * 1024];
    d->z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    d->z.avail_in = uInt(n);
    // Until the input is taken and zlib holds no more output for it.
    for (;;) {
        d->z.next_out = reinterpret_cast<Bytef *>(buf);
        d->z.avail_out = sizeof buf;
        const int rc = inflate(&d->z, Z_NO_FLUSH);
        const size_t got = sizeof buf - d->z.avail_out;
        if (got > 0 && !sink(buf, got))
            return false;
        if (rc == Z_STREAM_END) {
            m_finished = true;
            return d->z.avail_in == 0;   // bytes after the stream's end are refused
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        // A round with no output is fine only if all input was taken, such as a piece holding just
        // header bytes.
        if (got == 0)
            return d->z.avail_in == 0;   // no progress with input left: a broken stream
        if (d->z.avail_in == 0 && d->z.avail_out > 0)
            return true;   // all taken, and the output was not full: nothing is held back
    }
}

} // namespace tavrin
