/*
 * The import window shared by the customer and product imports. AGRID takes its columns from the
 * kind's grid setting, with column 0 numbering the rows; AGRIDEXP below it is the sample.
 * PrepareForClass reads that setting and the class list on the waiting road, and prepared keeps
 * the setting so each later reset lays the same columns without another read. 导入 and 刷新 reset the
 * grid, ask the chooser when needed and read the file on a LongCall worker that also builds the
 * grid items; read places them after a header check. 保存 runs the import and the cache fetch on the
 * worker, then installs the cache and reports on the window thread.
 */
#include "masterdata/uniImportBase.h"
#include "common/Messages.h"
#include "common/uniOperationLog.h"
#include "common/ui/FormKit.h"
#include "common/ui/GridColumns.h"
#include "common/ui/LongCall.h"
#include "common/ui/WaitingCall.h"
#include "common/uniGridSetting.h"
#include "masterdata/uniExcelImport.h"
#include "platform/Guarded.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/DataSet.h"
#include "server/SilentScope.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace tavrin {

namespace {

QTableWidget *importGrid(QWidget *parent, const char *name)
{
    // Both grids hide the row header and select whole rows, several at once; 删除行 removes every
    // selected row.
    auto *g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->verticalHeader()->hide();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return g;
}

// Column 0 of an import grid: the row numbers, not editable.
void numberColumn(QTableWidget *grid)
{
    // Only the header and width are set here; the number cells are locked by cellItem when it is
    // called with number true.
    grid->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("序号")));
    grid->setColumnWidth(0, 40);
}

QTableWidgetItem *cellItem(const QString &text, bool number)
{
    auto *item = new QTableWidgetItem(text);
    // Row numbers cannot be edited, while data cells stay editable so a value can be mended before
    // saving.
    if (number)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// What the worker hands the window after reading a file.
struct TfrmImportBase::FileRead {
    // False with why set covers both a failed read and a cancel; read tells them apart by
    // why.kind.
    bool read = false;   // false: why says why
    SheetError why;
    // Header cells that differ from the grid's columns; read asks about them before placing
    // anything.
    QList<ImportHeaderMismatch> mismatches;
    // Made on the worker, then handed to placeItems on the window thread, which gives each item to
    // the grid.
    GridItems items;
};

namespace {

// The items of rows laid onto a grid of gridColumns columns (at least one blank, numbered row).
// Made off the window thread for a large file: allocating hundreds of thousands of items takes
// seconds, placing them a fraction of that. A made(rows done, rows) that answers false stops it
// (no items).
std::vector<std::unique_ptr<QTableWidgetItem>> gridItems(QList<QStringList> rows, int gridColumns,
                                                        const std::function<bool(qsizetype, qsizetype)> &made = {})
{
    if (rows.isEmpty())
        rows << QStringList(QString());
    RenumberImportRows(rows);
    std::vector<std::unique_ptr<QTableWidgetItem>> items;
    // Rows times columns are reserved, a negative column count counting as 0: for example 1000
    // rows of 12 columns reserve 12000 items.
    items.reserve(size_t(rows.size()) * size_t(qMax(0, gridColumns)));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // The callback runs only on rows 0, 1024, 2048 and so on, so the progress and the cancel
        // check cost little per row; a false answer discards every item made so far.
        if (made && r % 1024 == 0 && !made(r, rows.size()))
            return {};
        for (int c = 0; c < gridColumns; ++c)
            items.emplace_back(cellItem(rows.at(r).value(c), c == 0));
    }
    return items;
}

} // namespace

TfrmImportBase::TfrmImportBase(const ImportWindowKind &kind, QWidget *parent) : QDialog(parent), m_kind(kind)
{
    setObjectName(kind.objectName);
    setWindowTitle(kind.caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // m_call runs the file reads and the save off the window thread; reject, spsavebillClick and
    // load ask it whether a call is running or to cancel.
    m_call = new LongCall(this);

    spnewbill = formkit::pushButton(this, "spnewbill", QStringLiteral("导入"));
    sprefreshbill = formkit::pushButton(this, "sprefreshbill", QStringLiteral("刷新"));
    speditbill = formkit::pushButton(this, "speditbill", QStringLiteral("删除行"));
    speditbill->setToolTip(QStringLiteral("删除选中的一行"));
    spexcel = formkit::pushButton(this, "spexcel", QStringLiteral("导出"));
    spexcel->setToolTip(QStringLiteral("导出EXCEL示例"));
    spsavebill = formkit::pushButton(this, "spsavebill", QStringLiteral("保存"));
    spclose = formkit::pushButton(this, "spclose", QStringLiteral("关闭"));
    edclass = formkit::comboBox(this, "edclass");
    edclass->setMinimumWidth(180);

    auto *tools = new QHBoxLayout;
    for (QPushButton *b : {spnewbill, sprefreshbill, speditbill, spexcel, spsavebill, spclose})
        tools->addWidget(b);
    tools->addSpacing(16);
    tools->addWidget(formkit::label(this, "lbclass", QStringLiteral("分类名称")));
    tools->addWidget(edclass);
    tools->addStretch(1);

    AGRID = importGrid(this, "AGRID");
    AGRIDEXP = importGrid(this, "AGRIDEXP");
    // The sample grid is display-only: it cannot be edited, selected or focused.
    AGRIDEXP->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AGRIDEXP->setSelectionMode(QAbstractItemView::NoSelection);
    AGRIDEXP->setFocusPolicy(Qt::NoFocus);
    AGRIDEXP->setFixedHeight(72);
    lbnote = formkit::label(this, "lbnote", kind.note);
    lbnote->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(AGRID, 1);
    layout->addWidget(lbnote);
    layout->addWidget(AGRIDEXP);
    resize(1000, 600);

    connect(spnewbill, &QPushButton::clicked, this, [this] { spnewbillClick(); });
    connect(sprefreshbill, &QPushButton::clicked, this, [this] { sprefreshbillClick(); });
    connect(speditbill, &QPushButton::clicked, this, [this] { speditbillClick(); });
    connect(spexcel, &QPushButton::clicked, this, [this] { spexcelClick(); });
    connect(spsavebill, &QPushButton::clicked, this, [this] { spsavebillClick(); });
    connect(spclose, &QPushButton::clicked, this, &QDialog::reject);
    // No button is an auto-default, so Return pressed while editing a cell or the class box
    // presses none of them.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
}

void TfrmImportBase::reject()
{
    // Escape or 关闭 while a call runs: a read stops, as by its 取消; a save runs on. The window
    // stays either way.
    if (m_call->running()) {
        m_call->cancel();
        return;
    }
    QDialog::reject();
}

// The data columns: the grid's columns minus the number column, never below 0, since a grid whose
// setting failed to read has 0 columns.
int TfrmImportBase::columnCount() const { return qMax(0, AGRID->columnCount() - 1); }

QString TfrmImportBase::gridSettingSql() const
{
    return BuildGridSettingSQL(importsql::ImportTableName(m_kind.kind));
}

void TfrmImportBase::PrepareForClass(qint64 classId, const QString &className)
{
    // The id is kept as text; spsavebillClick falls back to it when the box's current item has no
    // positive id.
    l_ClassID = QString::number(classId);
    l_ClassName = className;
    // Until the read answers, the box offers only the class it was opened for.
    edclass->clear();
    edclass->addItem(className, classId);
    // The grids' columns and the classes in one call on the waiting road: the window paints
    // meanwhile. The columns are kept for the grid's later resets (the window is modal: its
    // settings cannot change while it is open, except from another computer).
    const QString gridSql = gridSettingSql();
    // The answers come back in the order asked: the grid setting at index 0 and the class list at
    // index 1, which is how prepared reads them.
    ReadWaitingSets(this, QStringLiteral("正在读取…"), {gridSql, importsql::ImportClassListSQL(m_kind.kind)},
                    [this, classId, className](QList<DataSet> *rows) {
                        prepared(classId, className, rows);
                    });
}

void TfrmImportBase::prepared(qint64 classId, const QString &className, QList<DataSet> *rows)
{
    if (!rows) {
        // Nothing to import into: the window says why and offers only its 关闭.
        m_gridRows.reset();
        AGRID->setColumnCount(0);
        AGRIDEXP->setColumnCount(0);
        for (QPushButton *b : {spnewbill, sprefreshbill, speditbill, spexcel, spsavebill})
            b->setEnabled(false);
        msg::showReadFailure();
        return;
    }
    // Kept for loadGridColumns, so every later reset lays its columns from this answer.
    m_gridRows = rows->at(0);
    for (QPushButton *b : {spnewbill, sprefreshbill, speditbill, spexcel, spsavebill})
        b->setEnabled(true);
    resetGrid();
    // The sample grid gets the same columns and, in its first row, the number 1 in the number
    // column.
    loadGridColumns(AGRIDEXP);
    numberColumn(AGRIDEXP);
    if (AGRIDEXP->rowCount() > 0)
        AGRIDEXP->setItem(0, 0, cellItem(QStringLiteral("1"), true));

    DataSet &classes = (*rows)[1];
    edclass->clear();
    for (classes.first(); !classes.eof(); classes.next())
        edclass->addItem(classes.text(QStringLiteral("FName")), classes.asInt(QStringLiteral("FClassID")));
    // A class that is not among the listed ones is appended, so the box still starts on the class
    // the window was opened for.
    int at = edclass->findData(classId);
    if (at < 0) {
        edclass->addItem(className, classId);
        at = edclass->count() - 1;
    }
    edclass->setCurrentIndex(at);
}

void TfrmImportBase::loadGridColumns(QTableWidget *grid)
{
    // Served from the columns read at the opening; none kept: no call is made.
    QList<DataSet> columns;
    if (m_gridRows)
        columns << *m_gridRows;
    const AnsweredReadsScope answered(QStringList{gridSettingSql()}, m_gridRows ? &columns : nullptr);
    LoadGridSetting(grid, importsql::ImportTableName(m_kind.kind), 2);
}

void TfrmImportBase::OpenForClass(qint64 classId, const QString &className)
{
    // The reads run while the modal window is shown; prepared fills the grid and the class box
    // when they answer.
    PrepareForClass(classId, className);
    ui::execModal(this);
}

void TfrmImportBase::resetGrid()
{
    loadGridColumns(AGRID);
    numberColumn(AGRID);
    // With no rows, gridItems still makes one blank row, so a reset grid shows a single empty,
    // numbered line.
    fillGrid({});
}

void TfrmImportBase::fillGrid(const QList<QStringList> &rows)
{
    placeItems(gridItems(rows, AGRID->columnCount()));
}

void TfrmImportBase::placeItems(GridItems items)
{
    const int cols = AGRID->columnCount();
    // A grid without columns (for example after a failed read at the opening) places nothing and
    // keeps what it had; this also avoids dividing by zero below.
    if (cols <= 0)
        return;
    // Updates stay off while the items go in, so the grid is painted once instead of once per
    // cell.
    AGRID->setUpdatesEnabled(false);
    AGRID->clearContents();
    // items hold whole rows in order: for example, 36 items on 12 columns give 3 rows, and item 14
    // goes to row 1, column 2.
    AGRID->setRowCount(int(items.size() / size_t(cols)));
    for (size_t k = 0; k < items.size(); ++k)
        AGRID->setItem(int(k / size_t(cols)), int(k % size_t(cols)), items[k].release());
    AGRID->setUpdatesEnabled(true);
}

QList<QStringList> TfrmImportBase::GridRows() const
{
    QList<QStringList> rows;
    // Column 0 with its numbers is included, and a cell without an item reads as an empty string.
    for (int r = 0; r < AGRID->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < AGRID->columnCount(); ++c) {
            const QTableWidgetItem *item = AGRID->item(r, c);
            row << (item ? item->text() : QString());
        }
        rows << row;
    }
    return rows;
}

ImportTable TfrmImportBase::GridTable() const
{
    ImportTable table;
    // Column 0 is skipped, so cols[i] describes the rows' column i+1; a column GridCols cannot
    // describe gets a default TCols.
    for (int c = 1; c < AGRID->columnCount(); ++c)
        table.cols << GridCols(AGRID, c).value_or(TCols{});
    table.rows = GridRows();
    return table;
}

bool TfrmImportBase::choose(ImportSource *source)
{
    TfrmExcelImport dlg(this);
    ui::execModal(&dlg);
    // Closing the chooser without 确定 leaves source as the caller passed it.
    if (!dlg.l_IFTRUE)
        return false;
    *source = ImportSource{dlg.l_Excel, dlg.l_Sheet, dlg.l_IFExcel};
    return true;
}

void TfrmImportBase::setReading(bool reading)
{
    // 导出 and 关闭 stay enabled during a read; 关闭 then cancels the read through reject.
    for (QPushButton *b : {spnewbill, sprefreshbill, speditbill, spsavebill})
        b->setEnabled(!reading);
}

void TfrmImportBase::load(const ImportSource &source)
{
    auto result = std::make_shared<FileRead>();
    // Everything the worker needs is copied here on the window thread, so the worker lambda
    // captures no widget and no this.
    const int columns = columnCount();
    const int gridColumns = AGRID->columnCount();
    const QList<TCols> cols = GridTable().cols;
    const SheetReadOptions base = ImportReadOptions(columns);
    const std::atomic<bool> *cancel = m_call->cancelFlag();
    setReading(true);
    const bool started = m_call->start(
        QStringLiteral("正在读取文件…"),
        [source, base, cancel, result, columns, gridColumns, cols](const LongCall::Step &step) {
            SheetReadOptions options = base;
            options.cancel = cancel;
            // The bar: the file's bytes read, then the grid's rows made (the last fifth).
            const auto share = [&step](qint64 done, qint64 total, int from, int to) {
                if (total > 0)
                    step(from + int(qBound(qint64(0), done * (to - from) / total, qint64(to - from))), 1000);
            };
            options.progress = [&share](qint64 done, qint64 total) { share(done, total, 0, 800); };
            const auto cells = ReadImportCells(source, &result->why, options);
            // A failed or cancelled read has already set result->why, and read stays false.
            if (!cells)
                return 0;
            result->mismatches = ImportHeaderMismatches(*cells, cols);
            // ImportRowsFromSheet is given the data columns, while gridItems gets the full width
            // including the number column.
            result->items = gridItems(ImportRowsFromSheet(*cells, columns), gridColumns,
                                      [&share, cancel](qsizetype done, qsizetype total) {
                                          share(done, total, 800, 1000);
                                          // Answering false stops gridItems, which then returns no
                                          // items.
                                          return !cancel->load();
                                      });
            // 取消 pressed while the rows were made: the read is dropped all the same.
            if (cancel->load()) {
                result->items.clear();
                result->why = {SheetError::Kind::Cancelled, {}};
                return 0;
            }
            result->read = true;
            return 1;
        },
        [this, source, result](int) { read(source, *result); },
        LongCall::Options{true, timers::interval(QStringLiteral("import read progress"), 1000)});
    // If the call did not start, read will never run, so the buttons are given back here.
    if (!started)
        setReading(false);
}

void TfrmImportBase::read(const ImportSource &source, FileRead &result)
{
    setReading(false);
    if (!result.read) {
        // A cancel ends quietly; any other failure warns with the file name and the reason.
        if (result.why.kind != SheetError::Kind::Cancelled)
            ui::warning(msg::caption(), ImportReadFailedText(source.file, result.why));
        return;
    }
    // Rows are taken by position: a header row that is not the grid's asks first.
    if (!result.mismatches.isEmpty() &&
        !ui::question(msg::caption(), ImportHeaderQuestion(result.mismatches), false)) {
        // When the question is declined the items are dropped, and the grid keeps the single blank
        // row of its reset.
        result.items.clear();
        return;
    }
    placeItems(std::move(result.items));
    // m_source is set only when rows are placed, so 刷新 reads again the last file that was actually
    // shown.
    m_source = source;
}

void TfrmImportBase::spnewbillClick()
{
    formkit::guarded("import read", [this] {
        // The grid is reset before the chooser opens, so even a cancelled choice leaves an empty
        // grid.
        resetGrid();
        ImportSource source;
        if (choose(&source))
            load(source);
    });
}

void TfrmImportBase::sprefreshbillClick()
{
    formkit::guarded("import refresh", [this] {
        resetGrid();
        // A CSV file has no sheet: the chooser asks again.
        ImportSource source = m_source;
        // Before any file was placed m_source is empty, so 刷新 then asks for a file as 导入 does.
        if (source.file.isEmpty() || source.sheet.isEmpty()) {
            if (!choose(&source))
                return;
        }
        load(source);
    });
}

void TfrmImportBase::speditbillClick()
{
    QList<int> selected;
    // Every selected row is removed, or only the current row when nothing is selected.
    for (const QModelIndex &i : AGRID->selectionModel()->selectedRows())
        selected << i.row();
    if (selected.isEmpty() && AGRID->currentRow() >= 0)
        selected << AGRID->currentRow();
    if (selected.isEmpty())
        return;
    // The grid is rebuilt from the remaining rows through fillGrid; if none remain, gridItems
    // still leaves one blank row.
    fillGrid(RemoveImportRows(GridRows(), selected, columnCount()));
}

void TfrmImportBase::spexcelClick()
{
    formkit::guarded("import sample export", [this] {
        // Both are disabled while the sample is being written, so 导出 cannot be pressed again
        // meanwhile.
        spexcel->setEnabled(false);
        AGRIDEXP->setEnabled(false);
        const bool written = SaveGridToExcel(AGRIDEXP, TSAVEGRID{QString(), m_kind.sheetName}, this);
        spexcel->setEnabled(true);
        AGRIDEXP->setEnabled(true);
        if (written)
            AddOperationLog(m_kind.logModule, QStringLiteral("导出"), m_kind.sheetName);
    });
}

void TfrmImportBase::spsavebillClick()
{
    // A read or save already running makes the press do nothing.
    if (m_call->running())
        return;
    bool ok = false;
    // The class box's id is used, or l_ClassID when the box holds no id or a non-positive one.
    qint64 classId = edclass->currentData().toLongLong(&ok);
    if (!ok || classId <= 0)
        classId = l_ClassID.toLongLong();
    const importsql::ImportKind kind = m_kind.kind;
    // The grid is copied into a shared table that the worker works on; saved then lays this
    // table's rows back into the grid.
    auto job = std::make_shared<ImportTable>(GridTable());
    auto out = std::make_shared<ImportOutcome>();
    // The cache of what was imported is read again on the worker and put in place on this thread.
    const MasterCache cache = kind == importsql::ImportKind::Customers ? MasterCache::CS : MasterCache::Product;
    const bool preRead = !gSysParas.DOWNLOADZILIAO().off();
    auto cacheRows = std::make_shared<std::optional<DataSet>>();
    spsavebill->setEnabled(false);
    const bool started = m_call->start(
        QStringLiteral("正在导入…"),
        [job, out, kind, classId, cache, preRead, cacheRows](const LongCall::Step &step) {
            // When guarded reports a failure of RunImport, the outcome becomes a refusal carrying
            // kImportFailed.
            if (!guarded("TfrmImportBase::spsavebillClick", [&] {
                *out = RunImport(kind, *job, classId, step);
            })) {
                out->result = ImportOutcome::Result::Refused;
                out->message = kImportFailed;
            }
            // The cache is fetched only after a successful import; a failed fetch leaves the empty
            // optional passed to guardedValue.
            if (out->result == ImportOutcome::Result::Imported)
                *cacheRows = guardedValue("import cache", std::optional<DataSet>(),
                                          [&] { return DATASRV_FetchCache(cache, preRead); });
            // The step always ends with 1; the real outcome travels in out.
            return 1;
        },
        [this, job, out, cache, cacheRows](int) {
            if (out->result == ImportOutcome::Result::Imported)
                DATASRV_InstallCache(cache, std::move(*cacheRows));
            saved(*out, job->rows);
        });
    if (!started)
        spsavebill->setEnabled(true);
}

void TfrmImportBase::saved(const ImportOutcome &out, const QList<QStringList> &rows)
{
    // The grid shows what the checks made of the rows (blank rows gone, types mended, renumbered).
    fillGrid(rows);
    spsavebill->setEnabled(true);
    switch (out.result) {
    case ImportOutcome::Result::Imported:
        ui::information(msg::caption(), ImportSuccessText(edclass->currentText(), out.count));
        // Only a successful import closes the window; every failure leaves it open, showing the
        // rows as the checks left them.
        accept();
        break;
    case ImportOutcome::Result::Refused:
        ui::warning(msg::caption(), out.message);
        break;
    case ImportOutcome::Result::ReadFailed:
        msg::showReadFailure();
        break;
    case ImportOutcome::Result::WriteFailed:
        msg::showWriteFailure(out.message);
        break;
    }
}

// The two imports differ only in the ImportWindowKind they pass: the kind, object name, caption,
// note and the two names used for the sample export and its log line.
TfrmImportCustomer::TfrmImportCustomer(QWidget *parent)
    : TfrmImportBase(ImportWindowKind{importsql::ImportKind::Customers, QStringLiteral("frmImportCustomer"),
                                      QStringLiteral("导入客户资料"),
                                      QStringLiteral("注：如果这里没有你需要导入的内容列，请先设置客户资料表格。（目前不支持由客户资料导出直接在这里导入）"),
                                      QStringLiteral("商户资料导入格式"), QStringLiteral("商户资料")},
                     parent)
{
}

TfrmImportProduct::TfrmImportProduct(QWidget *parent)
    : TfrmImportBase(ImportWindowKind{importsql::ImportKind::Products, QStringLiteral("frmImportProduct"),
                                      QStringLiteral("导入产品资料"),
                                      QStringLiteral("注：如果这里没有你需要导入的内容列，请先设置产品资料表格。（目前不支持由产品资料导出直接在这里导入）"),
                                      QStringLiteral("产品资料导入格式"), QStringLiteral("产品资料")},
                     parent)
{
}

} // namespace tavrin
