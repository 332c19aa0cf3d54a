#include "BodyCoding.h"
#include "Wire.h"

#include <zlib.h>

#include <limits>
#include <new>
#include <utility>

namespace tavrin::cloud {

struct BodyUnpacker::Impl {
    z_stream z{};
    bool open = false;
    bool ended = false;
};

BodyUnpacker::BodyUnpacker() : d(std::make_unique<Impl>())
{
    // 15 + 16: a gzip stream only (one labelled gzip that is zlib is broken).
    d->open = inflateInit2(&d->z, 15 + 16) == Z_OK;
}

BodyUnpacker::~BodyUnpacker()
{
    if (d->open)
        inflateEnd(&d->z);
}

BodyUnpacker::State BodyUnpacker::step(std::string_view &in, size_t most, std::string &out)
{
    if (!d->open)
        return State::Broken;
    if (d->ended)
        return State::Done;
    const size_t start = out.size();
    out.resize(start + most);
    d->z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    d->z.avail_in = uInt(std::min<size_t>(in.size(), std::numeric_limits<uInt>::max()));
    d->z.next_out = reinterpret_cast<Bytef *>(out.data() + start);
    d->z.avail_out = uInt(std::min<size_t>(most, std::numeric_limits<uInt>::max()));
    const uInt availIn = d->z.avail_in, availOut = d->z.avail_out;
    const int rc = most == 0 && in.empty() ? Z_BUF_ERROR : inflate(&d->z, Z_NO_FLUSH);
    in.remove_prefix(availIn - d->z.avail_in);
    out.resize(start + (availOut - d->z.avail_out));
    if (rc == Z_STREAM_END) {
        d->ended = true;
        return State::Done;
    }
    // Z_BUF_ERROR: no progress possible now (no input, or no room); zlib checks the trailer itself.
    return rc == Z_OK || rc == Z_BUF_ERROR ? State::More : State::Broken;
}

void packReply(const HttpRequest &req, HttpResponse &res)
{
    size_t size = res.body.size();
    for (const std::string &part : res.more)
        size += part.size();
    if (size < kPackFrom)
        return;
    // Whether it goes packed depends on the request's Accept-Encoding: a cache must not hand one
    // client's form to another.
    res.vary = "Accept-Encoding";
    const ContentCoding coding = acceptedCoding(req.header("Accept-Encoding"));
    if (coding == ContentCoding::Identity)
        return;
    // A reply that cannot be packed (no memory for it) goes as it is.
    std::string packed;
    try {
        std::vector<std::string_view> parts;
        parts.reserve(1 + res.more.size());
        parts.emplace_back(res.body);
        for (const std::string &part : res.more)
            parts.emplace_back(part);
        // The fastest level: the cloud's cores serve every shop, and it packs most of what there is
        // to gain from a reply's repeated names and values.
        packed = takeReplyBuffer();
        if (!packBody(parts, coding, kPackFast, packed) || packed.size() >= size) {
            giveReplyBuffer(std::move(packed));
            return;
        }
    } catch (const std::bad_alloc &) {
        return;
    }
    std::string plain = std::exchange(res.body, std::move(packed));
    std::vector<std::string> more = std::move(res.more);
    res.more.clear();
    res.contentEncoding = contentCodingName(coding);
    try {
        giveReplyBuffer(std::move(plain));
        for (std::string &part : more)
            giveReplyBuffer(std::move(part));
    } catch (const std::bad_alloc &) {
    }
}

} // namespace tavrin::cloud
