/*
 * Checks DataSet, an in-memory table made of a field list, rows of QVariant cells, a cursor, an
 * optional row filter and text rendering of values. Most tests build the three-row sample and walk
 * it with first/next/eof, look fields up by name without regard to case, filter and locate, and
 * take copies that must not see later edits. Others check that stored values come back with the
 * same type and content, that cells appended one at a time fill rows, and that edits to one cell
 * leave the others as they were.
 */
#include "server/DataSet.h"

#include <QDate>
#include <limits>
#include <gtest/gtest.h>

using tavrin::DataSet;
using tavrin::FieldType;

namespace {
// Row 1's FQty is 0.1+0.2, which as a double is 0.30000000000000004 and should print as "0.3" at
// fifteen digits. Row 3's FQty is an invalid QVariant, which should read back as "", as null and
// as 0.0.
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
    // The loop visits each visible record once, and eof turns true after the last one, so exactly
    // three names are collected in row order.
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.text("FName");
    EXPECT_EQ(names, QStringList({"甲", "乙", "丙"}));

    DataSet empty;
    empty.setFields({{"a", FieldType::Text}});
    // With fields but no rows, first() leaves the cursor before any record: bof and eof are both
    // true and recNo is -1.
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
    // The filter keeps ids 2 and 3, so the count is 2 and the cursor starts on 乙. recNo counts
    // visible records, so 丙 (raw row 2) is at 1. A failed locate leaves the cursor where it was.
    ds.setFilter([](const DataSet &d, int row) { return d.rawValue(row, 0).toInt() >= 2; });
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.text("FName"), "乙");
    EXPECT_TRUE(ds.locate("fname", "丙"));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_FALSE(ds.locate("fname", "甲"));  // hidden by the filter
    EXPECT_EQ(ds.recNo(), 1);

    // textAt takes a visible index. For the filtered ds, index 0 is 乙. The copy has no filter, so
    // its index 0 is raw row 0, which setValue renamed, while ds still shows 乙.
    DataSet copy = ds;
    copy.clearFilter();
    copy.setValue("FName", "改");
    EXPECT_EQ(copy.recordCount(), 3);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.textAt(0, "FName"), "乙");
    EXPECT_EQ(copy.textAt(0, "FName"), "改");
}

TEST(DataSet, KeepsEveryValueAsItWasGiven)
{
    // An invalid QVariant and a typed null QString both count as null. int and qint64 map to
    // Integer, and QDate, the typed null and uint map to Other. A text cell views its UTF-8 bytes:
    // "a", NUL, "b", CR, LF are 5 bytes.
    const QVariantList values{QVariant(),
                              QVariant(int(7)),
                              QVariant(qint64(-9223372036854775807LL - 1)),
                              QVariant(0.25),
                              QVariant(true),
                              QString("中文"),
                              QString("a") + QChar(0) + "b\r\n",
                              QString(),
                              QByteArray("\x00\x01", 2),
                              QVariant(QDate(2024, 1, 2)),
                              QVariant(QMetaType::fromType<QString>()),   // a typed null
                              QVariant(uint(3))};
    DataSet ds;
    for (int i = 0; i < values.size(); ++i)
        ds.addField(QString("c%1").arg(i));
    ds.appendRow(values);
    ds.appendRow({1});   // the rest padded with nulls
    ds.first();
    for (int i = 0; i < values.size(); ++i) {
        const QString f = QString("c%1").arg(i);
        EXPECT_EQ(ds.value(i).typeId(), values[i].typeId()) << i;
        EXPECT_EQ(ds.value(i), values[i]) << i;
        EXPECT_EQ(ds.text(f), DataSet::valueToText(values[i])) << i;
        EXPECT_EQ(ds.isNull(f), !values[i].isValid() || values[i].isNull()) << i;
        EXPECT_EQ(ds.rawRow(0).at(i), values[i]) << i;
    }
    EXPECT_EQ(ds.asInt("c1"), 7);
    EXPECT_EQ(ds.asBytes("c8"), QByteArray("\x00\x01", 2));
    // Read in place.
    using V = DataSet::CellView;
    const QList<V::Kind> kinds{V::Null, V::Integer, V::Integer, V::Real, V::Boolean, V::Text,
                               V::Text, V::Text, V::Bytes, V::Other, V::Other, V::Other};
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(ds.cellView(0, i).kind, kinds[i]) << i;
    EXPECT_EQ(ds.cellView(0, 2).integer, std::numeric_limits<qint64>::min());
    EXPECT_EQ(ds.cellView(0, 5).bytes, QByteArrayView("中文"));
    EXPECT_EQ(ds.cellView(0, 6).bytes.size(), 5);
    EXPECT_EQ(ds.cellView(5, 0).kind, V::Null);   // no such row
    ds.next();
    EXPECT_EQ(ds.value("c0").toInt(), 1);
    EXPECT_TRUE(ds.isNull("c5"));

    // Cell by cell, as the transport fills it: a short row is padded, cells past the last column go.
    DataSet cells;
    // Row 1 gets two cells and endRow, so c is padded with null. Row 2 gets four cells, and the
    // fourth is dropped. An integer cell is stored as LongLong, a real in column a prints "0.5",
    // and false in a text column prints "False".
    cells.setFields({{"a", FieldType::Integer}, {"b", FieldType::Text}, {"c", FieldType::Blob}});
    cells.appendIntegerCell(5);
    cells.appendTextCell("乙", 3);
    cells.endRow();
    cells.appendRealCell(0.5);
    cells.appendBoolCell(false);
    cells.appendBlobCell("\xff", 1);
    cells.appendTextCell("dropped", 7);
    cells.endRow();
    ASSERT_EQ(cells.recordCount(), 2);
    EXPECT_EQ(cells.value("a").typeId(), QMetaType::LongLong);
    EXPECT_EQ(cells.text("b"), "乙");
    EXPECT_TRUE(cells.isNull("c"));
    cells.next();
    EXPECT_EQ(cells.text("a"), "0.5");
    EXPECT_EQ(cells.text("b"), "False");
    EXPECT_EQ(cells.asBytes("c"), QByteArray("\xff"));
}

TEST(DataSet, EditsRemovalsAndNewColumnsLeaveTheOtherCellsAlone)
{
    DataSet ds;
    ds.setFields({{"FID", FieldType::Integer}, {"FName", FieldType::Text}});
    for (int i = 0; i < 100; ++i)
        ds.appendRow({i, QString("名%1").arg(i)});
    // This copy is taken before 2000 text replacements, a row removal and a new column, and it
    // must still show 100 rows, 2 fields and the original names.
    const DataSet before = ds;
    // Replaced texts leave their bytes behind until the buffer is rebuilt.
    for (int k = 0; k < 2000; ++k)
        ds.setRawValue(0, 1, QString(100, QChar('x')) + QString::number(k));
    EXPECT_EQ(ds.rawValue(0, 1).toString(), QString(100, QChar('x')) + "1999");
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(ds.rawValue(i, 1).toString(), QString("名%1").arg(i));
    // Removing raw row 10 shifts later rows up, so index 10 now holds 名11. The new column reads
    // invalid for existing rows until a value is set at the cursor.
    ds.removeRow(10);
    EXPECT_EQ(ds.rawRowCount(), 99);
    EXPECT_EQ(ds.rawValue(10, 1).toString(), "名11");
    ds.addField("FNew");
    EXPECT_FALSE(ds.rawValue(98, 2).isValid());
    EXPECT_EQ(ds.rawValue(98, 1).toString(), "名99");
    ASSERT_TRUE(ds.setRecNo(5));
    EXPECT_TRUE(ds.setValue("fnew", "新"));
    EXPECT_EQ(ds.textAt(5, "FNEW"), "新");
    // The copy taken first saw none of it.
    EXPECT_EQ(before.rawRowCount(), 100);
    EXPECT_EQ(before.fieldCount(), 2);
    EXPECT_EQ(before.rawValue(0, 1).toString(), "名0");
    EXPECT_EQ(before.rawValue(10, 1).toString(), "名10");
}
