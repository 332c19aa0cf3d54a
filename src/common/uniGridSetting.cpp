/*
 * Free functions for the grid column settings. The query text is built from a table name,
 * LoadGridCols runs it and ReadGridCols turns each row into a TCols record.
 * BuildSaveGridSettingSQL writes positions and widths back per FItemID. SumColumnTexts adds up the
 * cell texts of a column, and MaterialToColumnField maps the MATERIALTOCOLUMN parameter to a field
 * name.
 */
#include "common/uniGridSetting.h"
#include "common/SqlText.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

namespace tavrin {

QString BuildGridSettingSQL(const QString &TableName)
{
    // Hidden columns (fhide other than 0) are left out, and findex gives the display order.
    return QStringLiteral("select * from pigridsetting where ftablename=") + SqlQuote(TableName) +
           QStringLiteral(" and fhide=0 order by findex asc ");
}

QList<TCols> ReadGridCols(const DataSet &rows)
{
    QList<TCols> out;
    // The cursor walk runs on a local DataSet made from rows, since rows is const.
    DataSet ds = rows;
    for (ds.first(); !ds.eof(); ds.next()) {
        TCols c;
        c.FItemID = int(ds.asInt(QStringLiteral("FItemID")));
        c.FCOLID = int(ds.asInt(QStringLiteral("FCOLID")));
        c.findex = int(ds.asInt(QStringLiteral("findex")));
        c.ftablename = ds.text(QStringLiteral("ftablename"));
        c.fshowname = ds.text(QStringLiteral("fshowname"));
        c.ffieldname = ds.text(QStringLiteral("ffieldname"));
        c.fwidth = int(ds.asInt(QStringLiteral("fwidth")));
        c.ftype = ds.text(QStringLiteral("ftype"));
        c.falign = int(ds.asInt(QStringLiteral("falign")));
        c.FIsSave = int(ds.asInt(QStringLiteral("FIsSave")));
        c.FReadOnly = int(ds.asInt(QStringLiteral("FReadOnly")));
        c.FCalc = ds.text(QStringLiteral("FCalc"));
        c.FHint = ds.text(QStringLiteral("FHint"));
        c.FEDITORTYPE = ds.text(QStringLiteral("FEDITORTYPE"));
        c.FNULL = int(ds.asInt(QStringLiteral("FNULL")));
        c.FSTR1 = ds.text(QStringLiteral("FSTR1"));
        c.FSTR2 = ds.text(QStringLiteral("FSTR2"));
        c.FSTR3 = ds.text(QStringLiteral("FSTR3"));
        c.FSTR4 = ds.text(QStringLiteral("FSTR4"));
        c.FSTR5 = ds.text(QStringLiteral("FSTR5"));
        out << c;
    }
    return out;
}

std::optional<QList<TCols>> LoadGridCols(const QString &TableName)
{
    const QString sql = BuildGridSettingSQL(TableName);
    if (sql.isEmpty())
        return std::nullopt;
    DataSet ds;
    // A failed open returns no value, unlike a table with no settings rows, which returns an empty
    // list.
    if (!DATASRV_OpenDataSet(sql, ds))
        return std::nullopt;
    return ReadGridCols(ds);
}

QStringList BuildSaveGridSettingSQL(const QList<GridColumnState> &columns)
{
    QStringList out;
    for (const GridColumnState &c : columns) {
        // The match ignores case, so "FRowID" and "frowid" are skipped as well.
        if (c.cols.ffieldname.toUpper() == QLatin1String("FROWID"))
            continue;
        // For example, position 3, width 120 and FItemID 57 give " update pigridsetting  set
        // FIndex=3,FWidth=120 where FItemID=57".
        out << QStringLiteral(" update pigridsetting  set FIndex=") + QString::number(c.position) +
                   QStringLiteral(",FWidth=") + QString::number(c.width) + QStringLiteral(" where FItemID=") +
                   QString::number(c.cols.FItemID);
    }
    return out;
}

QString SumColumnTexts(const QStringList &cells, int Kind)
{
    Decimal sum;
    for (const QString &cell : cells) {
        const QString t = cell.trimmed();
        // Blank cells add nothing, so a column of blanks sums to zero.
        if (t.isEmpty())
            continue;
        const auto v = Decimal::parse(t, EmptyText::IsZero);
        // A single cell that does not parse makes the whole result "0.00", whatever Kind is and
        // whatever was already summed.
        if (!v)
            return QStringLiteral("0.00");
        sum += *v;
    }
    // For example, "1.5", "" and "2" with Kind 1 give 3.5, formatted with QtyPattern(); any Kind
    // other than 1–3 uses "0.00".
    switch (Kind) {
    case 1: return sum.format(QtyPattern());
    case 2: return sum.format(PricePattern());
    case 3: return sum.format(JinePattern());
    default: return sum.format(QStringLiteral("0.00"));
    }
}

QString MaterialToColumnField()
{
    const QString v = gSysParas.MATERIALTOCOLUMN();
    if (v == QStringLiteral("推导性数量1列"))
        return QStringLiteral("FTDQTY1");
    if (v == QStringLiteral("计量单位列"))
        return QStringLiteral("FUNIT");
    // Any other value, including "数量列" and an empty one, falls back to FQTY.
    return QStringLiteral("FQTY");
}

} // namespace tavrin
