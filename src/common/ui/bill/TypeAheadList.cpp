/*
 * Builds the type-ahead list that sits under a box or grid cell and drives its selection, with the
 * typing itself left to the box. The two factories set the column layout: a width of zero, or
 * below zero for products, hides a column. fillMerchants and fillProducts load rows into the
 * model, and setRows resizes the list after each load. locate moves the selection to the first row
 * matching the typed text and shows or hides the list. step moves the selection by one row for the
 * arrow keys, and currentText reads the chosen row.
 */
#include "common/ui/bill/TypeAheadList.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace tavrin {

TypeAheadList::TypeAheadList(int columnCount, QWidget *parent)
    : QTableView(parent), m_model(new TypeAheadModel(columnCount, this))
{
    // The view keeps the model it created. The model's parent is the view, so it is deleted with
    // the view.
    setModel(m_model);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is 20 px high and cannot be resized, which is why fitSize can work out the height
    // as rows × 20.
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setMinimumSectionSize(0);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box or cell being typed into keeps the focus; the list only follows it.
    setFocusPolicy(Qt::NoFocus);
    setColumnWidth(0, 40);
    hide();
    // A click on an invalid index, such as the empty space below the last row, emits nothing.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            emit rowClicked(i.row());
    });
}

TypeAheadList *TypeAheadList::merchants(QWidget *parent)
{
    auto *list = new TypeAheadList(8, parent);
    list->setObjectName(QStringLiteral("advcsgrid"));
    // Columns 1, 6 and 7 have width 0 and are hidden. The shown width is 40+80+140+100+200 = 560
    // px plus the frame.
    const int widths[8] = {40, 0, 80, 140, 100, 200, 0, 0};
    for (int c = 0; c < 8; ++c) {
        list->setColumnHidden(c, widths[c] == 0);
        if (widths[c] > 0)
            list->setColumnWidth(c, widths[c]);
    }
    list->fitSize();
    return list;
}

TypeAheadList *TypeAheadList::products(QWidget *parent, int codeWidth, int nameWidth, int specWidth)
{
    auto *list = new TypeAheadList(7, parent);
    list->setObjectName(QStringLiteral("advcpgrid"));
    const int widths[7] = {40, 0, codeWidth, nameWidth, specWidth, 0, 0};
    for (int c = 0; c < 7; ++c) {
        // Here the test is `<= 0`, so a negative width also hides its column.
        list->setColumnHidden(c, widths[c] <= 0);
        if (widths[c] > 0)
            list->setColumnWidth(c, widths[c]);
    }
    list->fitSize();
    return list;
}

bool TypeAheadList::fillMerchants(TypeAheadRows::MerchantSide side)
{
    TypeAheadRows rows;
    // The rows are replaced whatever the fill returns. ok only reports whether the read succeeded.
    const bool ok = TypeAheadRows::fillMerchants(rows, side);
    setRows(std::move(rows));
    return ok;
}

bool TypeAheadList::fillProducts()
{
    TypeAheadRows rows;
    const bool ok = TypeAheadRows::fillProducts(rows);
    setRows(std::move(rows));
    return ok;
}

void TypeAheadList::setRows(TypeAheadRows rows)
{
    m_model->setRows(std::move(rows));
    fitSize();
}

void TypeAheadList::fitSize()
{
    // As wide as the shown columns, up to ten rows high (a scroll bar beyond).
    int width = 2 * frameWidth();
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    // With 25 rows the height is 10 × 20 = 200 px plus the frame, and a scroll bar's width is
    // added. With 0 rows the list is still one row high.
    const int rows = qBound(1, m_model->rowCount(), 10);
    if (m_model->rowCount() > 10)
        width += verticalScrollBar()->sizeHint().width();
    resize(width, rows * 20 + 2 * frameWidth());
}

bool TypeAheadList::locate(const QString &text)
{
    const int row = rows().locate(text);
    if (row < 0) {
        hide();
        return false;
    }
    const int count = m_model->rowCount();
    // The rows after the hit come into view: scroll past it, then back to it.
    const int beyond = count - row <= 10 ? count - 1 : row + 10;
    scrollTo(m_model->index(beyond, 0));
    setCurrentIndex(m_model->index(row, 0));
    scrollTo(m_model->index(row, 0));
    show();
    raise();
    return true;
}

int TypeAheadList::step(int delta)
{
    const int count = m_model->rowCount();
    if (count == 0)
        return -1;
    // With no current row, currentRowIndex is −1. Then +1 lands on row 0, and −1 gives −2, which
    // wraps to the last row.
    int row = currentRowIndex() + delta;
    if (row >= count)
        row = 0;
    else if (row < 0)
        row = count - 1;
    setCurrentIndex(m_model->index(row, 0));
    scrollTo(m_model->index(row, 0));
    return row;
}

int TypeAheadList::currentRowIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

QString TypeAheadList::currentText(int column) const { return rows().text(currentRowIndex(), column); }

} // namespace tavrin
