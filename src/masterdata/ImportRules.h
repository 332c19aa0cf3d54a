#pragma once
// The customer and product imports without their windows: the import grid as rows of texts, a
// file read into it, the row checks with their refusal texts, and the save of all rows in one
// all-or-nothing batch.
//
// The import grid: row 0 is the header row, column 0 the row numbers, columns 1..N the grid-column
// settings of ImportTableName(kind) in their order. Here the data rows are `rows`, rows[r][c]
// being the text of grid cell (r + 1, c); `cols` holds the settings of columns 1..N.
//
// An import window uses it so (LongCall from common/ui/LongCall.h; everything below runs on any
// thread, RunImport talks to the data server):
//
//   // "导入" / "刷新": read the file (on a worker, cancellable), ask when its header row is not
//   // the grid's, then fill the grid's data rows
//   SheetError why;
//   const auto cells = ReadImportCells({file, sheet, isWorkbook}, &why, ImportReadOptions(cols.size()));
//   if (!cells) warn(ImportReadFailedText(file, why));
//   const auto odd = ImportHeaderMismatches(*cells, cols);
//   if (odd.isEmpty() || ask(ImportHeaderQuestion(odd))) rows = ImportRowsFromSheet(*cells, cols.size());
//
//   // "保存": the checks, the reads and the batch on the worker thread
//   auto job = std::make_shared<ImportTable>(ImportTable{colsOfGrid, rowsOfGrid});
//   auto out = std::make_shared<ImportOutcome>();
//   m_call->start(text, [=](const LongCall::Step &step) { *out = RunImport(kind, *job, classId, step); return 1; },
//                 [=](int) { fill the grid from job->rows; show *out (see ImportOutcome) });
#include "masterdata/ImportSql.h"
#include "platform/SpreadsheetReader.h"
#include "server/uniType.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tavrin {

// Texts of the import windows.
inline const QString kImportNoData = QStringLiteral("还没有数据读取到表格，请先读取表格！");
inline const QString kImportReadFailed = QStringLiteral("读取表格过程出现异常，请检查Excel表格文档是否存在！");
inline const QString kImportChooseFile = QStringLiteral("请您先选择[Microsoft Excel xls/xlsx/csv格式文件]！");
inline const QString kImportChooseSheet = QStringLiteral("请您先选择[表格]！");
inline const QString kImportFailed = QStringLiteral("导入过程中处理表格时出现问题，请再试！");

inline const QString kImportNoSheets = QStringLiteral("工作簿中没有表格");

// "在分类【<class>】下成功导入了【<count>】个资料！"
QString ImportSuccessText(const QString &className, int count);
// The chooser's warning for a workbook that cannot be read: "文件【<name>】无法读取：<why>！", or
// "文件【<name>】已损坏或不完整：<why>！".
QString ImportUnreadableText(const QString &file, const SheetError &why);
// The window's warning when the chosen sheet cannot be read: kImportReadFailed, then on a line of
// its own the reader's reason as ImportUnreadableText gives it.
QString ImportReadFailedText(const QString &file, const SheetError &why);

// ---- The grid without its widget ---------------------------------------------------------------

struct ImportTable {
    QList<TCols> cols;          // settings of grid columns 1..N
    QList<QStringList> rows;    // data rows; rows[r][0] is the row number

    // The grid column whose setting has this field name (case ignored); 0 when none.
    int column(const QString &role) const;
    // The trimmed text of a role's cell; empty when the grid has no such column.
    QString text(int row, const QString &role) const;
    void setText(int row, const QString &role, const QString &text);
    // (role, cell text) of each saved column (FIsSave 0) of a row, in column order.
    QList<QPair<QString, QString>> savedCells(int row) const;
};

// A file as the chooser gives it: a workbook's sheet, or a CSV file (sheet empty).
struct ImportSource {
    QString file;
    QString sheet;
    bool workbook = false;
};

// What a read for a grid of columnCount settings columns keeps: the row-number column and those
// columns; cells right of them are left out while the file is read.
SheetReadOptions ImportReadOptions(int columnCount);
// The cells of a file; no value (and the reason in *error) when it cannot be read.
std::optional<SheetCells> ReadImportCells(const ImportSource &source, SheetError *error = nullptr,
                                          const SheetReadOptions &options = {});
// The data rows of a file laid onto a grid of columnCount settings columns: the file's first row
// is the header row and is skipped, its first column the row numbers (renumbered); each row is cut
// or padded to columnCount + 1 cells; at least one (blank) data row. No value (and the reason in
// *error) when the file cannot be read.
std::optional<QList<QStringList>> LoadImportRows(const ImportSource &source, int columnCount,
                                                 SheetError *error = nullptr);
QList<QStringList> ImportRowsFromSheet(const SheetCells &cells, int columnCount);

// A grid column whose header cell in the file's first row is not its caption.
struct ImportHeaderMismatch {
    int column = 0;     // grid column (1..N), the file's column of the same index (1 = B)
    QString found;      // the file's header cell (trimmed)
    QString caption;    // the grid's caption
    bool operator==(const ImportHeaderMismatch &) const = default;
};
// Rows are read by position, so the file's first row is compared with the grid's captions before
// its rows are taken: a header cell matches its column when it reads (case, spaces ignored) as the
// caption, the caption without a closing bracketed note ("每件数量" for "每件数量（件数规格）") or
// the column's field name. Column A (row numbers), the cells right of the grid and the grid's
// columns right of the file's last column (no row has a cell there: the file simply ends before
// them) are not compared; an empty file has nothing to compare.
QList<ImportHeaderMismatch> ImportHeaderMismatches(const SheetCells &cells, const QList<TCols> &cols);
// The question asked before such a file is read (at most six columns listed).
QString ImportHeaderQuestion(const QList<ImportHeaderMismatch> &mismatches);

// Column 0 of every row becomes 1, 2, 3...
void RenumberImportRows(QList<QStringList> &rows);
// "删除行": the selected data rows (0-based) are removed; when only one data row exists or every
// row is selected, one blank row remains. Renumbered.
QList<QStringList> RemoveImportRows(const QList<QStringList> &rows, const QList<int> &selected, int columnCount);
// Removes the rows whose cells after column 0 are all blank (trimmed), renumbers, and tells
// whether a row is left.
bool RemoveBlankImportRows(QList<QStringList> &rows);

// ---- Existing values ---------------------------------------------------------------------------

// The values a duplicate check compares with, each query read once on first use (so a refusal
// that comes earlier in the rows' order reads nothing).
class ImportExistingValues {
public:
    // The first column of every row of a query (NULL cells left out); no value when the read failed.
    using Reader = std::function<std::optional<QStringList>(const QString &sql)>;
    // The data server's answer (any thread).
    static std::optional<QStringList> readFromServer(const QString &sql);

    explicit ImportExistingValues(Reader reader = &ImportExistingValues::readFromServer);
    // The values of the query; nullptr when the read failed.
    const QSet<QString> *values(const QString &sql);
    int readCount() const { return m_reads; }

private:
    Reader m_reader;
    QHash<QString, QSet<QString>> m_values;
    int m_reads = 0;
};

// ---- Checks and save ---------------------------------------------------------------------------

// Progress of a long step: done of total (LongCall::Step fits).
using ImportStep = std::function<void(int done, int total)>;

struct ImportOutcome {
    enum class Result {
        Imported,      // count rows were added: ImportSuccessText, reload the cache, close
        Refused,       // a check refused: warning box with message
        ReadFailed,    // a read of the checks failed: msg::kReadFailed
        WriteFailed,   // nothing was added: msg::showWriteFailure(message) (the server's text or empty)
    };
    Result result = Result::Refused;
    QString message;
    int count = 0;
};

// The checks in their order; blank rows are removed first and the row numbers of the messages
// count the rows that remain (the table keeps that state, and customer types other than "客户"
// and "供应商" become "客户" in it, also when a later row is refused). Refused or ReadFailed
// when a row does not pass; Imported (count 0) when every row passes. Steps report 1..rows of
// total.
ImportOutcome CheckImportRows(importsql::ImportKind kind, ImportTable &table, ImportExistingValues &existing,
                              const ImportStep &step = {}, int total = 0);

// The whole save: checks, then the class number, the first id and index (GetMaxPlusOne; a failed
// read sends nothing) and one insert per row, sent as one batch (all rows or none). Steps run
// once per row through the checks and once per row through the statements.
ImportOutcome RunImport(importsql::ImportKind kind, ImportTable &table, qint64 classId, const ImportStep &step = {},
                        ImportExistingValues *existing = nullptr);

// The batch of RunImport for rows that passed the checks, ids and indexes from the ones given;
// no value when a row cannot be written (see BuildImportInsert). Steps report from stepBase.
std::optional<QString> BuildImportBatch(importsql::ImportKind kind, const ImportTable &table, importsql::ImportRowHead first,
                                        const ImportStep &step = {}, int stepBase = 0, int total = 0);

} // namespace tavrin
