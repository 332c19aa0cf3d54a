#pragma once
// The reply encodings of the wire protocol: JSON, the plain form, and MessagePack for clients that
// send "Accept: application/msgpack". WireWriter writes one document into a byte buffer in either
// form, so a result set goes from the SQLite statement straight into the reply without a tree of
// values in between. The two forms carry the same document: maps, arrays, null, Booleans, integers,
// reals, texts (always valid UTF-8) and bytes (JSON: {"b64":"<base64>"}; MessagePack: bin).
#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::cloud {

enum class WireFormat { Json, MsgPack };

// MessagePack when the Accept header names application/msgpack, else JSON.
WireFormat wireFormatFor(std::string_view accept);
const char *contentType(WireFormat f);

class WireWriter {
public:
    WireWriter(WireFormat format, std::string &out);
    WireFormat format() const { return m_format; }
    std::string &buffer() { return m_out; }

    // Containers. A map or array with a known count takes it at the start; an array begun without
    // one gets its count at endArray(). Map entries are key() then one value.
    void beginMap(uint32_t entries);
    void endMap();
    void beginArray(uint32_t count);
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void null();
    void boolean(bool v);
    void integer(int64_t v);
    void real(double v);
    void text(const char *utf8, size_t size);   // invalid UTF-8 is repaired as the client would read it
    void text(std::string_view utf8) { text(utf8.data(), utf8.size()); }
    void text(const QString &s);
    void bytes(const char *data, size_t size);
    void value(const QJsonValue &v);            // any JSON value, in this writer's form
    // A value already encoded in this writer's form.
    void encoded(std::string_view bytes);
    // Empties the buffer (and the chain) for a new document.
    void reset();

    // A long document as a chain of parts, sent in order and never copied together: spill() moves
    // what the buffer holds to the end of the chain and gives the buffer a fresh one of at least
    // `capacity` bytes (from the reply buffers). Without a chain, spill() does nothing and the
    // buffer just grows. No array begun without a count may be open in MessagePack.
    void setChain(std::vector<std::string> *chain) { m_chain = chain; }
    void spill(size_t capacity = 0);
    // The items of an array whose start another writer writes once their count is known:
    // beginItems() opens the array without writing its start, endItems() closes it without its end
    // and answers the count.
    void beginItems();
    uint32_t endItems();
    // count items, already encoded as parts, into the array just begun: the parts join the chain
    // (the buffer spills first), or are copied into the buffer when there is none.
    void encodedItems(std::vector<std::string> &&parts, uint32_t count);

private:
    struct Level {
        bool map;
        bool counted;      // MessagePack array whose count is written at its end
        uint32_t items;
        size_t countAt;    // where that count goes
    };
    void item();           // before each value: JSON separators, item counts
    void put(char c) { m_out.push_back(c); }
    void put(const char *p, size_t n) { m_out.append(p, n); }
    void jsonString(const char *p, size_t n);
    void msgpackHeader(uint8_t fix, uint8_t fixLimit, uint8_t c8, uint8_t c16, uint8_t c32, size_t n);

    WireFormat m_format;
    std::string &m_out;
    std::vector<std::string> *m_chain = nullptr;
    Level m_levels[32];
    int m_depth = 0;
    bool m_afterKey = false;
};

// Buffers for replies, reused: a call takes one for a reply it builds, a reply's parts come back
// once they are sent. A long reply is written as a chain of chunks of about kReplyChunk bytes
// (WireWriter::spill), so that its buffers never grow by copying and come back whole for the next
// long reply: a bounded number of small buffers and of chunks are kept, anything larger goes back
// to the system.
constexpr size_t kReplyChunk = size_t(1) << 20;
std::string takeReplyBuffer(size_t atLeast = 0);
void giveReplyBuffer(std::string &&buffer);

// Text of a REAL as the client sees it: 15 significant digits ("%.15g"), "-0" as "0". Returns the
// length written into buf (at least 32 bytes).
size_t formatReal(double v, char *buf);

} // namespace tavrin::cloud
