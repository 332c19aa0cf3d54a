/*
 * Ties a QTableWidget's columns to stored grid settings: column 0 never carries settings, and each
 * settings column k from 1 on keeps its TCols record in the header item's UserRole data.
 * LoadGridSetting rebuilds the header from LoadGridCols; GridCols, GetColIndexByFieldName and
 * GetSaveFieldList read that data back; SaveGridSetting gathers the shown order and widths and
 * sends them as one batch. A true "floatingFooter" property marks the last row as a footer that
 * sums leave out. SaveGridToExcel writes the visible columns in shown order to an xlsx file.
 */
#include "common/ui/GridColumns.h"
#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/uniGridSetting.h"
#include "reportengine/XlsxWriter.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidget>

namespace tavrin {

namespace {

int dataRowCount(const QTableWidget *Grid)
{
    int rows = Grid->rowCount();
    // Example: 5 rows with a footer sum over 4; qMax keeps an empty grid with the flag at 0 rather
    // than -1.
    if (Grid->property("floatingFooter").toBool())
        --rows;
    return qMax(0, rows);
}

} // namespace

std::optional<TCols> GridCols(const QTableWidget *Grid, int Col)
{
    // Column 0 and columns out of range have no settings.
    if (!Grid || Col <= 0 || Col >= Grid->columnCount())
        return std::nullopt;
    const QTableWidgetItem *item = Grid->horizontalHeaderItem(Col);
    if (!item)
        return std::nullopt;
    const QVariant v = item->data(Qt::UserRole);
    // A header item that was set without a TCols gives none.
    if (v.userType() != qMetaTypeId<TCols>())
        return std::nullopt;
    return v.value<TCols>();
}

void LoadGridSetting(QTableWidget *Grid, const QString &TableName, int RowCount)
{
    if (!Grid)
        return;
    const auto cols = LoadGridCols(TableName);
    // A negative RowCount keeps the rows and cells and drops only the header items; otherwise all
    // cells go and RowCount - 1 empty rows remain, so 10 gives 9 and 0 or 1 give none.
    if (RowCount < 0) {
        for (int c = 0; c < Grid->columnCount(); ++c)
            delete Grid->takeHorizontalHeaderItem(c);
    } else {
        Grid->clear();
        Grid->setRowCount(0);
        Grid->setRowCount(qMax(0, RowCount - 1));
    }
    // The settings columns keep their stored order: undo earlier drags before rebuilding.
    QHeaderView *h = Grid->horizontalHeader();
    // Moving each logical column back to its own visual place in ascending order restores the
    // identity order before the columns are rebuilt.
    for (int logical = 0; logical < Grid->columnCount(); ++logical)
        if (h->visualIndex(logical) != logical)
            h->moveSection(h->visualIndex(logical), logical);
    // One column more than the settings, for column 0; after a failed read only column 0 remains.
    Grid->setColumnCount(int(cols ? cols->size() : 0) + 1);
    if (Grid->rowCount() > 0)
        Grid->setCurrentCell(0, Grid->currentColumn() < 0 ? 0 : Grid->currentColumn());
    if (!cols) {
        msg::showReadFailure();
        return;
    }
    for (int k = 1; k <= cols->size(); ++k) {
        const TCols &tc = cols->at(k - 1);
        auto *item = new QTableWidgetItem(tc.fshowname);
        item->setData(Qt::UserRole, QVariant::fromValue(tc));
        item->setTextAlignment(Qt::AlignCenter);
        Grid->setHorizontalHeaderItem(k, item);
        // A negative stored width becomes 0.
        Grid->setColumnWidth(k, qMax(0, tc.fwidth));
    }
}

QList<int> SettingsColumnsInOrder(const QTableView *Grid)
{
    QList<int> out;
    if (!Grid)
        return out;
    const QHeaderView *h = Grid->horizontalHeader();
    // Walks visual positions, so the result is in shown order, leaving out column 0 wherever it
    // was dragged.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical > 0)
            out << logical;
    }
    return out;
}

void SaveGridSetting(QTableWidget *Grid)
{
    if (!Grid)
        return;
    QList<GridColumnState> states;
    const QHeaderView *h = Grid->horizontalHeader();
    for (int logical : SettingsColumnsInOrder(Grid)) {
        const auto tc = GridCols(Grid, logical);
        if (!tc)
            continue;
        // The visual index counts column 0 too, so the first settings column shown after column 0
        // gets 1.
        states << GridColumnState{*tc, h->visualIndex(logical), Grid->columnWidth(logical)};
    }
    SaveGridColumnStates(Grid, states);
}

void SaveGridColumnStates(QWidget *owner, const QList<GridColumnState> &states)
{
    const QStringList batch = BuildSaveGridSettingSQL(states);
    // With no statements nothing is sent and no box is shown.
    if (batch.isEmpty())
        return;
    SendWaitingBatch(owner, QStringLiteral("正在保存…"), batch.join(QStringLiteral("\r\n")),
                     [] { ui::information(msg::caption(), QStringLiteral("表格的宽度和列顺序保存成功。")); });
}

int GetColIndexByFieldName(const QTableWidget *Grid, const QString &FieldName)
{
    if (!Grid)
        return 0;
    // Field names match without regard to case; 0 means not found, since column 0 never carries
    // settings.
    const QString wanted = FieldName.toUpper();
    for (int c = 1; c < Grid->columnCount(); ++c) {
        const auto tc = GridCols(Grid, c);
        if (tc && tc->ffieldname.toUpper() == wanted)
            return c;
    }
    return 0;
}

QStringList GetSaveFieldList(const QTableWidget *Grid)
{
    QStringList out;
    if (!Grid)
        return out;
    for (int logical : SettingsColumnsInOrder(Grid)) {
        const auto tc = GridCols(Grid, logical);
        // Only columns whose FIsSave is 0 are listed, in shown order.
        if (tc && tc->FIsSave == 0)
            out << tc->ffieldname;
    }
    return out;
}

int GetMaterialToColumn(const QTableWidget *Grid)
{
    const int col = GetColIndexByFieldName(Grid, MaterialToColumnField());
    // Falls back to the FQTY column when the configured field is not in the grid; 0 when neither
    // is.
    return col > 0 ? col : GetColIndexByFieldName(Grid, QStringLiteral("FQTY"));
}

QString SumGridColumn(const QTableWidget *Grid, int Col, int Kind)
{
    QStringList cells;
    // An invalid column sums an empty list; column 0 is accepted here, and a missing cell counts
    // as an empty text.
    if (Grid && Col >= 0 && Col < Grid->columnCount()) {
        const int rows = dataRowCount(Grid);
        for (int r = 0; r < rows; ++r) {
            const QTableWidgetItem *item = Grid->item(r, Col);
            cells << (item ? item->text() : QString());
        }
    }
    return SumColumnTexts(cells, Kind);
}

namespace {

// Whether a column holds numbers: its settings say so (a number editor or right-aligned), or,
// without settings, every filled cell is right-aligned as numbers are.
bool columnShowsNumbers(const QTableWidget *Grid, int col)
{
    // When settings exist they alone decide, and the cells are not looked at.
    if (const std::optional<TCols> c = GridCols(Grid, col))
        return c->FEDITORTYPE.compare(QLatin1String("edFloat"), Qt::CaseInsensitive) == 0 || c->falign == 1;
    bool any = false;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        const QTableWidgetItem *item = Grid->item(r, col);
        if (!item || item->text().trimmed().isEmpty())
            continue;
        if (!(Qt::Alignment(item->textAlignment()) & Qt::AlignRight))
            return false;
        any = true;
    }
    // A column with no filled cell is treated as text.
    return any;
}

} // namespace

bool SaveGridToExcel(QTableWidget *Grid, const TSAVEGRID &SaveGrid, QWidget *Owner, QString *error)
{
    Q_UNUSED(Owner);
    QString fileName = SaveGrid.FILENAME.trimmed();
    // A cancelled file dialog is the only case that returns false.
    if (fileName.isEmpty()) {
        fileName = ui::saveFile(QStringLiteral("保存"), QStringLiteral("Excel文件（*.xlsx） (*.xlsx)"), QString(),
                                gSysParas.ExePath());
        if (fileName.trimmed().isEmpty())
            return false;
    }
    if (!fileName.trimmed().endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".xlsx");
    // Declining to overwrite, or a null grid, returns true with nothing written.
    if (QFileInfo::exists(fileName)
        && !ui::question(msg::caption(), QStringLiteral("File %1 文件已经存在，是否覆盖文件 ?").arg(fileName), false))
        return true;
    if (!Grid)
        return true;
    Grid->setEnabled(true);

    // Header row and every shown column, in the order the user sees them.
    QList<int> columns;
    const QHeaderView *h = Grid->horizontalHeader();
    for (int v = 0; v < Grid->columnCount(); ++v) {
        const int logical = h->logicalIndex(v);
        // Hidden or zero-width columns are left out, column 0 included when it is hidden.
        if (!Grid->isColumnHidden(logical) && Grid->columnWidth(logical) > 0)
            columns << logical;
    }
    QStringList headers;
    QList<bool> numeric;
    for (int c : columns) {
        const QTableWidgetItem *item = Grid->horizontalHeaderItem(c);
        headers << (item ? item->text() : QString());
        numeric << columnShowsNumbers(Grid, c);
    }
    // Numbers go out as numbers shown the same way; codes and other texts as text (leading zeros
    // kept), also a text in a number column that is no plain number.
    QList<QVariantList> rows;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i) {
            const QTableWidgetItem *item = Grid->item(r, columns[i]);
            if (!item) {
                row << QVariant();
                continue;
            }
            // In a number column a cell that does not parse stays text; in other columns "007"
            // stays "007".
            const std::optional<report::XlsxNumber> n =
                numeric[i] ? report::xlsxNumberFromText(item->text()) : std::nullopt;
            row << (n ? QVariant::fromValue(*n) : QVariant(item->text()));
        }
        rows << row;
    }
    QString why;
    if (!report::writeXlsx(fileName, headers, rows, report::xlsxSheetName(SaveGrid.SHEETNAME), &why)) {
        if (error)
            *error = why;
        ui::error(msg::caption(), QStringLiteral("导出失败！\r") + why);
    }
    // The result is true here even after a failed write; the failure reaches the caller only
    // through *error and the box.
    return true;
}

} // namespace tavrin
