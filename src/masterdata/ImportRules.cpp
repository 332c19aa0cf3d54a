/*
 * Validates and saves sheet rows as customers or products. Cells come from a workbook or a CSV
 * file. The header is compared with the grid's columns, and the data rows are cut to the grid's
 * width, with column 0 holding a running row number. RunImport drops blank rows, then runs
 * CheckImportRows. Those checks catch duplicates within the file through RowsByKey and duplicates
 * in the database through ImportExistingValues, which caches each query's values. It then reads
 * the class number, the next id and the next index, builds one insert per row and sends them all
 * as one batch.
 */
#include "masterdata/ImportRules.h"

#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "server/DataSet.h"
#include "server/SqlConnection.h"
#include "server/uniComDataSrv.h"

#include <QFileInfo>
#include <QSet>

namespace tavrin {

namespace {

const QString kCustomer = QStringLiteral("客户");
const QString kSupplier = QStringLiteral("供应商");

// Messages count rows from 1, so callers pass r + 1.
QString rowNo(int i) { return QStringLiteral("第[ %1 ] 行").arg(i); }
QString twoRows(int i, int j) { return QStringLiteral("第[ %1 ] 行与第[ %2 ] 行").arg(i).arg(j); }
const QString kNoRepeat = QStringLiteral("；系统导入不允许重复，请检查！");
const QString kExists = QStringLiteral("已经存在系统资料库；系统导入不允许重复，请检查！");

ImportOutcome refused(const QString &text) { return ImportOutcome{ImportOutcome::Result::Refused, text, 0}; }
ImportOutcome readFailed() { return ImportOutcome{ImportOutcome::Result::ReadFailed, QString(), 0}; }
// Carries the server's hint, when there is one, as the outcome's text.
ImportOutcome writeFailed(const QString &hint = QString())
{
    return ImportOutcome{ImportOutcome::Result::WriteFailed, hint, 0};
}

// The rows of each non-empty key: its first two rows, to name "another row" in O(1).
class RowsByKey {
public:
    // Empty keys are ignored, so blank cells never count as duplicates. Only the first two rows of
    // a key are kept, which is enough for other(): if a key is in rows 3, 5 and 8, the pair is
    // (3,5), other(key,3) gives 5 and other(key,8) gives 3.
    void add(const QString &key, int row)
    {
        if (key.isEmpty())
            return;
        auto it = m_rows.find(key);
        if (it == m_rows.end())
            m_rows.insert(key, {row, -1});
        else if (it->second < 0)
            it->second = row;
    }
    // The first row other than `row` with this key; -1 when none.
    int other(const QString &key, int row) const
    {
        const auto it = m_rows.constFind(key);
        if (it == m_rows.constEnd())
            return -1;
        // When the asking row is the first one, the second is returned, and it stays -1 if the key
        // is unique.
        return it->first != row ? it->first : it->second;
    }

private:
    QHash<QString, std::pair<int, int>> m_rows;
};

RowsByKey rowsByRole(const ImportTable &t, const QString &role)
{
    RowsByKey out;
    for (int r = 0; r < t.rows.size(); ++r)
        out.add(t.text(r, role), r);
    return out;
}

// A cell that must be new: another row with it, or an existing one, refuses. `what` names it in
// the messages (商户名称, 产品编码...). Empty cells pass.
std::optional<ImportOutcome> checkUnique(const QString &value, int r, const RowsByKey &rows,
                                         ImportExistingValues &existing, const QString &existingSql,
                                         const QString &what)
{
    // The file check runs first and needs no server read. The database set is fetched only for
    // values that are unique within the file.
    if (value.isEmpty())
        return std::nullopt;
    const int j = rows.other(value, r);
    if (j >= 0)
        return refused(twoRows(r + 1, j + 1) + what + QStringLiteral("相同") + kNoRepeat);
    const QSet<QString> *known = existing.values(existingSql);
    // A null set means the read failed, and the whole check ends with ReadFailed rather than a
    // refusal.
    if (!known)
        return readFailed();
    if (known->contains(value))
        return refused(rowNo(r + 1) + what + kExists);
    return std::nullopt;
}

std::optional<ImportOutcome> checkCustomerRow(ImportTable &t, int r, const RowsByKey &names, const RowsByKey &codes,
                                              ImportExistingValues &existing)
{
    const QString name = t.text(r, QStringLiteral("FNAME"));
    if (name.isEmpty())
        return refused(rowNo(r + 1) + QStringLiteral("商户名称不能为空，请检查！"));
    if (auto o = checkUnique(name, r, names, existing, importsql::ExistingCustomerNamesSQL(), QStringLiteral("商户名称")))
        return o;
    if (auto o = checkUnique(t.text(r, QStringLiteral("FBIANMA")), r, codes, existing, importsql::ExistingCustomerCodesSQL(),
                             QStringLiteral("商户编码")))
        return o;
    const QString type = t.text(r, QStringLiteral("FTYPE"));
    // A type other than the two known ones is rewritten in the table to the customer type, so the
    // saved batch carries the corrected value. An empty type is left as it is.
    if (!type.isEmpty() && type != kCustomer && type != kSupplier)
        t.setText(r, QStringLiteral("FTYPE"), kCustomer);
    for (const importsql::ImportNumberRole &n : importsql::ImportNumberRoles(importsql::ImportKind::Customers))
        if (t.column(n.role) > 0 && !SqlNumber(t.text(r, n.role), EmptyText::IsZero))
            return refused(rowNo(r + 1) + n.meaning + QStringLiteral("输入不正确，请检查！"));
    return std::nullopt;
}

QString productKey(const ImportTable &t, int r)
{
    return importsql::ImportProductKey(t.text(r, QStringLiteral("FNAME")), t.text(r, QStringLiteral("FXINGHAO")),
                            t.text(r, QStringLiteral("FUNIT")));
}

std::optional<ImportOutcome> checkProductRow(const ImportTable &t, int r, const RowsByKey &codes,
                                             const RowsByKey &barcodes, const RowsByKey &keys,
                                             ImportExistingValues &existing)
{
    if (auto o = checkUnique(t.text(r, QStringLiteral("FBIANMA")), r, codes, existing, importsql::ExistingProductCodesSQL(),
                             QStringLiteral("产品编码")))
        return o;
    if (auto o = checkUnique(t.text(r, QStringLiteral("FTIAOMA")), r, barcodes, existing,
                             importsql::ExistingProductBarcodesSQL(), QStringLiteral("条形码")))
        return o;
    // A product needs a name, a spec or both; with both empty, no key can identify it.
    if (t.text(r, QStringLiteral("FNAME")).isEmpty() && t.text(r, QStringLiteral("FXINGHAO")).isEmpty())
        return refused(rowNo(r + 1) + QStringLiteral("[产品名称]+[规格]不能为空，请检查！"));
    const QString key = productKey(t, r);
    const int j = keys.other(key, r);
    if (j >= 0)
        return refused(twoRows(r + 1, j + 1) + QStringLiteral("产品资料完全相同") + kNoRepeat);
    // The same key is looked up in the database, read once through the cache.
    const QSet<QString> *known = existing.values(importsql::ExistingProductKeysSQL());
    if (!known)
        return readFailed();
    if (known->contains(key))
        return refused(rowNo(r + 1) + QStringLiteral("产品资料") + kExists);
    // The unit is checked only after the key checks, so a duplicate is reported before a missing
    // unit.
    if (t.text(r, QStringLiteral("FUNIT")).isEmpty())
        return refused(rowNo(r + 1) + QStringLiteral("单位不能为空，请检查！"));
    for (const importsql::ImportNumberRole &n : importsql::ImportNumberRoles(importsql::ImportKind::Products)) {
        const QString cell = t.text(r, n.role);
        // Empty product number cells pass; a non-empty cell must pass IsFloat.
        if (t.column(n.role) > 0 && !cell.isEmpty() && !IsFloat(cell))
            return refused(rowNo(r + 1) + n.meaning + QStringLiteral("输入不正确，请检查！"));
    }
    return std::nullopt;
}

// Same rules as NextId: a failed read or non-integer text yields nothing.
std::optional<qint64> maxPlusOne(const QString &table, const QString &field, const QString &where)
{
    const auto v = GetMaxPlusOne(table, field, where);
    if (!v)
        return std::nullopt;
    const auto n = ParseInteger(*v, EmptyText::IsError);
    if (!n)
        return std::nullopt;
    return *n;
}

} // namespace

QString ImportSuccessText(const QString &className, int count)
{
    return QStringLiteral("在分类【") + className + QStringLiteral("】下成功导入了【") + QString::number(count) +
           QStringLiteral("】个资料！");
}

// ---- The grid without its widget ---------------------------------------------------------------

int ImportTable::column(const QString &role) const
{
    // Returns a 1-based position because row cell 0 holds the row number, and 0 means the column
    // is absent. Field names are trimmed and compared case-insensitively, and the first match
    // wins.
    for (int c = 0; c < cols.size(); ++c)
        if (cols.at(c).ffieldname.trimmed().compare(role, Qt::CaseInsensitive) == 0)
            return c + 1;
    return 0;
}

QString ImportTable::text(int row, const QString &role) const
{
    const int c = column(role);
    // An absent column or a row out of range gives an empty string, and value() also returns empty
    // for a short row. Every result is trimmed.
    if (c <= 0 || row < 0 || row >= rows.size())
        return QString();
    return rows.at(row).value(c).trimmed();
}

void ImportTable::setText(int row, const QString &role, const QString &text)
{
    const int c = column(role);
    if (c <= 0 || row < 0 || row >= rows.size())
        return;
    QStringList &r = rows[row];
    // A row shorter than the column is padded with empty cells before the write.
    while (r.size() <= c)
        r << QString();
    r[c] = text;
}

QList<QPair<QString, QString>> ImportTable::savedCells(int row) const
{
    QList<QPair<QString, QString>> out;
    // Only columns with FIsSave equal to 0 go into the insert. Each value is taken at c + 1 to
    // skip the row number.
    for (int c = 0; c < cols.size(); ++c)
        if (cols.at(c).FIsSave == 0)
            out.append({cols.at(c).ffieldname.trimmed(), rows.value(row).value(c + 1)});
    return out;
}

QString ImportUnreadableText(const QString &file, const SheetError &why)
{
    return SheetErrorText(file, why) + QStringLiteral("！");
}

QString ImportReadFailedText(const QString &file, const SheetError &why)
{
    return kImportReadFailed + QLatin1Char('\n') + ImportUnreadableText(file, why);
}

SheetReadOptions ImportReadOptions(int columnCount)
{
    SheetReadOptions options;
    // One extra column for the row numbers; a negative count is treated as 0.
    options.columns = qMax(0, columnCount) + 1;
    return options;
}

std::optional<SheetCells> ReadImportCells(const ImportSource &source, SheetError *error, const SheetReadOptions &options)
{
    // The sheet name is used only for workbooks; CSV files have a single table.
    return source.workbook ? ReadSheetCells(source.file.trimmed(), source.sheet.trimmed(), error, options)
                           : ReadCsvCells(source.file.trimmed(), error, options);
}

std::optional<QList<QStringList>> LoadImportRows(const ImportSource &source, int columnCount, SheetError *error)
{
    const auto cells = ReadImportCells(source, error, ImportReadOptions(columnCount));
    if (!cells)
        return std::nullopt;
    return ImportRowsFromSheet(*cells, columnCount);
}

namespace {

// A header text as compared: no white space, case folded.
QString headerKey(const QString &text)
{
    // Spaces are removed and the case is folded: " Unit Price " becomes "unitprice".
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out.toCaseFolded();
}

// The caption without a closing bracketed note: "每件数量（件数规格）" gives "每件数量".
QString captionWithoutNote(const QString &caption)
{
    const QString t = caption.trimmed();
    // Both the full-width and the ASCII closing bracket count. open must be above 0, so a caption
    // that is entirely a bracketed note is kept whole.
    const bool wide = t.endsWith(QChar(0xFF09));
    if (!wide && !t.endsWith(QLatin1Char(')')))
        return t;
    const qsizetype open = t.lastIndexOf(wide ? QChar(0xFF08) : QLatin1Char('('));
    return open > 0 ? t.left(open).trimmed() : t;
}

// "B" for 1, "AA" for 26: the file's column letters of a zero-based column.
QString columnLetters(int col)
{
    QString out;
    // Bijective base 26: 1 gives "B", 26 gives "AA", and 0 gives "A", the row-number column.
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        out.prepend(QChar(u'A' + (c - 1) % 26));
    return out;
}

} // namespace

QList<ImportHeaderMismatch> ImportHeaderMismatches(const SheetCells &cells, const QList<TCols> &cols)
{
    QList<ImportHeaderMismatch> out;
    if (cells.isEmpty())
        return out;
    // The file's width: past its last cell the file simply ends, and the grid's columns there stay
    // blank whatever their captions.
    qsizetype width = 0;
    // Only the widest row counts, since a short header row does not mean the file is narrow.
    for (const QStringList &row : cells)
        width = qMax(width, row.size());
    const QStringList &header = cells.first();
    // Grid column c is file column c + 1. Columns past the file's width are skipped rather than
    // reported as blank.
    for (int c = 0; c < cols.size() && c + 1 < width; ++c) {
        const QString found = header.value(c + 1).trimmed();
        const QString key = headerKey(found);
        const TCols &col = cols.at(c);
        // An empty header cell always counts as a mismatch. A non-empty one may match the caption,
        // the caption without its note or the field name.
        if (!key.isEmpty() && (key == headerKey(col.fshowname) || key == headerKey(captionWithoutNote(col.fshowname)) ||
                               key == headerKey(col.ffieldname)))
            continue;
        out.append({c + 1, found, col.fshowname.trimmed()});
    }
    return out;
}

QString ImportHeaderQuestion(const QList<ImportHeaderMismatch> &mismatches)
{
    QString text = QStringLiteral("文件第一行的列名与导入表格的列不一致：");
    // At most six mismatches are listed; more are shown as an ellipsis line.
    for (qsizetype i = 0; i < mismatches.size() && i < 6; ++i) {
        const ImportHeaderMismatch &m = mismatches.at(i);
        text += QLatin1Char('\n') + columnLetters(m.column) + QStringLiteral("列");
        text += m.found.isEmpty() ? QStringLiteral("为空") : QStringLiteral("为[") + m.found + QLatin1Char(']');
        text += QStringLiteral("，应为[") + m.caption + QLatin1Char(']');
    }
    if (mismatches.size() > 6)
        text += QStringLiteral("\n……");
    text += QStringLiteral("\n\n表格按列的位置读取，列名不一致的列会读到别的内容。仍要读取吗？");
    return text;
}

QList<QStringList> ImportRowsFromSheet(const SheetCells &cells, int columnCount)
{
    QList<QStringList> rows;
    const int width = qMax(0, columnCount) + 1;
    // File row 0 is the header and is skipped. Each data row is cut or padded to columnCount + 1
    // cells, so columnCount 3 gives four cells.
    for (qsizetype r = 1; r < cells.size(); ++r) {
        QStringList row = cells.at(r).mid(0, width);
        while (row.size() < width)
            row << QString();
        rows << row;
    }
    // With no data rows, the grid still gets one empty row to edit.
    if (rows.isEmpty())
        rows << QStringList(QList<QString>(width));
    RenumberImportRows(rows);
    return rows;
}

void RenumberImportRows(QList<QStringList> &rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        // An empty row first gets a cell, so slot 0 can hold its 1-based number.
        if (rows[r].isEmpty())
            rows[r] << QString();
        rows[r][0] = QString::number(r + 1);
    }
}

QList<QStringList> RemoveImportRows(const QList<QStringList> &rows, const QList<int> &selected, int columnCount)
{
    const QSet<int> chosen(selected.begin(), selected.end());
    QList<QStringList> out;
    // With one row or none, the result is always a single blank row, whatever was selected.
    bool all = rows.size() <= 1;
    if (!all) {
        all = true;
        for (int r = 0; r < rows.size(); ++r)
            if (!chosen.contains(r))
                all = false;
    }
    // Unselected rows are kept in order; when every row is selected, one blank row takes their
    // place. From three rows with 0 and 2 selected, the old row 1 remains, numbered "1".
    if (!all)
        for (int r = 0; r < rows.size(); ++r)
            if (!chosen.contains(r))
                out << rows.at(r);
    if (out.isEmpty())
        out << QStringList(QList<QString>(qMax(0, columnCount) + 1));
    RenumberImportRows(out);
    return out;
}

bool RemoveBlankImportRows(QList<QStringList> &rows)
{
    // Walks backwards so removeAt does not shift rows not yet visited. Column 0 is ignored because
    // it always holds a number.
    for (qsizetype r = rows.size() - 1; r >= 0; --r) {
        bool blank = true;
        for (qsizetype c = 1; c < rows.at(r).size() && blank; ++c)
            blank = rows.at(r).at(c).trimmed().isEmpty();
        if (blank)
            rows.removeAt(r);
    }
    RenumberImportRows(rows);
    // False means no row is left, not even a blank one.
    return !rows.isEmpty();
}

// ---- Existing values ---------------------------------------------------------------------------

std::optional<QStringList> ImportExistingValues::readFromServer(const QString &sql)
{
    DataSet rows;
    if (!DATASRV_OpenDataSet(sql, rows))
        return std::nullopt;
    QStringList out;
    out.reserve(rows.rawRowCount());
    // Only the first column is read, and NULL values are skipped.
    for (int r = 0; r < rows.rawRowCount(); ++r) {
        const QVariant v = rows.rawValue(r, 0);
        if (!v.isNull())
            out << DataSet::valueToText(v);
    }
    return out;
}

ImportExistingValues::ImportExistingValues(Reader reader) : m_reader(std::move(reader)) {}

const QSet<QString> *ImportExistingValues::values(const QString &sql)
{
    // Cached by the exact SQL text, so each check's query hits the server at most once per import.
    const auto it = m_values.constFind(sql);
    if (it != m_values.constEnd())
        return &*it;
    // m_reads counts every attempt. A failed read is not cached, so the next call tries again.
    ++m_reads;
    // Without a reader, every uncached query fails.
    const auto read = m_reader ? m_reader(sql) : std::nullopt;
    if (!read)
        return nullptr;
    return &*m_values.insert(sql, QSet<QString>(read->begin(), read->end()));
}

// ---- Checks and save ---------------------------------------------------------------------------

ImportOutcome CheckImportRows(importsql::ImportKind kind, ImportTable &table, ImportExistingValues &existing,
                              const ImportStep &step, int total)
{
    // An all-blank table is reset to one empty row of the grid's width and refused.
    if (!RemoveBlankImportRows(table.rows)) {
        table.rows = ImportRowsFromSheet({}, int(table.cols.size()));
        return refused(kImportNoData);
    }
    const int n = int(table.rows.size());
    if (total <= 0)
        total = n;
    if (kind == importsql::ImportKind::Customers) {
        // The maps are built over the whole table before the loop, so a duplicate is reported at
        // its first row, together with the other row.
        const RowsByKey names = rowsByRole(table, QStringLiteral("FNAME"));
        const RowsByKey codes = rowsByRole(table, QStringLiteral("FBIANMA"));
        for (int r = 0; r < n; ++r) {
            if (auto o = checkCustomerRow(table, r, names, codes, existing))
                return *o;
            if (step)
                step(r + 1, total);
        }
    } else {
        const RowsByKey codes = rowsByRole(table, QStringLiteral("FBIANMA"));
        const RowsByKey barcodes = rowsByRole(table, QStringLiteral("FTIAOMA"));
        // Keys are collected in a separate pass before the checks; empty keys are dropped by add.
        RowsByKey keys;
        for (int r = 0; r < n; ++r)
            keys.add(productKey(table, r), r);
        for (int r = 0; r < n; ++r) {
            if (auto o = checkProductRow(table, r, codes, barcodes, keys, existing))
                return *o;
            if (step)
                step(r + 1, total);
        }
    }
    // Imported with a count of 0 here means the checks passed and nothing has been written yet.
    return ImportOutcome{ImportOutcome::Result::Imported, QString(), 0};
}

// Ids and indexes count up from first, one per row: id 100 and index 7 give 100/7, 101/8 and
// 102/9. If any row yields no insert, the whole batch is dropped. Statements are joined with CRLF,
// and progress continues from stepBase.
std::optional<QString> BuildImportBatch(importsql::ImportKind kind, const ImportTable &table, importsql::ImportRowHead first,
                                        const ImportStep &step, int stepBase, int total)
{
    QString batch;
    importsql::ImportRowHead head = first;
    const int n = int(table.rows.size());
    if (total <= 0)
        total = stepBase + n;
    for (int r = 0; r < n; ++r) {
        const auto insert = importsql::BuildImportInsert(kind, head, table.savedCells(r));
        if (!insert)
            return std::nullopt;
        if (r > 0)
            batch += QStringLiteral("\r\n");
        batch += *insert;
        ++head.id;
        ++head.index;
        if (step)
            step(stepBase + r + 1, total);
    }
    return batch;
}

ImportOutcome RunImport(importsql::ImportKind kind, ImportTable &table, qint64 classId, const ImportStep &step,
                        ImportExistingValues *existing)
{
    // Imports run for minutes on a large file: the calls of this thread use the long read time-out.
    LongCallScope longCall;
    // The local cache is used when the caller supplies none.
    ImportExistingValues own;
    ImportExistingValues &known = existing ? *existing : own;
    // Steps: each row once through the checks, once through its statement.
    RemoveBlankImportRows(table.rows);
    const int total = 2 * int(table.rows.size());
    ImportOutcome checked = CheckImportRows(kind, table, known, step, total);
    if (checked.result != ImportOutcome::Result::Imported)
        return checked;

    const bool customers = kind == importsql::ImportKind::Customers;
    QString classNumber;
    // A failed read and an empty class number are reported differently: ReadFailed versus
    // WriteFailed.
    if (!DATASRV_GetValue(importsql::ImportClassNumberSQL(kind, classId), classNumber))
        return readFailed();
    if (classNumber.isEmpty())
        return writeFailed();   // the class is gone: nothing to file the rows under
    const QString table_ = importsql::ImportTableName(kind);
    // The new id follows the table-wide maximum. The index is counted per class, through FParentID
    // for customers and FClassID for products.
    const auto id = maxPlusOne(table_, customers ? QStringLiteral("FItemID") : QStringLiteral("FModelID"), QString());
    const auto index = maxPlusOne(table_, QStringLiteral("FIndex"),
                                  (customers ? QStringLiteral(" where FParentID=") : QStringLiteral(" where FClassID=")) +
                                      QString::number(classId));
    if (!id || !index)
        return writeFailed();

    const auto batch = BuildImportBatch(kind, table, importsql::ImportRowHead{*id, classId, *index, classNumber}, step,
                                        int(table.rows.size()), total);
    if (!batch)
        return refused(kImportFailed);
    QString hint;
    // All inserts are sent in one batch call; on failure the server's hint goes into the outcome.
    if (!DATASRV_ExecBatch(*batch, hint))
        return writeFailed(hint);
    return ImportOutcome{ImportOutcome::Result::Imported, QString(), int(table.rows.size())};
}

} // namespace tavrin
