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
    // Empties the buffer for a new document.
    void reset();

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
    Level m_levels[32];
    int m_depth = 0;
    bool m_afterKey = false;
};

// Empties a buffer that a thread reuses from reply to reply; one that grew past 4 MiB for a large
// reply is given back rather than kept.
void recycleBuffer(std::string &buffer);

// Text of a REAL as the client sees it: 15 significant digits ("%.15g"), "-0" as "0". Returns the
// length written into buf (at least 32 bytes).
size_t formatReal(double v, char *buf);

} // namespace tavrin::cloud
