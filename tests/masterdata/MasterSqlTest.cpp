// The master-data statements without a window, against the test cloud.
#include "MasterDataFixture.h"
#include "common/ListQuery.h"
#include "common/ui/uniListBase.h"
#include "masterdata/ClassSql.h"
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::masterdatasql;
using namespace tavrin::test;

namespace {

// Adds nothing to the master-data fixture; each test here starts from the fixture's fresh data set
// and its administrator login.
class MasterSqlTest : public MasterDataTest {};

TEST_F(MasterSqlTest, AClassListsItsSubClassesByNumberPrefix)
{
    // Row 4 ('11.4') shares the leading "1" but not "1.", and row 5 (FHide 1) is a direct child of
    // "1." that is hidden. Together they test both the prefix match and hiding.
    exec("insert into picuslink(FItemID,FParentID,FCSNumber,FCSName,FHide,FIndex) values"
         "(1,1,'1.1','一',0,2),(2,5,'1.5.2','一五',0,1),(3,9,'1.5.9.3','一五九',0,1),(4,11,'11.4','十一',0,1),"
         "(5,1,'1.5','隐藏',1,3)");
    const ClassRow &row = MerchantClassRow();
    const auto names = [&](const QString &sql) {
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.text("FCSName");
        return out;
    };
    EXPECT_EQ(names(ClassListSQL(row, "1.")), (QStringList{"一五", "一五九", "一"}));
    EXPECT_EQ(names(ClassListSQL(row, "1.5.")), (QStringList{"一五", "一五九"}));
    EXPECT_EQ(names(ClassListSQL(row, "11.", false)), QStringList{"十一"});
    // Words over the search columns; the pickers' base ends in " and ".
    EXPECT_EQ(names(MemberSearchSQL(row, WordConditions("一五", row.searchColumns))),
              (QStringList{"一五", "一五九"}));
    // Only 一五九 holds both 九 and 一, so every word must match rather than any one of them.
    EXPECT_EQ(names(MemberSearchSQL(row, WordConditions("九 一", row.searchColumns, false), false, false)),
              QStringList{"一五九"});
    // The ids appear in the order given (3,1), not sorted.
    EXPECT_EQ(MemberPrintSQL(row, {3, 1}), " select * from picuslink where FItemID in(3,1)");
    // An empty id list yields an empty string rather than an "in()" clause.
    EXPECT_TRUE(MemberPrintSQL(row, {}).isEmpty());
}

TEST_F(MasterSqlTest, AMerchantIsInUseInAnyOfSixTables)
{
    // Each row references merchant 7 through FCSID in one of the six tables the usage query must
    // cover.
    const QStringList users = {"cqOrderBill(FInterID,FCSID) values(1,7)", "cqStockBill(FInterID,FCSID) values(1,7)",
                               "cqcgfukuan(FInterID,FCSID) values(1,7)", "cqsaleshoukuan(FInterID,FCSID) values(1,7)",
                               "piperfinance(FItemID,FCSID) values(1,7)", "piCSJIFEN(FInterID,FCSID) values(1,7)"};
    EXPECT_EQ(count(MerchantUsageSQL(7)), 0);
    for (const QString &u : users) {
        exec("insert into " + u);
        EXPECT_EQ(count(MerchantUsageSQL(7)), 1) << u.toStdString();
        // Empties the table named before '(' so the next table's count of 1 comes from that table
        // alone.
        exec("delete from " + u.left(u.indexOf('(')));
    }
    const ClassRow &row = MerchantClassRow();
    exec(ClassInsertSQL(row, 2, 0, "2.", "O'Brien类", 2) + "\r\n" + ClassInsertSQL(row, 3, 2, "2.3.", "子", 1));
    // The name keeps its quote and the number is "2.". FImageIndex 0, FSelectIndex 1 and FHide 0
    // come from the insert statement itself, not from its arguments.
    EXPECT_EQ(value("select FName||FNumber||FImageIndex||FSelectIndex||FHide from picuslinkclass where FClassID=2"),
              "O'Brien类2.010");
    EXPECT_EQ(count(SubClassCountSQL(row, 2)), 1);
    exec(ClassRenameSQL(row, 3, "子类") + "\r\n" + ClassDeleteSQL(row, 2));
    // Deleting class 2 leaves its renamed subclass 3 in place, next to the data set's own 全部商户.
    EXPECT_EQ(value("select group_concat(FName) from picuslinkclass"), "全部商户,子类");
}

} // namespace
