// The plain list of the administration and picker windows: placeholder row, numbering, sorting by
// a title click with renumbering, and the current row's id.
#include "common/ui/PlainGrid.h"
#include "server/DataSet.h"

#include <QHeaderView>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QStringList column(const QTableWidget &g, int c)
{
    QStringList out;
    for (int r = 0; r < g.rowCount(); ++r)
        out << (g.item(r, c) ? g.item(r, c)->text() : QString());
    return out;
}

} // namespace

TEST(PlainGridTest, NumbersSortsAndReadsTheCurrentRow)
{
    QTableWidget g;
    PlainGrid *list = PlainGrid::attach(&g, {QString(), QStringLiteral("ID"), QStringLiteral("名称")}, 1);
    EXPECT_TRUE(g.isColumnHidden(1));
    EXPECT_EQ(g.editTriggers(), QAbstractItemView::NoEditTriggers);
    // Empty: the header and one blank row without an id.
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(list->recordCount(), 0);
    EXPECT_EQ(list->currentId(), QString());

    DataSet ds;
    ds.addField(QStringLiteral("FItemID"), FieldType::Integer);
    ds.addField(QStringLiteral("FName"));
    ds.appendRow({7, QStringLiteral("乙")});
    ds.appendRow({3, QStringLiteral("甲")});
    ds.appendRow({9, QStringLiteral("丙")});
    list->fill(ds, {QStringLiteral("fitemid"), QStringLiteral("FNAME")});
    EXPECT_EQ(column(g, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(list->currentId(), QStringLiteral("7"));

    // A title click sorts by that column and numbers the rows again; a second click reverses.
    g.horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(column(g, 2), (QStringList{"丙", "乙", "甲"}));   // Unicode order of the three
    EXPECT_EQ(column(g, 0), (QStringList{"1", "2", "3"}));
    g.horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(column(g, 2), (QStringList{"甲", "乙", "丙"}));
    EXPECT_EQ(column(g, 0), (QStringList{"1", "2", "3"}));
    g.horizontalHeader()->sectionClicked(0);   // the number column does not sort
    EXPECT_EQ(column(g, 2), (QStringList{"甲", "乙", "丙"}));

    g.setCurrentCell(2, 2);
    EXPECT_EQ(list->currentId(), QStringLiteral("9"));
    EXPECT_EQ(list->currentText(2), QStringLiteral("丙"));
    EXPECT_EQ(list->rowOfId(QStringLiteral("3")), 0);
    EXPECT_EQ(list->rowOfId(QStringLiteral("4")), -1);

    // Filled again without rows: back to the placeholder.
    list->fill(DataSet(), {QStringLiteral("FItemID"), QStringLiteral("FName")});
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(column(g, 0), (QStringList{""}));
    EXPECT_EQ(list->currentId(), QString());
}
