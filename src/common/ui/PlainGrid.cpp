/*
 * Keeps a QTableWidget as a numbered, read-only list that selects whole rows, with each row's id
 * in a hidden column. attach() sets the grid up and routes title clicks to headerClicked(), which
 * picks the order and calls sortBy(). fill() and sortBy() both end in renumber(), so column 0
 * follows the rows' current order. m_records counts only filled rows, so the placeholder row left
 * by clear() is never numbered or searched by id.
 */
#include "common/ui/PlainGrid.h"

#include "server/DataSet.h"

#include <QHeaderView>
#include <QTableWidget>

namespace tavrin {

PlainGrid::PlainGrid(QTableWidget *grid, int idColumn) : QObject(grid), m_grid(grid), m_idColumn(idColumn) {}

PlainGrid *PlainGrid::attach(QTableWidget *grid, const QStringList &headers, int idColumn)
{
    auto *g = new PlainGrid(grid, idColumn);
    grid->setColumnCount(int(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    grid->setColumnHidden(idColumn, true);
    grid->setColumnWidth(0, 40);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->verticalHeader()->setVisible(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);   // sorted only by a title click, then renumbered
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, g, &PlainGrid::headerClicked);
    g->clear();
    return g;
}

void PlainGrid::clear()
{
    m_grid->clearContents();
    // One blank row stays as the placeholder; m_records = 0 marks it as holding no record.
    m_grid->setRowCount(1);
    m_records = 0;
}

void PlainGrid::fill(const DataSet &rows, const QStringList &fields)
{
    clear();
    const int n = rows.recordCount();
    // Without records the placeholder row from clear() stays, unnumbered.
    if (n == 0)
        return;
    m_grid->setRowCount(n);
    for (int r = 0; r < n; ++r)
        for (int i = 0; i < fields.size(); ++i)
            m_grid->setItem(r, 1 + i, new QTableWidgetItem(rows.textAt(r, fields[i])));
    m_records = n;
    renumber();
    // The current cell avoids the hidden id column: column 0, or column 1 when the ids sit in
    // column 0.
    m_grid->setCurrentCell(0, m_idColumn == 0 ? 1 : 0);
    m_grid->selectRow(0);
}

void PlainGrid::renumber()
{
    for (int r = 0; r < m_records; ++r) {
        auto *it = new QTableWidgetItem(QString::number(r + 1));
        it->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(r, 0, it);
    }
}

void PlainGrid::sortBy(int column, Qt::SortOrder order)
{
    // Column 0 holds the row numbers and is never a sort key; fewer than two records need no
    // sorting.
    if (column <= 0 || column >= m_grid->columnCount() || m_records < 2)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    m_grid->sortItems(column, order);
    // The number items moved with their rows, so the old numbers are out of order until rebuilt.
    renumber();
}

void PlainGrid::headerClicked(int column)
{
    if (column <= 0)
        return;
    // The same title clicked again after an ascending sort flips to descending; any other click
    // sorts ascending, e.g. title 2 clicked three times gives ascending, descending, ascending.
    const Qt::SortOrder order = (column == m_sortColumn && m_sortOrder == Qt::AscendingOrder) ? Qt::DescendingOrder
                                                                                               : Qt::AscendingOrder;
    sortBy(column, order);
}

int PlainGrid::recordCount() const
{
    return m_records;
}

QString PlainGrid::text(int row, int column) const
{
    const QTableWidgetItem *it = m_grid->item(row, column);
    return it ? it->text().trimmed() : QString();
}

QString PlainGrid::currentText(int column) const
{
    // Without a current row (-1) the first row is read.
    const int r = m_grid->currentRow() >= 0 ? m_grid->currentRow() : 0;
    return text(r, column);
}

QString PlainGrid::currentId() const
{
    return currentText(m_idColumn);
}

int PlainGrid::rowOfId(const QString &id) const
{
    // Only record rows are scanned, so an empty id never matches the placeholder row.
    for (int r = 0; r < m_records; ++r)
        if (text(r, m_idColumn) == id)
            return r;
    return -1;
}

} // namespace tavrin
