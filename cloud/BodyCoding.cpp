#include "BodyCoding.h"
#include "CallContext.h"
#include "Wire.h"

#include <new>
#include <strings.h>
#include <utility>

namespace tavrin::cloud {

namespace {

void refuse(HttpResponse &res, int status, const std::string &text)
{
    res = HttpResponse();
    res.status = status;
    res.body = httpErrorBody(text);
}

} // namespace

bool unpackRequest(HttpRequest &req, CallContext *ctx, size_t bound, HttpResponse &res)
{
    const ContentCoding coding = contentCodingOf(req.header("Content-Encoding"));
    if (coding == ContentCoding::Identity)
        return true;
    // Only gzip says how large it unpacks: its size is held before a byte is unpacked.
    if (coding != ContentCoding::Gzip) {
        refuse(res, 415, "不支持此请求的内容编码，请以gzip压缩或不压缩");
        return false;
    }
    const size_t size = gzipStatedSize(req.body);
    if (size > bound) {
        refuse(res, 413, "请求解压后过大（最多" + std::to_string(bound) + "字节）");
        return false;
    }
    // The unpacked bytes are held from the request memory as a plain body's decoding would be, in
    // one go (the handler's decoding of them joins it).
    if (ctx && !ctx->holdMemory(size, size > MemoryBudget::kSmallRequest)) {
        refuse(res, 503, "服务器正忙：同时处理的大请求过多，请稍后再试");
        return false;
    }
    std::string body;
    body.reserve(size);
    // A stream that gives more than it said, or is broken, is refused unpacked no further.
    if (unpackBody(req.body, size, body) != UnpackResult::Unpacked || body.size() != size) {
        if (ctx)
            ctx->releaseMemory(size);
        refuse(res, 400, "请求格式错误：压缩的请求内容无法解压");
        return false;
    }
    req.body = std::move(body);
    for (auto &[k, v] : req.headers)
        if (k.size() == 16 && ::strncasecmp(k.c_str(), "Content-Encoding", 16) == 0)
            v = "identity";
    return true;
}

void packReply(const HttpRequest &req, HttpResponse &res)
{
    size_t size = res.body.size();
    for (const std::string &part : res.more)
        size += part.size();
    if (size < kPackFrom)
        return;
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
