/*
 * Holds a goods document's lines as a Qt table model: each row is a product id plus one text per
 * column, with a hidden column 0 ahead of the settings columns. setColumns builds the field-name
 * index that column(), cell() and apply() use, and pads or trims every row to the new width. The
 * rules read a row through lineCells and write back through apply, which emits one dataChanged
 * spanning the changed columns. Row insertions, removals and moves are wrapped in the begin/end
 * calls of QAbstractTableModel so attached views stay in step.
 */
#include "common/bill/BillLinesModel.h"
#include "common/uniGridSetting.h"

namespace tavrin {

BillLinesModel::BillLinesModel(QObject *parent) : QAbstractTableModel(parent) {}

// ---- Columns -----------------------------------------------------------------------------------

void BillLinesModel::setColumns(const QList<TCols> &cols)
{
    beginResetModel();
    m_cols = cols;
    m_byField.clear();
    for (int c = 0; c < m_cols.size(); ++c) {
        const QString key = m_cols.at(c).ffieldname.toUpper();
        // Only the first column of a name is indexed, stored as c + 1 because settings index 0 is
        // model column 1; a later column with the same name can't be reached by field name.
        if (!m_byField.contains(key))
            m_byField.insert(key, c + 1);
    }
    const int width = int(m_cols.size()) + 1;
    // Appending and then resizing keeps every row exactly N + 1 cells: rows grow with empty texts,
    // or lose their rightmost texts when the new settings are narrower.
    for (Row &r : m_rows) {
        while (r.cells.size() < width)
            r.cells.append(QString());
        r.cells.resize(width);
    }
    endResetModel();
}

std::optional<TCols> BillLinesModel::cols(int column) const
{
    if (column < 1 || column > m_cols.size())
        return std::nullopt;
    return m_cols.at(column - 1);
}

int BillLinesModel::column(const QString &field) const { return m_byField.value(field.toUpper(), 0); }

QString BillLinesModel::field(int column) const
{
    return column >= 1 && column <= m_cols.size() ? m_cols.at(column - 1).ffieldname : QString();
}

bool BillLinesModel::isReadOnlyColumn(int column) const
{
    // Column 0 and columns outside 1..N count as read-only, so flags() never makes them editable.
    return column < 1 || column > m_cols.size() || m_cols.at(column - 1).FReadOnly == 0;
}

// ---- Rows --------------------------------------------------------------------------------------

BillLinesModel::Row BillLinesModel::emptyRowData() const
{
    Row r;
    r.cells = QStringList(QList<QString>(m_cols.size() + 1));
    return r;
}

void BillLinesModel::reset(int dataRows)
{
    beginResetModel();
    m_rows.clear();
    // qMax turns a negative count into zero rows, e.g. LoadGridSetting with RowCount 0 passes -1
    // here.
    for (int i = 0; i < qMax(0, dataRows); ++i)
        m_rows.append(emptyRowData());
    endResetModel();
}

int BillLinesModel::appendRow()
{
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(emptyRowData());
    endInsertRows();
    return row;
}

bool BillLinesModel::removeDataRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    return true;
}

void BillLinesModel::emptyRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = emptyRowData();
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool BillLinesModel::moveBlockUp(int top, int bottom)
{
    if (top < 1 || bottom < top || bottom >= m_rows.size())
        return false;
    // The row above the block goes below it.
    if (!beginMoveRows(QModelIndex(), top - 1, top - 1, QModelIndex(), bottom + 1))
        return false;
    // Qt's destination is the index before which the row lands, hence bottom + 1, while
    // QList::move puts it at index bottom; for top 2, bottom 4 the row at 1 ends at 4 and the
    // block occupies 1..3.
    m_rows.move(top - 1, bottom);
    endMoveRows();
    return true;
}

bool BillLinesModel::moveBlockDown(int top, int bottom)
{
    if (top < 0 || bottom < top || bottom + 1 >= m_rows.size())
        return false;
    // The row below the block goes above it.
    if (!beginMoveRows(QModelIndex(), bottom + 1, bottom + 1, QModelIndex(), top))
        return false;
    // For top 1, bottom 3 the row at 4 becomes row 1 and the block shifts to 2..4.
    m_rows.move(bottom + 1, top);
    endMoveRows();
    return true;
}

void BillLinesModel::renumber()
{
    const int c = column(QStringLiteral("FROWID"));
    if (c <= 0 || m_rows.isEmpty())
        return;
    // Model row r is data row r + 1, so numbering starts at 1; a single dataChanged then covers
    // the whole column.
    for (int r = 0; r < m_rows.size(); ++r)
        m_rows[r].cells[c] = QString::number(r + 1);
    emit dataChanged(index(0, c), index(int(m_rows.size()) - 1, c));
}

qint64 BillLinesModel::productId(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).productId : 0;
}

void BillLinesModel::setProductId(int row, qint64 id)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].productId = id;
}

QString BillLinesModel::text(int row, int column) const
{
    // Column 0 is accepted, so a field name with no column reads and writes the hidden column
    // through cell() and setCell().
    if (row < 0 || row >= m_rows.size() || column < 0 || column > m_cols.size())
        return QString();
    return m_rows.at(row).cells.at(column);
}

void BillLinesModel::setText(int row, int column, const QString &text)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column > m_cols.size())
        return;
    QString &cell = m_rows[row].cells[column];
    // An unchanged text returns early and emits no dataChanged.
    if (cell == text)
        return;
    cell = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

LineCells BillLinesModel::lineCells(int row) const
{
    LineCells out;
    if (row < 0 || row >= m_rows.size())
        return out;
    const Row &r = m_rows.at(row);
    for (int c = 1; c <= m_cols.size(); ++c)
        out.set(m_cols.at(c - 1).ffieldname, r.cells.at(c));
    return out;
}

void BillLinesModel::apply(int row, const LineChange &change, int editedColumn)
{
    // A refused change writes nothing at all, neither cells nor product id.
    if (row < 0 || row >= m_rows.size() || !change.refusedField.isEmpty())
        return;
    Row &r = m_rows[row];
    int first = int(m_cols.size()) + 1, last = -1;
    // write skips column 0, unknown columns and unchanged texts, and widens first..last to each
    // column it changes so one dataChanged spans them; column() gives 0 for an absent field, which
    // drops that cell instead of writing the hidden column.
    const auto write = [&](int c, const QString &text) {
        if (c < 1 || c > m_cols.size() || r.cells.at(c) == text)
            return;
        r.cells[c] = text;
        first = qMin(first, c);
        last = qMax(last, c);
    };
    for (const auto &cell : change.cells)
        write(column(cell.first), cell.second);
    // The edited text is written after the cells, so it overrides a cell of the same column; the
    // default editedColumn of -1 ignores it.
    if (change.edited && editedColumn > 0)
        write(editedColumn, *change.edited);
    if (change.productId)
        r.productId = *change.productId;
    if (last >= first)
        emit dataChanged(index(row, first), index(row, last));
}

QStringList BillLinesModel::columnTexts(int column) const
{
    QStringList out;
    if (column < 0 || column > m_cols.size())
        return out;
    out.reserve(m_rows.size());
    for (const Row &r : m_rows)
        out << r.cells.at(column);
    return out;
}

int BillLinesModel::lastNamedRow() const
{
    const int name = column(QStringLiteral("FNAME"));
    const int spec = column(QStringLiteral("FXHGG"));
    // Scans from the last row up; a missing FNAME or FXHGG column counts as empty, so a row
    // holding only blanks is skipped.
    for (int r = int(m_rows.size()) - 1; r >= 0; --r) {
        const Row &row = m_rows.at(r);
        const QString joined = (name > 0 ? row.cells.at(name).trimmed() : QString()) +
                               (spec > 0 ? row.cells.at(spec).trimmed() : QString());
        if (!joined.isEmpty())
            return r;
    }
    return -1;
}

// ---- QAbstractTableModel -----------------------------------------------------------------------

int BillLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BillLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cols.size()) + 1;
}

QVariant BillLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const auto tc = cols(index.column());
        if (!tc)
            return QVariant();
        // falign -1, 0 and 1 give left, centred and right; any other value, and column 0, return
        // no alignment.
        switch (tc->falign) {
        case -1: return int(Qt::AlignLeft | Qt::AlignVCenter);
        case 0: return int(Qt::AlignCenter);
        case 1: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return QVariant();
        }
    }
    default:
        return QVariant();
    }
}

bool BillLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setText(index.row(), index.column(), value.toString());
    return true;
}

QVariant BillLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        const auto tc = cols(section);
        // Column 0 has no settings and gets an empty caption.
        return tc ? tc->fshowname : QString();
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

Qt::ItemFlags BillLinesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!isReadOnlyColumn(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- The grid-settings functions ---------------------------------------------------------------

bool LoadGridSetting(BillLinesModel *Model, const QString &TableName, int RowCount)
{
    if (!Model)
        return false;
    // RowCount 5 gives 4 data rows because RowCount counts the header row; clearing the columns
    // trims those rows to the hidden cell before the new settings pad them again.
    if (RowCount >= 0) {
        Model->reset(RowCount - 1);
        Model->setColumns({});
    }
    const auto cols = LoadGridCols(TableName);
    if (!cols) {
        Model->setColumns({});
        return false;
    }
    Model->setColumns(*cols);
    return true;
}

int GetColIndexByFieldName(const BillLinesModel *Model, const QString &FieldName)
{
    return Model ? Model->column(FieldName) : 0;
}

QStringList GetSaveFieldList(const BillLinesModel *Model)
{
    QStringList out;
    if (!Model)
        return out;
    for (const TCols &c : Model->settings())
        if (c.FIsSave == 0)
            out << c.ffieldname;
    return out;
}

int GetMaterialToColumn(const BillLinesModel *Model)
{
    const int col = GetColIndexByFieldName(Model, MaterialToColumnField());
    // Falls back to FQTY; when neither column exists the result is 0.
    return col > 0 ? col : GetColIndexByFieldName(Model, QStringLiteral("FQTY"));
}

QString SumGridColumn(const BillLinesModel *Model, int Col, int Kind)
{
    // A null model passes an empty list to SumColumnTexts.
    return SumColumnTexts(Model ? Model->columnTexts(Col) : QStringList(), Kind);
}

} // namespace tavrin
