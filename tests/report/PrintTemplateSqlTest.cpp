// The print chooser's statements, run on the test data set.
#include "common/PrintTemplateSql.h"
#include "common/uniPublic.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "support/CloudFixture.h"

#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

TEST_F(CloudTest, PrintTemplateStatementsRunOnTheDataSet)
{
    QString hint;
    ASSERT_TRUE(DATASRV_ExecBatch(QStringLiteral("delete from cq_doc_template\r\n"
                                                 "insert into cq_doc_template(FItemID,FName,FGongneng,FDescription,FIndex) values"
                                                 "(1,'甲',103,'d''1',2),(2,'乙',103,'d2',1),(3,'丙',102,'d3',0)\r\n"
                                                 "insert into cqStockBill(FInterID,FType,FBillNo) values(9001,103,'XS-9001')"),
                                  hint))
        << hint.toStdString();
    auto ids = [](const QString &sql) {
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.textAt(r, QStringLiteral("FItemID"));
        return out;
    };
    // One kind by position, or every kind by kind first.
    EXPECT_EQ(ids(printsql::TemplatesSQL(103)), (QStringList{"2", "1"}));
    EXPECT_EQ(ids(printsql::TemplatesSQL(0)), (QStringList{"3", "2", "1"}));
    EXPECT_EQ(GetFieldValue(QStringLiteral("cq_doc_template"), QStringLiteral("FDescription"), printsql::TemplateWhere(1)),
              QStringLiteral("d'1"));
    ASSERT_TRUE(DATASRV_ExecSQL(printsql::TemplateDeleteSQL(2), hint)) << hint.toStdString();
    EXPECT_EQ(ids(printsql::TemplatesSQL(0)), (QStringList{"3", "1"}));

    // A name is in use unless only the template itself bears it; a quote in a name stays text.
    EXPECT_EQ(CountForDecision(printsql::TemplateNameUsedSQL(QStringLiteral("甲"), 0)), 1);
    EXPECT_EQ(CountForDecision(printsql::TemplateNameUsedSQL(QStringLiteral("甲"), 1)), 0);
    EXPECT_EQ(CountForDecision(printsql::TemplateNameUsedSQL(QStringLiteral("x' or '1'='1"), 0)), 0);
    // A new template goes before the kind's first one; an edit changes its name and description.
    EXPECT_EQ(GetMinMinusOne(QStringLiteral("cq_doc_template"), QStringLiteral("FIndex"), printsql::KindWhere(103)),
              QStringLiteral("1"));
    ASSERT_TRUE(DATASRV_ExecSQL(printsql::TemplateInsertSQL(7, QStringLiteral("丁'新"), 103, QStringLiteral("d4"), 1), hint))
        << hint.toStdString();
    EXPECT_EQ(ids(printsql::TemplatesSQL(103)), (QStringList{"7", "1"}));
    ASSERT_TRUE(DATASRV_ExecSQL(printsql::TemplateUpdateSQL(7, QStringLiteral("戊"), QStringLiteral("d5")), hint))
        << hint.toStdString();
    EXPECT_EQ(GetFieldValue(QStringLiteral("cq_doc_template"), QStringLiteral("FName||FDescription||FDefault"),
                            printsql::TemplateWhere(7)),
              QStringLiteral("戊d50"));

    // A delivery note not yet marked is marked printed.
    QString flag = QStringLiteral("x");
    ASSERT_TRUE(DATASRV_GetValue(printsql::PrintedFlagSQL(9001), flag));
    EXPECT_TRUE(flag.trimmed().isEmpty());
    ASSERT_TRUE(DATASRV_ExecSQL(printsql::MarkPrintedSQL(9001), hint)) << hint.toStdString();
    ASSERT_TRUE(DATASRV_GetValue(printsql::PrintedFlagSQL(9001), flag));
    EXPECT_EQ(flag, QStringLiteral("已打印"));
}
