/*
 * Encodes one reply document as JSON or MessagePack into a caller's std::string, and recycles
 * reply buffers through a locked, process-wide pool. The wire form is chosen from an Accept
 * header. WireWriter keeps a stack of Level records, one per open map or array. item() runs before
 * each value to write JSON commas and count items, while key() sets m_afterKey so the value after
 * it skips that step. With a chain set, spill() moves the filled buffer to the chain and takes a
 * fresh one from the pool, and reset() gives the chain's parts back.
 */
#include "Wire.h"

#include <QJsonArray>
#include <QJsonObject>

#include <msgpack.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace tavrin::cloud {

namespace {

// Compares ASCII letters without regard to case, byte by byte; strings of different length never
// match.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool validUtf8(const unsigned char *p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        // Copies eight bytes into a word and tests every high bit at once, so a run of ASCII costs
        // one test per eight bytes.
        if (n - i >= 8) {   // a run of ASCII, eight bytes at a time
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Each continuation byte must exist inside n and have the form 10xxxxxx, so a sequence cut
        // off at the end fails.
        auto cont = [&](size_t k) { return i + k < n && (p[i + k] & 0xc0) == 0x80; };
        // Lead bytes 0xc0 and 0xc1 could only encode code points below 0x80, so two-byte forms
        // start at 0xc2.
        if (c >= 0xc2 && c <= 0xdf) {
            if (!cont(1))
                return false;
            i += 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            if (!cont(1) || !cont(2))
                return false;
            const unsigned char c1 = p[i + 1];
            // After 0xe0, a second byte below 0xa0 would be an overlong form. After 0xed, one
            // above 0x9f would encode a surrogate (U+D800 to U+DFFF).
            if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 > 0x9f))
                return false;
            i += 3;
        } else if (c >= 0xf0 && c <= 0xf4) {
            if (!cont(1) || !cont(2) || !cont(3))
                return false;
            const unsigned char c1 = p[i + 1];
            // After 0xf0, a second byte below 0x90 is overlong; after 0xf4, one above 0x8f lies
            // past U+10FFFF. Lead bytes 0xf5 and up fall to the else branch.
            if ((c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 > 0x8f))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// msgpack's packer writes through this.
struct Sink {
    // The msgpack packer calls write() for each run of bytes it produces, so packed values append
    // straight to the writer's buffer.
    std::string &out;
    void write(const char *p, size_t n) { out.append(p, n); }
};

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string &out, const unsigned char *p, size_t n)
{
    const size_t start = out.size();
    // Sizes the output once to four characters per started group of three bytes. For example, 4
    // bytes take 8 characters.
    out.resize(start + (n + 2) / 3 * 4);
    char *o = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        *o++ = kBase64[v >> 18];
        *o++ = kBase64[(v >> 12) & 63];
        *o++ = kBase64[(v >> 6) & 63];
        *o++ = kBase64[v & 63];
    }
    // One leftover byte yields two characters and "==", and two leftover bytes yield three
    // characters and "=". For example, "M" becomes "TQ==".
    if (i < n) {
        const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0);
        *o++ = kBase64[v >> 18];
        *o++ = kBase64[(v >> 12) & 63];
        *o++ = i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

} // namespace

WireFormat wireFormatFor(std::string_view accept)
{
    while (!accept.empty()) {
        const size_t comma = accept.find(',');
        std::string_view range = accept.substr(0, comma);
        accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
        const size_t semi = range.find(';');
        const std::string_view type = trimmed(range.substr(0, semi));
        if (!equalsNoCase(type, "application/msgpack"))
            continue;
        // "q=0" refuses the type.
        bool refused = false;
        // Reads the parameters after the media type, separated by semicolons. If q appears more
        // than once, the last q decides.
        for (std::string_view params = semi == std::string_view::npos ? std::string_view() : range.substr(semi + 1);
             !params.empty();) {
            const size_t next = params.find(';');
            const std::string_view p = trimmed(params.substr(0, next));
            params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
            if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
                const std::string_view q = p.substr(2);
                // A q made only of '0' and '.' refuses the type, for example "q=0" or "q=0.000".
                // "q=0.5" is accepted because '5' is neither character.
                refused = q.find_first_not_of("0.") == std::string_view::npos;
            }
        }
        if (!refused)
            return WireFormat::MsgPack;
    }
    return WireFormat::Json;
}

const char *contentType(WireFormat f)
{
    return f == WireFormat::MsgPack ? "application/msgpack" : "application/json; charset=utf-8";
}

namespace {
// The lock guards both lists and chunkBytes, which is the summed capacity of the buffers held in
// chunks.
struct BufferPool {
    std::mutex lock;
    std::vector<std::string> small;
    std::vector<std::string> chunks;
    size_t chunkBytes = 0;
};
BufferPool &bufferPool()
{
    // A function-local static is built on first use, and C++ makes that first construction happen
    // once even across threads.
    static BufferPool pool;
    return pool;
}
constexpr size_t kSmallBuffer = 256u << 10;      // larger ones are chunks
constexpr size_t kKeptSmall = 64;
constexpr size_t kLargestKept = kReplyChunk + kReplyChunk / 2;   // larger buffers go back to the system
constexpr size_t kKeptChunkBytes = 64u << 20;    // chunks kept, in all
} // namespace

std::string takeReplyBuffer(size_t atLeast)
{
    BufferPool &p = bufferPool();
    std::string b;
    {
        std::lock_guard<std::mutex> g(p.lock);
        // Requests above kSmallBuffer draw from the chunk list and all others from the small list.
        // A reused buffer is still grown by reserve() if it is short.
        std::vector<std::string> &list = atLeast > kSmallBuffer ? p.chunks : p.small;
        if (!list.empty()) {
            b = std::move(list.back());
            list.pop_back();
            if (&list == &p.chunks)
                p.chunkBytes -= b.capacity();
        }
    }
    if (b.capacity() < atLeast)
        b.reserve(atLeast);
    return b;
}

void giveReplyBuffer(std::string &&buffer)
{
    const size_t capacity = buffer.capacity();
    // Buffers under 256 bytes of capacity are not worth keeping, and those over kLargestKept are
    // freed. With kReplyChunk at 1 MiB, that limit is 1.5 MiB.
    if (capacity < 256 || capacity > kLargestKept)
        return;
    buffer.clear();
    BufferPool &p = bufferPool();
    std::lock_guard<std::mutex> g(p.lock);
    // At most kKeptSmall small buffers are kept. Chunks are kept while their capacities total no
    // more than 64 MiB, for example 64 chunks of 1 MiB; any buffer past those limits is freed when
    // it goes out of scope.
    if (capacity <= kSmallBuffer) {
        if (p.small.size() < kKeptSmall)
            p.small.push_back(std::move(buffer));
    } else if (p.chunkBytes + capacity <= kKeptChunkBytes) {
        p.chunkBytes += capacity;
        p.chunks.push_back(std::move(buffer));
    }
}

size_t formatReal(double v, char *buf)
{
    // The general format with precision 15 gives at most 15 significant digits, so 0.1 + 0.2
    // prints as "0.3" rather than its full round-trip form.
    const auto r = std::to_chars(buf, buf + 32, v, std::chars_format::general, 15);
    const size_t n = size_t(r.ptr - buf);
    if (n == 2 && buf[0] == '-' && buf[1] == '0') {
        buf[0] = '0';
        return 1;
    }
    return n;
}

WireWriter::WireWriter(WireFormat format, std::string &out) : m_format(format), m_out(out) {}

void WireWriter::reset()
{
    m_out.clear();
    // Chain parts go back to the pool before the chain is emptied, so the next document can reuse
    // their storage.
    if (m_chain) {
        for (std::string &part : *m_chain)
            giveReplyBuffer(std::move(part));
        m_chain->clear();
    }
    m_depth = 0;
    m_afterKey = false;
}

void WireWriter::spill(size_t capacity)
{
    if (!m_chain)
        return;
    // A counted MessagePack array has its count patched at countAt inside m_out by endArray(), so
    // moving m_out to the chain would leave that offset pointing into the wrong buffer.
    for (int i = 0; i < m_depth; ++i)
        if (m_levels[i].counted)
            throw std::logic_error("a reply with an array of unknown count open cannot be split");
    m_chain->push_back(std::move(m_out));
    m_out = takeReplyBuffer(capacity);
}

void WireWriter::beginItems()
{
    if (m_depth == int(std::size(m_levels)))
        throw std::length_error("reply nested too deeply");
    // Opens a level without writing anything, so item() still counts these values and writes JSON
    // commas between them.
    m_levels[m_depth++] = Level{false, false, 0, 0};
}

uint32_t WireWriter::endItems() { return m_levels[--m_depth].items; }

void WireWriter::encodedItems(std::vector<std::string> &&parts, uint32_t count)
{
    // Credits the open level with count items at once, so that endItems() or endArray() reports
    // them and JSON commas follow on from them.
    m_levels[m_depth - 1].items += count;
    if (m_chain) {
        // Spilling first keeps the order of bytes: what the buffer holds precedes the parts in the
        // chain. Empty parts go back to the pool instead of joining it.
        spill();
        for (std::string &part : parts) {
            if (part.empty())
                giveReplyBuffer(std::move(part));
            else
                m_chain->push_back(std::move(part));
        }
    } else {
        for (std::string &part : parts) {
            m_out.append(part);
            giveReplyBuffer(std::move(part));
        }
    }
    parts.clear();
}

void WireWriter::item()
{
    // The value after a key was already separated and counted by key(), so it skips both steps
    // here.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_depth == 0)
        return;
    Level &l = m_levels[m_depth - 1];
    // In JSON, every item after the first in a container is preceded by a comma.
    if (m_format == WireFormat::Json && l.items > 0)
        put(',');
    ++l.items;
}

void WireWriter::msgpackHeader(uint8_t fix, uint8_t fixLimit, uint8_t c8, uint8_t c16, uint8_t c32, size_t n)
{
    // The fix form packs n into the marker byte, for example 0x83 for a map of 3 entries. A zero
    // c8 means the type has no 8-bit form. A string of 40 bytes becomes 0xd9 0x28; above 0xffff,
    // four big-endian length bytes follow c32.
    if (n < fixLimit) {
        put(char(fix | uint8_t(n)));
    } else if (c8 && n <= 0xff) {
        put(char(c8));
        put(char(n));
    } else if (n <= 0xffff) {
        put(char(c16));
        put(char(n >> 8));
        put(char(n));
    } else {
        put(char(c32));
        for (int s = 24; s >= 0; s -= 8)
            put(char(n >> s));
    }
}

void WireWriter::beginMap(uint32_t entries)
{
    // The depth check comes before anything is written, so a throw leaves the buffer as it was.
    if (m_depth == int(std::size(m_levels)))
        throw std::length_error("reply nested too deeply");
    item();
    if (m_format == WireFormat::Json)
        put('{');
    else
        msgpackHeader(0x80, 16, 0, 0xde, 0xdf, entries);
    m_levels[m_depth++] = Level{true, false, 0, 0};
}

void WireWriter::endMap()
{
    // A MessagePack map has nothing to close, because its entry count was written in its header.
    --m_depth;
    if (m_format == WireFormat::Json)
        put('}');
}

void WireWriter::beginArray(uint32_t count)
{
    if (m_depth == int(std::size(m_levels)))
        throw std::length_error("reply nested too deeply");
    item();
    if (m_format == WireFormat::Json)
        put('[');
    else
        msgpackHeader(0x90, 16, 0, 0xdc, 0xdd, count);
    m_levels[m_depth++] = Level{false, false, 0, 0};
}

void WireWriter::beginArray()
{
    if (m_depth == int(std::size(m_levels)))
        throw std::length_error("reply nested too deeply");
    item();
    size_t at = 0;
    if (m_format == WireFormat::Json) {
        put('[');
    } else {   // array 32, its count written at the end
        // Writes the 32-bit array marker with four zero bytes in place of the count, and records
        // the offset of those bytes for endArray().
        put(char(0xdd));
        at = m_out.size();
        put("\0\0\0\0", 4);
    }
    m_levels[m_depth++] = Level{false, m_format == WireFormat::MsgPack, 0, at};
}

void WireWriter::endArray()
{
    const Level l = m_levels[--m_depth];
    if (m_format == WireFormat::Json) {
        put(']');
    } else if (l.counted) {
        // Writes the item count big-endian into the reserved bytes. For example, 300 items become
        // 00 00 01 2c.
        for (int i = 0; i < 4; ++i)
            m_out[l.countAt + size_t(i)] = char(l.items >> (24 - 8 * i));
    }
}

void WireWriter::key(std::string_view name)
{
    // Keys count as items of the map level, so a JSON comma goes before every key except the
    // first.
    Level &l = m_levels[m_depth - 1];
    if (m_format == WireFormat::Json) {
        if (l.items > 0)
            put(',');
        jsonString(name.data(), name.size());
        put(':');
    } else {
        msgpackHeader(0xa0, 32, 0xd9, 0xda, 0xdb, name.size());
        put(name.data(), name.size());
    }
    ++l.items;
    m_afterKey = true;
}

void WireWriter::null()
{
    item();
    if (m_format == WireFormat::Json)
        put("null", 4);
    else
        put(char(0xc0));
}

void WireWriter::boolean(bool v)
{
    item();
    if (m_format == WireFormat::Json)
        v ? put("true", 4) : put("false", 5);
    else
        put(char(v ? 0xc3 : 0xc2));
}

void WireWriter::integer(int64_t v)
{
    item();
    if (m_format == WireFormat::Json) {
        char buf[24];
        // A 24-byte buffer holds any int64, whose longest text, "-9223372036854775808", is 20
        // characters.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        put(buf, size_t(r.ptr - buf));
    } else {
        Sink sink{m_out};
        msgpack::packer<Sink>(sink).pack_int64(v);
    }
}

void WireWriter::real(double v)
{
    item();
    if (m_format == WireFormat::MsgPack) {
        Sink sink{m_out};
        msgpack::packer<Sink>(sink).pack_double(v);
    } else if (!std::isfinite(v)) {
        put("null", 4);   // JSON has no infinities
    } else {
        char buf[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        put(buf, size_t(r.ptr - buf));
    }
}

void WireWriter::jsonString(const char *p, size_t n)
{
    put('"');
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        // Bytes from 0x20 up, other than quote and backslash, are left in a run that is copied in
        // one append. Bytes 0x80 and above pass as UTF-8.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        put(p + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': put("\\\"", 2); break;
        case '\\': put("\\\\", 2); break;
        case '\n': put("\\n", 2); break;
        case '\r': put("\\r", 2); break;
        case '\t': put("\\t", 2); break;
        case '\b': put("\\b", 2); break;
        case '\f': put("\\f", 2); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            put(esc, 6);
        }
        }
    }
    put(p + run, n - run);
    put('"');
}

void WireWriter::text(const char *utf8, size_t size)
{
    // Repair returns before item() runs, so the repaired text, which is valid on the second pass,
    // is counted once.
    if (!validUtf8(reinterpret_cast<const unsigned char *>(utf8), size)) {
        // Each bad sequence becomes U+FFFD, as the client's own UTF-8 reading does.
        const QByteArray repaired = QString::fromUtf8(utf8, qsizetype(size)).toUtf8();
        text(repaired.constData(), size_t(repaired.size()));
        return;
    }
    item();
    if (m_format == WireFormat::Json) {
        jsonString(utf8, size);
    } else {
        msgpackHeader(0xa0, 32, 0xd9, 0xda, 0xdb, size);
        put(utf8, size);
    }
}

void WireWriter::text(const QString &s)
{
    const QByteArray u = s.toUtf8();
    text(u.constData(), size_t(u.size()));
}

void WireWriter::bytes(const char *data, size_t size)
{
    item();
    if (m_format == WireFormat::Json) {
        // JSON has no byte type, so bytes are written as an object holding their base64 text.
        put("{\"b64\":\"", 8);
        appendBase64(m_out, reinterpret_cast<const unsigned char *>(data), size);
        put("\"}", 2);
    } else {
        msgpackHeader(0, 0, 0xc4, 0xc5, 0xc6, size);
        put(data, size);
    }
}

void WireWriter::encoded(std::string_view bytes)
{
    // item() still writes the separator and counts the value, even though its bytes are copied as
    // given.
    item();
    put(bytes.data(), bytes.size());
}

void WireWriter::value(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: boolean(v.toBool()); break;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        // A double equal to a whole qint64 is written as an integer. For example, 3.0 gives
        // integer 3, while for 2.5 the integer differs, so real() writes it.
        if (double(i) == d)
            integer(i);
        else
            real(d);
        break;
    }
    case QJsonValue::String: text(v.toString()); break;
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        beginArray(uint32_t(a.size()));
        for (const QJsonValue &e : a)
            value(e);
        endArray();
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        beginMap(uint32_t(o.size()));
        for (auto it = o.begin(); it != o.end(); ++it) {
            // toStdString() gives the key as UTF-8, which key() writes unchecked.
            key(it.key().toStdString());
            value(it.value());
        }
        endMap();
        break;
    }
    // Null and undefined values both encode as null.
    default: null(); break;
    }
}

} // namespace tavrin::cloud
