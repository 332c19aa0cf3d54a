// Rules of the start-up loader, the permission check and the operation log that need no server:
// parameter keys and defaults, the SQL they build, and what a failed read means.
#include "common/BillKinds.h"
#include "common/uniLoader.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "server/DataSet.h"
#include "server/uniType.h"
#include "support/DocumentFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tavrin;

namespace {

// Calls resetSessionState on construction and again on destruction, so globals a test sets, such
// as gIfAdmin, gUserID, gUserName or gSysParas, do not reach the next test. The dialect is set
// after the reset, so it is the value the test body sees.
struct SessionGuard {
    SessionGuard()
    {
        resetSessionState();
        gSqlDialect = 1;
    }
    ~SessionGuard() { resetSessionState(); }
};

// Adds nothing to CloudTest. Tests using it run their SQL through tavrin::test::exec, rows and
// value against that fixture's data set.
class RulesCloud : public tavrin::test::CloudTest {};

// Builds a data set shaped like the parameter table, with FItemID, fname and fparameter fields.
// Ids run from 1 in the order the pairs are given, so two pairs get ids 1 and 2. That order
// matters because, when two rows share a key, the later row decides the value.
DataSet paramRows(const QList<QPair<QString, QString>> &rows)
{
    DataSet ds;
    ds.setFields({{"FItemID", FieldType::Integer}, {"fname", FieldType::Text}, {"fparameter", FieldType::Text}});
    int id = 1;
    for (const auto &r : rows)
        ds.appendRow({id++, r.first, r.second});
    return ds;
}

} // namespace

// The duplicate check compares each key decoded from UTF-8. A repeated key is reported by its own
// text.
TEST(Loader, KeysAreTheFortySixParameters)
{
    EXPECT_EQ(SysParaKeys().size(), 46);
    QSet<QString> seen;
    for (const SysParaKey &k : SysParaKeys()) {
        EXPECT_FALSE(seen.contains(QString::fromUtf8(k.key))) << k.key;
        seen.insert(QString::fromUtf8(k.key));
    }
}

// An empty parameter table must leave every field at its built-in default. Each "" entry marks a
// field that has no default and stays empty.
TEST(Loader, EmptyTableGivesTheDefaultsAndNothingElse)
{
    TSysParas p;
    ApplySysParaRows(p, paramRows({}));
    struct Expect {
        SysPara field;
        const char *value;
    } defaults[] = {
        {SysPara::CUSTOMERID, "999999"},     {SysPara::BEGINBILLNO, "0"},
        {SysPara::ENTERTOCOLUMN, "拼音码列"}, {SysPara::MATERIALTOCOLUMN, "数量列"},
        {SysPara::P_MAIN_ONE_HEIGHT, "135"}, {SysPara::P_MAIN_ONE_WIDTH, "120"},
        {SysPara::CON_CUSTOMER_TYPE, "0"},   {SysPara::ADDBILLDATE, "0"},
        {SysPara::DOWNLOADZILIAO, "0"},      {SysPara::HOWMUCHJIFEN, "1"},
        {SysPara::JIFENSTYLE, "1"},          {SysPara::RIZHISTAYDAYS, "30"},
        // no default: stays empty
        {SysPara::qtyround, ""},             {SysPara::BILLNOSTYLE, ""},
        {SysPara::BILLNODECIMAL, ""},        {SysPara::SMS_ACCOUNT, ""},
        {SysPara::IFJIFENGUANLI, ""},        {SysPara::HANGYEFANWEI, ""},
    };
    // Streaming the expected value names the failing row of the table.
    for (const Expect &e : defaults)
        EXPECT_EQ(p.text(e.field), QString::fromUtf8(e.value)) << e.value;
    // WX_SWITCH is read through its own get() rather than text(), and it still starts at "0".
    EXPECT_EQ(p.WX_SWITCH.get(), "0");
    EXPECT_TRUE(p.text(SysPara::UPDATEINF4VIP).isEmpty());   // no built-in update location
}

// Traced: "  0.00 " loads as "0.00", because values are trimmed but keys are not. The two rows for
// the same amount key load "0.0" and then "#,##0.00". The unknown key is ignored without error.
TEST(Loader, RowsAreMatchedExactlyTrimmedAndTheLaterWins)
{
    TSysParas p;
    ApplySysParaRows(p, paramRows({
                            {"数量精度", "  0.00 "},
                            {"单价精度 ", "0.000"},       // key with a trailing blank: no key
                            {"cUSTOMERID", "1234"},       // keys are case-sensitive
                            {"金额精度", "0.0"},
                            {"金额精度", "#,##0.00"},     // the later row wins
                            {"主界面上的PANEL的宽度设置", "200"},
                            {"主界面上的PANEL的高度设置", "90"},
                            {"微信总开关", " 1 "},
                            {"保存成功,自动开新单", "1"},
                            {"未知参数", "x"},
                        }));
    EXPECT_EQ(p.text(SysPara::qtyround), "0.00");
    // Stays empty because the only row meant for this field had a trailing blank in its key.
    EXPECT_EQ(p.text(SysPara::priceround), "");
    // The default 999999 survives because "cUSTOMERID" matches no key.
    EXPECT_EQ(p.text(SysPara::CUSTOMERID), "999999");
    EXPECT_EQ(p.text(SysPara::jineround), "#,##0.00");
    EXPECT_EQ(p.text(SysPara::P_MAIN_ONE_HEIGHT), "200");   // crosswise: the width key fills the "height" field
    EXPECT_EQ(p.text(SysPara::P_MAIN_ONE_WIDTH), "90");
    // " 1 " is trimmed to "1".
    EXPECT_EQ(p.WX_SWITCH.get(), "1");
    EXPECT_EQ(p.text(SysPara::AutoNewBill), "1");
}

// Points per currency unit fall back to "1" for "0", " 0 " or an empty value, and any other text
// is kept, "2.5" included. Retention days keep a positive whole number after trimming, so " 15 "
// becomes "15". Empty, zero, negative, non-numeric or too large values such as 99999999999 fall
// back to "30".
TEST(Loader, PointsAndRetentionRules)
{
    struct Case {
        const char *howMuch, *howMuchLoaded;
        const char *days, *daysLoaded;
    } cases[] = {
        {"0", "1", "", "30"},      {" 0 ", "1", "0", "30"},  {"10", "10", "abc", "30"},
        {"", "1", "7", "7"},       {"2.5", "2.5", "-3", "30"}, {"1", "1", "99999999999", "30"},
        {"5", "5", " 15 ", "15"},
    };
    for (const Case &c : cases) {
        TSysParas p;
        ApplySysParaRows(p, paramRows({{"积分多少元可积一分", c.howMuch}, {"操作日志保留天数", c.days}}));
        EXPECT_EQ(p.text(SysPara::HOWMUCHJIFEN), QString::fromUtf8(c.howMuchLoaded)) << c.howMuch;
        EXPECT_EQ(p.text(SysPara::RIZHISTAYDAYS), QString::fromUtf8(c.daysLoaded)) << c.days;
    }
}

TEST(BillKindsTable, EveryKindFillsItsOwnFieldsAndNamesItsPlaces)
{
    // Each of the seven rows owns five fields of TBillParas: filling every kind leaves none empty
    // and no kind writes over another's.
    TBillParas b;
    // Each row is filled with its code plus P, N, S, T or I, so a field holding another code's
    // text shows which kind overwrote it. Every call must report that it accepted the kind.
    for (const BillKindInfo &k : BillKinds())
        ASSERT_TRUE(ApplyBillTypeRow(b, k.kind, k.code + "P", k.code + "N", k.code + "S", k.code + "T", k.code + "I"));
    EXPECT_EQ(BillKinds().size(), 7);
    for (const BillKindInfo &k : BillKinds()) {
        EXPECT_EQ(b.*k.prefix, k.code + "P");
        EXPECT_EQ(k.nameIn(b), k.code + "N");
        EXPECT_EQ(b.*k.numberSql, k.code + "S");
        EXPECT_EQ(b.*k.numberTable, k.code + "T");
        EXPECT_EQ(b.*k.numberId, k.code + "I");
        // Both lookups, by kind number and by window class, must return the address of the very
        // table entry, not a copy.
        EXPECT_EQ(FindBillKind(k.kind), &k);
        EXPECT_EQ(FindBillKindByWindow(k.windowClass), &k);
    }
    EXPECT_EQ(b.BillPrefix_ss, "ssP");
    EXPECT_EQ(b.BillIID_fz, "fzI");
    // 4101 is a list print kind, not a kind, so IsBillKind must reject it like any number outside
    // the table.
    for (int notAKind : {0, 101, 1000, 4101})
        EXPECT_FALSE(IsBillKind(notAKind)) << notAKind;

    // permission(10) turns the per-action number 10 into that kind's right code, for example
    // 110210 for Delivery. Only Delivery and Purchase move stock.
    struct Case {
        int kind;
        int right;
        bool movesStock;
    } cases[] = {
        {billkind::Order, 110110, false},    {billkind::Delivery, 110210, true}, {billkind::Receipt, 110410, false},
        {billkind::Purchase, 120210, true},  {billkind::Payment, 120410, false}, {billkind::Income, 160010, false},
        {billkind::Expense, 160110, false},
    };
    for (const Case &c : cases) {
        const BillKindInfo *k = FindBillKind(c.kind);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->permission(10), c.right);
        EXPECT_EQ(MovesStock(c.kind), c.movesStock) << c.kind;
        EXPECT_EQ(k->printKind, c.kind) << "a kind number is its print kind";
    }
    EXPECT_FALSE(MovesStock(0));
    // Kinds 103 and 112 are the two stock-document kinds stored in cqStockBill. Each has its own
    // list print kind.
    EXPECT_EQ(FindBillKind(103)->listPrintKind, 4101);
    EXPECT_EQ(FindBillKind(112)->listPrintKind, 4102);
    EXPECT_EQ(FindBillKind(103)->gridTable, "cqsalebill");
}

// Each kind's print query, run on a data set holding one document of every kind, reads that
// document alone (a goods document: its lines in line order): the row's print source, id column and
// tables agree with the data set.
TEST_F(RulesCloud, EveryKindsPrintQueryReadsItsOwnDocument)
{
    // Every table holds ids 7 and 8, so a print query that ignores its id or type filter returns
    // too many rows. Entry 2 of document 7 is inserted before entry 1, so line order has to come
    // from the query, not from insertion order. cqStockBill and piperfinance tell their two
    // documents apart by FType.
    ASSERT_TRUE(tavrin::test::exec(QStringList{
        "insert into picuslink(FItemID,FCSName,FCSType) values(1,'张三','客户')",
        "insert into cqproduct(FModelID,FCPName) values(1,'A')",
        "insert into cqOrderBill(FInterID,FBillNo,FCSID) values(7,'D-7',1),(8,'D-8',1)",
        "insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY) values(7,2,1,2),(7,1,1,1),(8,1,1,9)",
        "insert into cqStockBill(FInterID,FType,FBillNo,FCSID) values(7,103,'S-7',1),(8,112,'P-8',1)",
        "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY) values(7,2,1,2),(7,1,1,1),(8,1,1,3)",
        "insert into cqsaleshoukuan(FInterID,FBillNo,FCSID,FAmount) values(7,'SK-7',1,5),(8,'SK-8',1,5)",
        "insert into cqcgfukuan(FInterID,FBillNo,FCSID,FAmount) values(7,'FK-7',1,6),(8,'FK-8',1,6)",
        "insert into piperfinance(FItemID,FBillNo,FType,FAmount) values(7,'SR-7',1,7),(8,'ZC-8',2,8)",
    }));
    struct Case {
        int kind;
        const char *id, *billNo;
        int rows;
    } cases[] = {
        {billkind::Order, "7", "D-7", 2},    {billkind::Delivery, "7", "S-7", 2}, {billkind::Receipt, "7", "SK-7", 1},
        {billkind::Purchase, "8", "P-8", 1}, {billkind::Payment, "7", "FK-7", 1}, {billkind::Income, "7", "SR-7", 1},
        {billkind::Expense, "8", "ZC-8", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const BillKindInfo *k = FindBillKind(c.kind);
        ASSERT_TRUE(k);
        // printQuery takes the document id as text and returns the SQL that rows() runs.
        DataSet ds = tavrin::test::rows(k->printQuery(QString::fromLatin1(c.id)));
        ASSERT_EQ(ds.recordCount(), c.rows);
        QStringList lines;
        for (ds.first(); !ds.eof(); ds.next()) {
            // The bill number is compared trimmed, so padding in the stored column does not affect
            // the check.
            EXPECT_EQ(ds.text(QStringLiteral("FBillNo")).trimmed(), QString::fromLatin1(c.billNo));
            if (k->printByLines)
                lines << ds.text(QStringLiteral("FEntryID"));
        }
        // Only the two-line documents (Order and Delivery) reach this check. It passes only when
        // those kinds print by lines, since otherwise no FEntryID values are collected.
        if (c.rows == 2) {
            EXPECT_EQ(lines, (QStringList{"1", "2"})) << "in line order";
        }
    }
}

// Kind 103 fills the _ss fields and 151 fills the _fz fields. 1000 is not a kind, so the call
// returns false, and fields of kinds never applied, like _sd, stay empty.
TEST(Loader, DocumentKindsFillTheirFiveFields)
{
    TBillParas b;
    EXPECT_TRUE(ApplyBillTypeRow(b, 103, "XS", "发货单", "select max(FInterID) from cqStockBill where FType=103",
                                 "cqStockBill", "FInterID"));
    EXPECT_TRUE(ApplyBillTypeRow(b, 151, "ZC", "支出单", "q151", "piperfinance", "FItemID"));
    EXPECT_FALSE(ApplyBillTypeRow(b, 1000, "P", "产品", "q", "t", "id"));
    EXPECT_EQ(b.BillPrefix_ss, "XS");
    EXPECT_EQ(b.BillName_ss, "发货单");
    EXPECT_EQ(b.BillTB_ss, "cqStockBill");
    EXPECT_EQ(b.BillIID_ss, "FInterID");
    EXPECT_EQ(b.BillPrefix_fz, "ZC");
    EXPECT_EQ(b.BillSQL_fz, "q151");
    EXPECT_TRUE(b.BillPrefix_sd.isEmpty());
}

// The permission query on a data set finds the user's own code and nothing else.
TEST_F(RulesCloud, PermissionQueryFindsTheUsersOwnCode)
{
    // User 5 holds 110242 and code 0, and user 6 holds 110210. Each lookup should find only the
    // row whose user and code both match.
    ASSERT_TRUE(tavrin::test::exec(QStringLiteral("insert into cq_UserPermission(FUserID,FPermissionID) values(5,110242),(5,0),(6,110210)")));
    const auto found = [](const QString &sql) { return tavrin::test::rows(sql).recordCount(); };
    EXPECT_EQ(found(BuildPermissionSQL("5", 110242)), 1);
    // Blanks around the user id are trimmed before the id is checked.
    EXPECT_EQ(found(BuildPermissionSQL(" 5 ", 0)), 1);
    EXPECT_EQ(found(BuildPermissionSQL("5", 110210)), 0) << "another user's code";
    EXPECT_EQ(found(BuildPermissionSQL("6", 110210)), 1);
    // The user id goes in bare, so only a whole number is accepted.
    for (const char *bad : {"", "5 or 1=1", "1,2", "abc", "5;", "+5"})
        EXPECT_TRUE(BuildPermissionSQL(bad, 110210).isEmpty()) << bad;
}

// With gIfAdmin exactly "1", every right, code 0 included, is granted and every restriction is
// refused. An unknown permission kind such as 7 is refused.
TEST(Permission, AdministratorsPassRightsAndCodeZeroAndAreNeverRestricted)
{
    SessionGuard s;
    gIfAdmin = "1";
    gUserID = "1";
    // No data module and no server: an administrator is answered without a query.
    struct Case {
        int code, kind;
        bool expected;
    } cases[] = {
        {0, PermRight, true},           {110210, PermRight, true},       {190060, PermRight, true},
        {110240, PermRestriction, false}, {110242, PermRestriction, false}, {160142, PermRestriction, false},
        {110210, 7, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckPermission(c.code, c.kind), c.expected) << c.code << " kind " << c.kind;
}

TEST(Permission, AFailedReadNeverLetsTheActionThrough)
{
    SessionGuard s;
    gUserID = "2";
    // "1 " with a blank is no administrator; without a server every read fails.
    for (const char *flag : {"0", "", "1 ", " 1", "true"}) {
        gIfAdmin = flag;
        EXPECT_FALSE(CheckPermission(0, PermRight)) << flag;
        EXPECT_FALSE(CheckPermission(110210, PermRight)) << flag;
        // A restriction that cannot be read is taken as held: the narrower action.
        EXPECT_TRUE(CheckPermission(110240, PermRestriction)) << flag;
        EXPECT_TRUE(CheckPermission(110242, PermRestriction)) << flag;
        // QueryPermission reports a failed read as its own answer, separate from a denial.
        // CheckPermission then turns that answer into false for a right and true for a
        // restriction.
        EXPECT_EQ(QueryPermission(110210, PermRight), PermissionAnswer::ReadFailed) << flag;
    }
}

// Traced: module, operation and memo are trimmed, but the user name keeps its blanks. Every value
// is wrapped in double quotes, and device name and IP come from gSysParas.
TEST(OperationLog, InsertTextAndValueQuoting)
{
    SessionGuard s;
    gUserName = " 老板 ";
    gSysParas.set(SysPara::DS_COMPUTERNAME, "shop-pc");
    gSysParas.set(SysPara::DS_INTERNALIP, "10.0.0.5");
    EXPECT_EQ(BuildOperationLogSQL("  发货单 ", " 保存 ", " XS201701090001 "),
              "insert into piOperation(FUserName,FModule,FOperation,FDeviceName,FDeviceIP,FMemo)Values( "
              "\" 老板 \",\"发货单\",\"保存\",\"shop-pc\",\"10.0.0.5\",\"XS201701090001\")");
    // An empty memo still closes the statement with an empty pair of double quotes.
    EXPECT_TRUE(BuildOperationLogSQL("m", "o", "").endsWith(",\"\")"));
    // Double quotes inside are doubled; a CR LF cannot split the batch.
    const QString sql = BuildOperationLogSQL("客户\"甲\"", "删除", "第一行\r\n第二行");
    EXPECT_TRUE(sql.contains("\"客户\"\"甲\"\"\""));
    EXPECT_FALSE(sql.contains("\r\n"));

    // With gSpecialFlag set, the builder returns no SQL at all. The flag is cleared straight
    // after.
    gSpecialFlag = true;
    EXPECT_TRUE(BuildOperationLogSQL("m", "o", "x").isEmpty());
    gSpecialFlag = false;
}

// The built statement runs on an in-memory SQLite table with the piOperation columns. Each stored
// value must read back exactly as typed: the doubled quote in the user name comes back single, and
// the module text shaped to close the value list is stored as plain text.
TEST(OperationLog, HostileValuesStoreAsTyped)
{
    SessionGuard s;
    gUserName = "a\"b";
    gSysParas.set(SysPara::DS_COMPUTERNAME, "pc");
    gSysParas.set(SysPara::DS_INTERNALIP, "1.2.3.4");
    const QString module = "x\"),(\"evil";
    const QString memo = "单号 \"A'1\"\r\n;delete from piOperation;--\n末\r";
    const QString sql = BuildOperationLogSQL(module, "FModule", memo);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table piOperation(FItemID integer primary key, FDateTime text, FUserName text, "
                           "FModule text, FOperation text, FDeviceName text, FDeviceIP text, FMemo text)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    char *err = nullptr;
    // Any SQLite error message is streamed into the failure. sqlite3_free accepts the null pointer
    // left when the statement succeeds.
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select FUserName,FModule,FOperation,FMemo,(select count(*) from piOperation) "
                                     "from piOperation",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    auto col = [&](int i) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))); };
    EXPECT_EQ(col(0), "a\"b");
    EXPECT_EQ(col(1), module);
    EXPECT_EQ(col(2), "FModule");   // a value that names a column stays a text
    // The stored memo equals the input trimmed, inner line breaks included, even though the SQL
    // text itself holds no CR LF pair.
    EXPECT_EQ(col(3), memo.trimmed());
    // The row count read alongside must be 1. This shows that neither the delete inside the memo
    // nor an extra value row took effect.
    EXPECT_EQ(sqlite3_column_int(st, 4), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The purge on a data set: the rows of the cut-off day stay, older ones go.
TEST_F(RulesCloud, OperationLogPurgeCutOff)
{
    // The server day is fixed, and each case gives the cut-off its days should produce. A count of
    // 7 sets the cut-off seven days before the server day. Empty, zero, negative or non-numeric
    // counts use 30, matching the loader's retention default.
    const QDate server(2017, 1, 19);
    struct Case {
        const char *days;
        const char *cutOff;
    } cases[] = {
        {"30", "2016-12-20"}, {"7", "2017-01-12"}, {"0", "2016-12-20"}, {"", "2016-12-20"},
        {"abc", "2016-12-20"}, {"-5", "2016-12-20"}, {"1", "2017-01-18"}, {"365", "2016-01-20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.days);
        const QDate cutOff = QDate::fromString(QString::fromLatin1(c.cutOff), Qt::ISODate);
        const QString before = cutOff.addDays(-1).toString(Qt::ISODate), day = cutOff.toString(Qt::ISODate);
        // The log is emptied first so each case starts from the same four rows. Row 1 is one
        // second before the cut-off day, rows 2 and 3 fall on that day, and row 4 falls on the
        // server day.
        tavrin::test::exec(QStringList{QStringLiteral("delete from piOperation"),
                         QString("insert into piOperation(FItemID,FDateTime) values(1,'%1 23:59:59'),(2,'%2 00:00:01'),"
                                 "(3,'%2 18:00:00'),(4,'2017-01-19 08:00:00')")
                             .arg(before, day)});
        tavrin::test::exec(BuildOperationLogPurgeSQL(server, c.days));
        // The ids are concatenated in id order. Only rows 2, 3 and 4 may remain, so the purge
        // compares by day rather than by exact time.
        EXPECT_EQ(tavrin::test::value("select group_concat(FItemID) from (select FItemID from piOperation order by FItemID)"),
                  "2,3,4");
    }
    // An invalid server date yields no purge SQL.
    EXPECT_TRUE(BuildOperationLogPurgeSQL(QDate(), "30").isEmpty());
}
