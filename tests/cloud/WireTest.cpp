// The reply encodings: the tests' own JSON client and the desktop client's data-server proxy (which
// asks for MessagePack) read the same rows of every value kind; replies name their encoding and
// errors stay JSON whatever the client accepts.
#include "CloudFixture.h"

#include "server/SqlConnection.h"
#include "server/U_DATA_SRV_INTERFACE.h"
#include "server/uniType.h"

#include <QJsonDocument>

#include <httplib.h>

#include <limits>

using namespace cloudtest;

namespace {

// What a JSON cell stands for, in the form the client's DataSet hands it out.
QVariant jsonCell(const QJsonValue &v)
{
    // Maps a JSON cell onto the QVariant the desktop DataSet hands out, so the two readings can be
    // compared with ==. Numbers become qint64 through toInteger, strings stay strings, and an
    // object carries blob bytes as base64 under "b64". Null and every other kind become an invalid
    // QVariant.
    switch (v.type()) {
    case QJsonValue::Double: return QVariant(qint64(v.toInteger()));
    case QJsonValue::String: return v.toString();
    case QJsonValue::Object: return QByteArray::fromBase64(v.toObject().value("b64").toString().toLatin1());
    default: return QVariant();
    }
}

} // namespace

using Wire = DataSetTest;

TEST_F(Wire, JsonAndDesktopClientsReadTheSameRowsOfEveryKind)
{
    // Six rows cover each storage kind at its edges: NULLs, the qint64 extremes, 0.1+0.2 and -0.0,
    // empty text and blob, non-ASCII text, an embedded NUL, CRLF, and text cast from a lone 0xff
    // byte. FAny has no declared type, so its kind changes from row to row.
    ASSERT_TRUE(batch("create table w_kinds(FID INTEGER PRIMARY KEY, FInt INTEGER, FReal REAL, FText TEXT, FBlob BLOB, FAny)\r\n"
                      "insert into w_kinds values(1, NULL, NULL, NULL, NULL, NULL)\r\n"
                      "insert into w_kinds values(2, 9223372036854775807, 0.1+0.2, '', x'', 7)\r\n"
                      "insert into w_kinds values(3, -9223372036854775808, -0.0, '中文：汉字', x'00ff10', 'x')\r\n"
                      "insert into w_kinds values(4, 0, 1.0/3, 'a'||char(0)||'b', x'00', 2.5)\r\n"
                      "insert into w_kinds values(5, -1, 1e300, 'one'||char(13)||char(10)||'two', "
                      "x'0d0a', x'ff')\r\n"
                      "insert into w_kinds values(6, 1, 123456.789, 'q\"\\'||char(9)||cast(x'ff' as text), NULL, '')"));
    const QString sql = "select * from w_kinds order by FID";

    // The same query is read twice: once through the tests' JSON select, and once through the
    // desktop proxy, which asks for MessagePack.
    const QJsonObject json = select(sql);
    tavrin::SqlConnection conn("data", "127.0.0.1", QString::number(CloudEnv::ports().data), 5000);
    tavrin::TQZ_DATA_SRV_MethodsClient proxy(conn);
    // The proxy sends the session held in this global, so it is cleared again once the proxy calls
    // are done.
    tavrin::gDataSessionToken = session;
    tavrin::DataSet ds;
    proxy.DATASRV_GET_DATASET_SIMPLE(1, name, sql, ds);
    // An error reply reaches the desktop client with the server's text.
    try {
        proxy.DATASRV_GET_DATASET_SIMPLE(1, name, "select nope from nowhere", ds);
        ADD_FAILURE() << "no error";
    } catch (const tavrin::CallError &e) {
        EXPECT_EQ(e.httpStatus(), 500);
        EXPECT_TRUE(e.text().contains("表不存在")) << e.text().toStdString();
    }
    tavrin::gDataSessionToken = QString();

    const QJsonArray cols = json.value("columns").toArray();
    const QJsonArray rows = json.value("rows").toArray();
    ASSERT_EQ(ds.fieldCount(), cols.size());
    ASSERT_EQ(ds.rawRowCount(), rows.size());
    ASSERT_EQ(rows.size(), 6);
    for (int c = 0; c < cols.size(); ++c) {
        EXPECT_EQ(ds.fieldName(c), cols[c].toObject().value("name").toString());
        EXPECT_EQ(tavrin::fieldTypeName(ds.fields()[c].type), cols[c].toObject().value("type").toString()) << c;
    }
    // Every cell is compared by position, so both encodings must agree on null versus empty text
    // or blob, and on the exact blob bytes.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols.size(); ++c)
            EXPECT_EQ(ds.rawValue(r, c), jsonCell(rows[r].toArray()[c])) << "row " << r << " column " << c;

    // And the values are the ones stored.
    EXPECT_FALSE(ds.rawValue(0, 1).isValid());
    EXPECT_EQ(ds.rawValue(1, 1).toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ds.rawValue(2, 1).toLongLong(), std::numeric_limits<qint64>::min());
    // Row index 1 is FID 2, because rows are ordered by FID starting at 1. Reals arrive as text of
    // 15 significant digits: 0.30000000000000004 prints as "0.3", -0.0 as "0" and 1/3 as fifteen
    // threes.
    EXPECT_EQ(ds.rawValue(1, 2).toString(), "0.3");   // reals as their 15-digit text
    EXPECT_EQ(ds.rawValue(2, 2).toString(), "0");
    EXPECT_EQ(ds.rawValue(3, 2).toString(), "0.333333333333333");
    EXPECT_EQ(ds.rawValue(4, 2).toString(), "1e+300");
    EXPECT_EQ(ds.rawValue(1, 3).toString(), "");
    EXPECT_EQ(ds.rawValue(2, 3).toString(), "中文：汉字");
    // The QChar(0) in the expected string checks that text keeps its embedded NUL instead of being
    // cut at it.
    EXPECT_EQ(ds.rawValue(3, 3).toString(), QString("a") + QChar(0) + "b");
    EXPECT_EQ(ds.rawValue(4, 3).toString(), "one\r\ntwo");
    // Row 6's text ends in a 0xff byte cast to text, which arrives as U+FFFD.
    EXPECT_EQ(ds.rawValue(5, 3).toString(), QString("q\"\\\t") + QChar(0xfffd));   // bad UTF-8 repaired
    EXPECT_EQ(ds.rawValue(1, 4).toByteArray(), QByteArray());
    EXPECT_EQ(ds.rawValue(2, 4).toByteArray(), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(ds.rawValue(4, 4).toByteArray(), QByteArray("\r\n"));
    EXPECT_EQ(ds.rawValue(4, 5).toByteArray(), QByteArray("\xff"));
    EXPECT_EQ(tavrin::fieldTypeName(ds.fields()[5].type), "integer");   // from its first value
}

// Posts raw HTTP to the RPC path to see which Content-Type the server picks for each Accept
// header.
TEST_F(Wire, RepliesNameTheirEncodingAndErrorsStayJson)
{
    httplib::Client cli("127.0.0.1", CloudEnv::ports().data);
    auto post = [&](const QString &sql, const char *accept) {
        const QByteArray body = QJsonDocument(QJsonObject{{"params", QJsonArray{1, name, sql}}}).toJson();
        httplib::Headers h{{"X-Session", session.toStdString()}};
        if (accept)
            h.emplace("Accept", accept);
        return cli.Post("/rpc/TQZ_DATA_SRV_Methods/DATASRV_GET_DATASET_SIMPLE", h, body.constData(),
                        size_t(body.size()), "application/json");
    };
    struct Case {
        const char *accept;
        bool msgpack;
    };
    // MessagePack is chosen whenever it is listed with a nonzero q, even below JSON's (q=0.5).
    // With no header, q=0 or a bare wildcard, the reply is JSON.
    for (const Case &c : {Case{nullptr, false}, Case{"application/json", false}, Case{"application/msgpack", true},
                          Case{"application/json, application/msgpack;q=0.5", true},
                          Case{"application/msgpack;q=0", false}, Case{"*/*", false}}) {
        auto res = post("select 1 as a", c.accept);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        // rfind(prefix, 0) == 0 is a starts-with test, so parameters such as a charset after the
        // media type still match.
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("application/msgpack", 0) == 0, c.msgpack)
            << (c.accept ? c.accept : "(none)");
        // Only JSON bodies are decoded here; a MessagePack reply is checked by its Content-Type
        // alone.
        if (!c.msgpack) {
            EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(res->body))["result"]["rows"][0][0].toInt(), 1);
        }
    }
    // The client asks for MessagePack only, yet the failing query must still answer 500 with a
    // JSON body carrying the server's text under "error".
    auto res = post("select nope from nowhere", "application/msgpack");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->get_header_value("Content-Type").rfind("application/json", 0), 0u);
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(res->body))["error"].toString().contains("表不存在"));
}
