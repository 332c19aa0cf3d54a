#include "common/ui/bill/TBillGrid.h"
#include "common/Messages.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLinesModel.h"
#include "common/uniGridSetting.h"
#include "common/uniPermission.h"
#include "common/ui/GridColumns.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillGridDelegate.h"
#include "common/ui/bill/TypeAheadList.h"
#include "platform/UiSeam.h"
#include "server/uniType.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>

namespace tavrin {

namespace {

TBillGrid::ProductPickerFn &productPickerHook()
{
    static TBillGrid::ProductPickerFn picker;
    return picker;
}

} // namespace

TBillGrid::TBillGrid(const BillLinePolicy *policy, QWidget *parent)
    : QTableView(parent), m_policy(policy), m_lines(new BillLinesModel(this))
{
    setObjectName(QStringLiteral("advgrid"));
    setModel(m_lines);
    setItemDelegate(new TBillGridDelegate(this));
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setMinimumSectionSize(5);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    setEditState(false);
}

bool TBillGrid::loadSettings(int RowCount)
{
    m_settingsLoaded = m_policy && LoadGridSetting(m_lines, m_policy->gridTable(), RowCount);
    applyColumnLayout();
    return m_settingsLoaded;
}

void TBillGrid::applyColumnLayout()
{
    QHeaderView *h = horizontalHeader();
    // The settings order: undo earlier drags before laying out again.
    for (int logical = 0; logical < m_lines->columnCount(); ++logical)
        if (h->visualIndex(logical) != logical)
            h->moveSection(h->visualIndex(logical), logical);
    setColumnHidden(0, true);
    for (int c = 1; c < m_lines->columnCount(); ++c) {
        const int width = m_lines->cols(c)->fwidth;
        setColumnHidden(c, width <= 0);
        h->setSectionResizeMode(c, width <= 0 ? QHeaderView::Fixed : QHeaderView::Interactive);
        if (width > 0)
            setColumnWidth(c, width);
    }
}

QWidget *TBillGrid::document() const { return m_document ? m_document.data() : window(); }

void TBillGrid::setCustomerBox(QLineEdit *edcs) { m_customerBox = edcs; }

QString TBillGrid::customerId() const { return CustomerIdOf(m_customerBox); }

void TBillGrid::setEditState(bool on)
{
    // An editor still open when the document leaves edit state is dropped, its text unsaved.
    if (!on && m_editor && state() == QAbstractItemView::EditingState)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    m_editState = on;
    setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

LineEntryContext TBillGrid::entryContext() const
{
    LineEntryContext ctx;
    ctx.policy = m_policy;
    if (m_policy)
        ctx.params = LineParams::current(*m_policy);
    ctx.customerId = customerId();
    return ctx;
}

bool TBillGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!m_editState || !m_settingsLoaded)
        return false;
    m_mouseEdit = QGuiApplication::mouseButtons() != Qt::NoButton;
    const bool opened = QTableView::edit(index, trigger, event);
    m_mouseEdit = false;
    return opened;
}

bool TBillGrid::commitCell(int row, int column, const QString &typed)
{
    if (!m_editState || !m_settingsLoaded || !m_policy)
        return false;
    const EntryOutcome o = ValidateLineCell(*m_lines, row, column, typed, entryContext());
    afterEntry(o, row, column);
    return o.accepted;
}

void TBillGrid::afterEntry(const EntryOutcome &o, int row, int column)
{
    if (o.refreshTotals)
        emit linesChanged();
    // The cursor and the boxes wait until the editor has closed: a box opened while the editor
    // commits would move the focus and commit it a second time.
    const int moveTo = o.moveToColumn > 0 ? o.moveToColumn : (o.accepted ? -1 : column);
    const QString message = o.message;
    QPointer<TBillGrid> self(this);
    QTimer::singleShot(0, this, [self, row, moveTo, message] {
        if (!self)
            return;
        if (moveTo > 0 && row >= 0 && row < self->m_lines->rowCount())
            self->setCurrentIndex(self->m_lines->index(row, moveTo));
        if (!message.isEmpty())
            ui::information(msg::caption(), message);
    });
}

void TBillGrid::ellipsisClicked(int column, QWidget *editor)
{
    QPointer<QWidget> open(editor);
    if (!m_policy || !RequirePermission(m_policy->addPermission()))
        return;
    if (column <= 0 || m_lines->field(column).compare(QLatin1String("FBIANMA"), Qt::CaseInsensitive) != 0)
        return;
    // The cell edit ends first (a box shown above may have ended it already).
    if (open && state() == QAbstractItemView::EditingState) {
        commitData(open);
        closeEditor(open, QAbstractItemDelegate::NoHint);
    }
    // The picker opens once the editor's button has returned.
    QPointer<QWidget> doc = document();
    const QString customer = m_customerBox ? m_customerBox->text().trimmed() : QString();
    QTimer::singleShot(0, this, [doc, customer] {
        if (doc && productPickerHook())
            productPickerHook()(doc, customer);
    });
}

void TBillGrid::addProductRow(qint64 modelId)
{
    if (!m_policy)
        return;
    const int currentRow = currentIndex().isValid() ? currentIndex().row() : 0;
    const EntryOutcome o = AddProductLine(*m_lines, modelId, entryContext());
    if (!o.message.isEmpty()) {
        ui::information(msg::caption(), o.message);
        return;
    }
    if (o.moveToColumn > 0 && currentRow < m_lines->rowCount())
        setCurrentIndex(m_lines->index(currentRow, o.moveToColumn));
    if (o.refreshTotals)
        emit linesChanged();
}

bool TBillGrid::AddRowByBarcode(const QString &barcode)
{
    if (!m_policy || !RequirePermission(m_policy->addPermission()))
        return false;
    const auto id = ProductOfBarcode(*m_policy, barcode);
    if (!id)
        return false;
    return PostAddProduct(QPointer<QWidget>(document()), *id);
}

void TBillGrid::barcodeBoxLeft(QLineEdit *box)
{
    if (!box || box->isReadOnly() || !m_editState || gSysParas.tiaomastart != QLatin1String("1"))
        return;
    if (AddRowByBarcode(box->text().trimmed())) {
        box->clear();
        // Back into the box once the focus move that ran this step has ended.
        QTimer::singleShot(0, box, [box] { box->setFocus(); });
    }
}

void TBillGrid::setProductPicker(ProductPickerFn picker) { productPickerHook() = std::move(picker); }

// ---- The grid-settings functions over the grid -------------------------------------------------

void SaveGridSetting(TBillGrid *Grid)
{
    if (!Grid)
        return;
    QList<GridColumnState> states;
    int position = 0;
    for (int logical : SettingsColumnsInOrder(Grid)) {
        ++position;
        if (const auto tc = Grid->lines()->cols(logical))
            states << GridColumnState{*tc, position, Grid->isColumnHidden(logical) ? 0 : Grid->columnWidth(logical)};
    }
    SaveGridColumnStates(states);
}

int GetColIndexByFieldName(const TBillGrid *Grid, const QString &FieldName)
{
    return Grid ? GetColIndexByFieldName(Grid->lines(), FieldName) : 0;
}

QStringList GetSaveFieldList(const TBillGrid *Grid)
{
    QStringList out;
    if (!Grid)
        return out;
    for (int logical : SettingsColumnsInOrder(Grid)) {
        const auto tc = Grid->lines()->cols(logical);
        if (tc && tc->FIsSave == 0)
            out << tc->ffieldname;
    }
    return out;
}

int GetMaterialToColumn(const TBillGrid *Grid) { return Grid ? GetMaterialToColumn(Grid->lines()) : 0; }

QString SumGridColumn(const TBillGrid *Grid, int Col, int Kind)
{
    return SumGridColumn(Grid ? Grid->lines() : nullptr, Col, Kind);
}

} // namespace tavrin

// ---- Row commands, keys and the product type-ahead -----------------------------------------------

namespace tavrin {

void TBillGrid::naddrowClick() {}
void TBillGrid::ndeleterowClick() {}
void TBillGrid::nmoveupClick() {}
void TBillGrid::nmovedownClick() {}
void TBillGrid::enterKey() {}
void TBillGrid::initProductList() {}
bool TBillGrid::productListVisible() const { return m_cpList && m_cpList->isVisible(); }
void TBillGrid::hideProductList() {}
void TBillGrid::ApplyCpGridProduct() {}
void TBillGrid::keyPressEvent(QKeyEvent *event) { QTableView::keyPressEvent(event); }
bool TBillGrid::eventFilter(QObject *watched, QEvent *event) { return QTableView::eventFilter(watched, event); }

} // namespace tavrin
