#include "server/DataSet.h"

#include <gtest/gtest.h>

using tavrin::DataSet;
using tavrin::FieldType;

namespace {
DataSet sample()
{
    DataSet ds;
    ds.setFields({{"FItemID", FieldType::Integer}, {"FName", FieldType::Text}, {"FQty", FieldType::Float}});
    ds.appendRow({1, "甲", 0.1 + 0.2});
    ds.appendRow({2, "乙", 5.0});
    ds.appendRow({3, "丙", QVariant()});
    return ds;
}
} // namespace

TEST(DataSet, FieldsAreFoundWithoutRegardToCase)
{
    DataSet ds = sample();
    EXPECT_EQ(ds.fieldIndex("fitemid"), 0);
    EXPECT_EQ(ds.fieldIndex("FNAME"), 1);
    EXPECT_EQ(ds.fieldIndex("nope"), -1);
    EXPECT_EQ(ds.text("fname"), "甲");
    EXPECT_EQ(ds.text("nope"), "");
}

TEST(DataSet, CursorWalksVisibleRecords)
{
    DataSet ds = sample();
    QStringList names;
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.text("FName");
    EXPECT_EQ(names, QStringList({"甲", "乙", "丙"}));

    DataSet empty;
    empty.setFields({{"a", FieldType::Text}});
    empty.first();
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
    EXPECT_EQ(empty.recNo(), -1);
}

TEST(DataSet, RealsPrintAtFifteenDigitsAndNullsAsEmpty)
{
    DataSet ds = sample();
    ds.first();
    EXPECT_EQ(ds.text("FQty"), "0.3");
    ds.next();
    EXPECT_EQ(ds.text("FQty"), "5");
    ds.next();
    EXPECT_EQ(ds.text("FQty"), "");
    EXPECT_TRUE(ds.isNull("FQty"));
    EXPECT_EQ(ds.asFloat("FQty"), 0.0);
}

TEST(DataSet, FilterLocateAndIndependentCopies)
{
    DataSet ds = sample();
    ds.setFilter([](const DataSet &d, int row) { return d.rawValue(row, 0).toInt() >= 2; });
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.text("FName"), "乙");
    EXPECT_TRUE(ds.locate("fname", "丙"));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_FALSE(ds.locate("fname", "甲"));  // hidden by the filter
    EXPECT_EQ(ds.recNo(), 1);

    DataSet copy = ds;
    copy.clearFilter();
    copy.setValue("FName", "改");
    EXPECT_EQ(copy.recordCount(), 3);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.textAt(0, "FName"), "乙");
    EXPECT_EQ(copy.textAt(0, "FName"), "改");
}
