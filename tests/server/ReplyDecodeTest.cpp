// The client's reading of reply bodies, on bodies written by the servers' own writer: the same
// document in JSON and MessagePack gives the same DataSet and values, members in any order, and a
// body that is not a whole reply is a failed call.
#include "Wire.h"
#include "server/RpcTransport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using tavrin::CallError;
using tavrin::DataSet;
using tavrin::cloud::WireFormat;
using tavrin::cloud::WireWriter;

namespace {

// Runs the given body against a WireWriter of format f that appends to out, and returns the bytes
// written, so each test builds its reply with the same writer the servers use.
std::string write(WireFormat f, const std::function<void(WireWriter &)> &body)
{
    std::string out;
    WireWriter w(f, out);
    body(w);
    return out;
}

// Writes the "columns" member: three maps of name and type, giving FID integer, FName text and
// FPic blob, the order that the tests' index fields()[2] relies on.
void columns(WireWriter &w)
{
    w.key("columns");
    w.beginArray(3);
    for (const auto &[name, type] : {std::pair{"FID", "integer"}, {"FName", "text"}, {"FPic", "blob"}}) {
        w.beginMap(2);
        w.key("name");
        w.text(std::string_view(name));
        w.key("type");
        w.text(std::string_view(type));
        w.endMap();
    }
    w.endArray();
}

// Writes the "rows" member: a full first row, and a second row of two values, so the decoder must
// fill the missing FPic with null, as the first test checks.
void rows(WireWriter &w)
{
    w.key("rows");
    // The outer array of rows is begun without a count, unlike the arrays inside it, so the reader
    // is tested on both forms.
    w.beginArray();
    w.beginArray(3);
    w.integer(1);
    w.text(std::string_view("甲"));
    // The length is given because the literal starts with a zero byte, which would end a C string;
    // the blob must survive it.
    w.bytes("\x00\xff", 2);
    w.endArray();
    w.beginArray(2);   // short: padded
    w.integer(-2);
    w.null();
    w.endArray();
    w.endArray();
}

// {"session":"s","outs":["hint",true],"result":{...}} with the result set's members in either order.
std::string reply(WireFormat f, bool rowsFirst)
{
    // A three-member top map; the result set's members come in the order rowsFirst picks, so
    // decoding must not assume columns arrive first.
    return write(f, [&](WireWriter &w) {
        w.beginMap(3);
        w.key("session");
        w.text(std::string_view("s"));
        w.key("outs");
        w.beginArray(2);
        w.text(std::string_view("hint"));
        w.boolean(true);
        w.endArray();
        w.key("result");
        w.beginMap(2);
        if (rowsFirst) {
            rows(w);
            columns(w);
        } else {
            columns(w);
            rows(w);
        }
        w.endMap();
        w.endMap();
    });
}

} // namespace

TEST(ReplyDecode, BothEncodingsAndBothOrdersGiveTheSameDataSet)
{
    for (const WireFormat f : {WireFormat::Json, WireFormat::MsgPack})
        for (const bool rowsFirst : {false, true}) {
            const std::string body = reply(f, rowsFirst);
            // The last argument picks MessagePack or JSON decoding to match the format the body
            // was written in.
            tavrin::RpcReply r = tavrin::decodeReply(body.data(), body.size(), f == WireFormat::MsgPack);
            EXPECT_EQ(r.body.value("session").toString(), "s");
            EXPECT_EQ(r.outs.size(), 2);
            EXPECT_EQ(tavrin::textFromJson(r.outs.at(0)), "hint");
            EXPECT_TRUE(tavrin::boolFromJson(r.outs.at(1)));
            DataSet ds;
            tavrin::takeDataSet(r, ds);
            // One record per row written in rows(); the format and order go into the failure text
            // to show which of the four runs broke.
            ASSERT_EQ(ds.recordCount(), 2) << int(f) << rowsFirst;
            EXPECT_EQ(ds.fields()[2].type, tavrin::FieldType::Blob);
            // The integer column must come back as a 64-bit value in both encodings.
            EXPECT_EQ(ds.value("FID").typeId(), QMetaType::LongLong);
            // The lookup by "fname" expects field names to match whatever their case.
            EXPECT_EQ(ds.text("fname"), "甲");
            EXPECT_EQ(ds.asBytes("FPic"), QByteArray("\x00\xff", 2));
            ds.next();
            EXPECT_EQ(ds.asInt("FID"), -2);
            EXPECT_TRUE(ds.isNull("FName"));
            EXPECT_TRUE(ds.isNull("FPic"));
        }
}

// Several reads in one call: an array of result sets, each read into a data set of its own, in order,
// in both encodings (the second one empty, the third with its rows before its columns).
TEST(ReplyDecode, AnArrayOfResultSetsGivesOneDataSetEach)
{
    for (const WireFormat f : {WireFormat::Json, WireFormat::MsgPack}) {
        const std::string body = write(f, [](WireWriter &w) {
            w.beginMap(2);
            w.key("outs");
            w.beginArray(1);
            w.text(std::string_view(""));
            w.endArray();
            w.key("result");
            // The result is an array of three result-set maps, which takeDataSets turns into one
            // DataSet each, in order.
            w.beginArray(3);
            w.beginMap(2);
            columns(w);
            rows(w);
            w.endMap();
            w.beginMap(2);
            columns(w);
            w.key("rows");
            // An empty rows array with a count of zero; the set must still carry the three fields
            // from columns.
            w.beginArray(0);
            w.endArray();
            w.endMap();
            w.beginMap(2);
            rows(w);
            columns(w);
            w.endMap();
            w.endArray();
            w.endMap();
        });
        tavrin::RpcReply r = tavrin::decodeReply(body.data(), body.size(), f == WireFormat::MsgPack);
        const QList<DataSet> sets = tavrin::takeDataSets(r);
        ASSERT_EQ(sets.size(), 3) << int(f);
        EXPECT_EQ(sets[0].recordCount(), 2);
        EXPECT_EQ(sets[0].text("FName"), "甲");
        EXPECT_EQ(sets[1].recordCount(), 0);
        EXPECT_EQ(sets[1].fieldCount(), 3);
        EXPECT_EQ(sets[2].recordCount(), 2);
        EXPECT_EQ(sets[2].asBytes("FPic"), QByteArray("\x00\xff", 2));
    }
}

TEST(ReplyDecode, BodiesThatAreNotWholeRepliesFail)
{
    const std::string whole = reply(WireFormat::MsgPack, false);
    const std::string notMap = write(WireFormat::MsgPack, [](WireWriter &w) {
        w.beginArray(1);
        w.integer(1);
        w.endArray();
    });
    const std::string rowNotArray = write(WireFormat::MsgPack, [](WireWriter &w) {
        w.beginMap(1);
        w.key("result");
        w.beginMap(2);
        columns(w);
        w.key("rows");
        w.beginArray(1);
        w.integer(5);
        w.endArray();
        w.endMap();
        w.endMap();
    });
    // Each body breaks the reply differently: cut short by one byte, one stray byte after a whole
    // reply, a top level that is an array, a row that is an integer, nothing at all, and a lone
    // byte.
    for (const std::string &bad : {whole.substr(0, whole.size() - 1), whole + '\x01', notMap, rowNotArray,
                                   std::string(), std::string("\xc1", 1)}) {
        try {
            tavrin::decodeReply(bad.data(), bad.size(), true);
            ADD_FAILURE() << "no CallError for " << bad.size() << " bytes";
        } catch (const CallError &e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("服务器"))) << e.text().toStdString();   // said in Chinese
        }
    }
    // A JSON body that stops after "result": shows the JSON reader rejects an unfinished document
    // too.
    const std::string json = "{\"outs\":[],\"result\":";
    EXPECT_THROW(tavrin::decodeReply(json.data(), json.size(), false), CallError);
}
