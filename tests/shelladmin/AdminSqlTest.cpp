// The statements of the administration windows' builders, each run on the test data set.
#include "AdminFixture.h"

#include "common/GridSettingSql.h"
#include "common/SharedWindowSql.h"
#include "common/uniPublic.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "shell/AdminSql.h"
#include "shell/UserSql.h"
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

class AdminSqlTest : public AdminTest {
protected:
    // The values of one column of a query, in row order.
    static QStringList column(const QString &sql, const QString &field)
    {
        // Opens the query and collects the field's text for each row in order; a failed open is
        // recorded as a non-fatal failure.
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.textAt(r, field);
        return out;
    }
    // Joins the statements with "\r\n" into one batch, the same separator addDocuments uses.
    static bool run(const QStringList &statements) { return exec(statements.join("\r\n")); }
};

} // namespace

TEST_F(AdminSqlTest, SettingsCompanyAndDocumentKinds)
{
    using namespace adminsql;
    // The quote in the value checks that the builder escapes it; the value reads back unchanged.
    ASSERT_TRUE(exec(ParameterUpdateSQL("默认单据行数", "O'12")));
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='默认单据行数'"), "O'12");

    // The spaces around the name are trimmed, so the stored name has none.
    ASSERT_TRUE(exec(CompanyUpdateSQL({{"FCName", " 新'名 "}, {"FCPhone", "123"}})));
    EXPECT_EQ(column(CompanyRowSQL(), "FCName"), QStringList{"新'名"});
    EXPECT_EQ(column(CompanyRowSQL(), "FCPhone"), QStringList{"123"});

    EXPECT_EQ(count(BillKindsSQL()), 7);
    // The kind id is trimmed as well.
    EXPECT_EQ(column(BillKindSQL(" 103 "), "FTypeID"), QStringList{"103"});
    const QString otherName = value("select FCaptionName from cqStockBillType where FTypeID=102");
    const QString otherPrefix = value("select FPrefix from cqStockBillType where FTypeID=102");
    const QString ownName = value("select FCaptionName from cqStockBillType where FTypeID=103");
    // The name and prefix counts look only at kinds other than 103. Kind 102's name counts once,
    // while 103's own name counts zero because its own row is left out.
    EXPECT_EQ(count(BillKindNameCountSQL("103", otherName)), 1);
    EXPECT_EQ(count(BillKindNameCountSQL("103", ownName)), 0);
    EXPECT_EQ(count(BillKindPrefixCountSQL("103", otherPrefix)), 1);
    ASSERT_TRUE(exec(BillKindUpdateSQL("103", "发'货", "F'H", "说明")));
    EXPECT_EQ(value("select FCaptionName||'|'||FPrefix||'|'||FMEMO from cqStockBillType where FTypeID=103"), "发'货|F'H|说明");
}

TEST_F(AdminSqlTest, GridSettings)
{
    using namespace gridsql;
    // The doubled quote in 'T''X' is SQL escaping. Row 9003 is hidden (fsethide=1), so it is
    // dropped, and the rest come back in findex order: 9001, then 9002.
    ASSERT_TRUE(exec("insert into pigridsetting(FItemID,findex,ftablename,fshowname,fwidth,fsethide) values"
                     "(9002,2,'T''X','B',50,0),(9001,1,'T''X','A',40,0),(9003,3,'T''X','C',30,1)"));
    EXPECT_EQ(column(GridSettingsSQL("T'X"), "FItemID"), (QStringList{"9001", "9002"}));
    ASSERT_TRUE(run({GridWidthSQL("9001", "75"), GridCaptionSQL("9001", "甲'乙"), GridReadOnlySQL("9001", true),
                     GridAlignSQL("9001", 1), GridMustFillSQL("9001", true), GridReadOnlySQL("9002", false),
                     GridMustFillSQL("9002", false)}));
    // Read-only is stored inverted: true is saved as 0 and false as -1. Must-fill true is saved as
    // -1 and false as 0, so 9001 reads "0|...|-1" and 9002 reads "-1|0".
    EXPECT_EQ(value("select fwidth||'|'||fshowname||'|'||FReadOnly||'|'||falign||'|'||FNULL from pigridsetting "
                    "where FItemID=9001"),
              "75|甲'乙|0|1|-1");
    EXPECT_EQ(value("select FReadOnly||'|'||FNULL from pigridsetting where FItemID=9002"), "-1|0");
}

TEST_F(AdminSqlTest, UsersAndPermissions)
{
    using namespace usersql;
    ASSERT_TRUE(exec("insert into cq_user(FUserID,FUserName,FValid,FIfAdmin) values(9001,'Amy',1,1),(9002,'Bo''b',1,0),"
                     "(9003,'Cy',1,0)\r\n"
                     "insert into cq_Module(FModuleID,FParentID,FIndex) values(9100,0,1),(9101,9100,1),(9102,9100,2)\r\n"
                     "insert into cq_UserPermission(FUserID,FPermissionID) values(9002,910110),(9003,1)"));
    const int users = count(UserListSQL());
    EXPECT_GE(users, 3);
    // The query for other admins leaves out the given user.
    EXPECT_EQ(column(OtherAdminsSQL("9001"), "FUserID").contains("9001"), false);
    EXPECT_GE(count(OtherAdminsSQL("9002")), 1);

    // OwnPasswordSQL is given "amy" yet changes the row of user 9001 named 'Amy', so the name
    // matches without regard to case here.
    ASSERT_TRUE(run({PasswordSetSQL("9002", "AB"), ValidSetSQL("9002", false), OwnPasswordSQL("amy", "CD")}));
    EXPECT_EQ(value("select FPassword||'|'||FValid from cq_user where FUserID=9002"), "AB|0");
    EXPECT_EQ(value("select FPassword from cq_user where FUserID=9001"), "CD");

    // The padded id is trimmed. The candidates leave out the source user 9002 and the admin Amy,
    // but keep Cy.
    const QStringList candidates = column(CopyCandidatesSQL(" 9002 "), "FUserName");
    EXPECT_TRUE(candidates.contains("Cy") && !candidates.contains("Bo'b") && !candidates.contains("Amy"));
    EXPECT_EQ(GetFieldValue("cq_User", "FUserID", UserNameWhere("Bo'b")), "9002");
    // Copying replaces the target's rights: 9003 held right 1 before and only 910110 afterwards.
    ASSERT_TRUE(exec(PermissionCopyBatch("9002", "9003")));
    EXPECT_EQ(column("select FPermissionID from cq_UserPermission where FUserID=9003", "FPermissionID"),
              QStringList{"910110"});

    // A module's rights generated anew, listed with who holds them, granted and taken away.
    EXPECT_EQ(column(ClassModulesSQL(9100), "FModuleID"), (QStringList{"9101", "9102"}));
    // The test pairs index 0 with right 910110 and index 3 with right 910113, listed in that
    // order. The user column is empty where the user lacks the right, so 9002 first shows only
    // 910110.
    ASSERT_TRUE(run(ModuleRightsBatch(9101, {{0, "商品-新增"}, {3, "商品-'删除'"}})));
    EXPECT_EQ(column(ModuleRightsSQL("9002", "9101,9102"), "FName"), (QStringList{"商品-新增", "商品-'删除'"}));
    EXPECT_EQ(column(ModuleRightsSQL("9002", "9101"), "FUserID"), (QStringList{"9002", ""}));
    // Taking away 910110 and granting 910113 swaps which row carries 9002.
    ASSERT_TRUE(run(GrantStatements("9002", 910110, false) + GrantStatements("9002", 910113, true)));
    EXPECT_EQ(column(ModuleRightsSQL("9002", "9101"), "FUserID"), (QStringList{"", "9002"}));
    // Granting again what the user holds and taking away what he lacks changes nothing, so his
    // sessions go on (only a removed right ends them).
    const QString epoch = value("select IfNull(max(FEpoch),0) from cq_user_epoch where FUserID=9002");
    ASSERT_TRUE(run(GrantStatements("9002", 910110, false) + GrantStatements("9002", 910113, true)));
    EXPECT_EQ(column(ModuleRightsSQL("9002", "9101"), "FUserID"), (QStringList{"", "9002"}));
    EXPECT_EQ(value("select IfNull(max(FEpoch),0) from cq_user_epoch where FUserID=9002"), epoch);

    // Deleting a user also removes all of his permission rows.
    ASSERT_TRUE(exec(UserDeleteBatch("9002")));
    EXPECT_EQ(count("select FUserID from cq_user where FUserID=9002"), 0);
    EXPECT_EQ(count("select FUserID from cq_UserPermission where FUserID=9002"), 0);
}

TEST_F(AdminSqlTest, SaveListsAndSharedWindowStatements)
{
    // The company value " 456 " is saved trimmed.
    ASSERT_TRUE(run(adminsql::SettingsSaveStatements({{"默认单据行数", "15"}}, {{"FCPhone", " 456 "}})));
    EXPECT_EQ(value("select fparameter from pisysparameter where fname='默认单据行数'"), "15");
    EXPECT_EQ(value("select FCPhone from cqcompanyinfo where FItemID=1"), "456");

    // The save bundle holds two clash counts and the update; zero for both means neither the name
    // nor the prefix is already used by another kind.
    const auto kind = adminsql::BillKindSaveSQL("103", "新'名", "XP", "备注");
    EXPECT_EQ(count(kind.nameCount), 0);
    EXPECT_EQ(count(kind.prefixCount), 0);
    ASSERT_TRUE(exec(kind.update));
    EXPECT_EQ(value("select FCaptionName||'|'||FPrefix from cqStockBillType where FTypeID=103"), "新'名|XP");

    ASSERT_TRUE(exec("delete from wx_user_list\r\n"
                     "insert into wx_user_list(FItemID,FName,FOpenID,FValid) values(2,'乙','o2',1),(1,'甲','o1',null),"
                     "(3,'丙','o3',0)\r\n"
                     "insert into cqproductclass(FClassID,FParentID,FName) values(9001,0,'A''1'),(9002,0,'B')\r\n"
                     "insert into cq_Module(FModuleID,FParentID,FIndex,FHide) values(9100,0,99,0),(9101,9100,2,0),"
                     "(9102,9100,1,null),(9103,9100,0,1)"));
    // Row 3 (FValid 0) is left out, while row 1, whose FValid is null, is kept. Rows come in
    // FItemID order.
    EXPECT_EQ(column(sharedsql::WxUsersSQL(QString()), "FItemID"), (QStringList{"1", "2"}));
    // The extra condition is appended as raw SQL text, so it carries its own leading " and".
    EXPECT_EQ(column(sharedsql::WxUsersSQL(" and FName like '%乙%'"), "FOpenID"), QStringList{"o2"});
    // The table name is trimmed. Class 9001's name counts once when 9002 is the class excluded,
    // and zero when 9001 excludes itself.
    EXPECT_EQ(count(sharedsql::ClassNameCountSQL(" cqproductclass ", "A'1", 9002)), 1);
    EXPECT_EQ(count(sharedsql::ClassNameCountSQL("cqproductclass", "A'1", 9001)), 0);
    // A table that is not a class table, or a missing id, gives an empty statement instead of a
    // query.
    EXPECT_EQ(sharedsql::ClassNameCountSQL("cqproduct", "A'1", 9001), QString());   // not a class table
    EXPECT_EQ(sharedsql::ClassNameCountSQL("cqproductclass", "A'1", std::nullopt), QString());
    // The hidden module 9103 is left out; each parent's modules come in index order.
    const QStringList modules = column(sharedsql::ModuleTreeSQL(), "FModuleID");
    EXPECT_FALSE(modules.contains("9103"));
    EXPECT_LT(modules.indexOf("9100"), modules.indexOf("9102"));
    EXPECT_LT(modules.indexOf("9102"), modules.indexOf("9101"));
}

