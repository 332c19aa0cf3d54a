#include "common/ui/bill/TBillGrid.h"
#include "common/Messages.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLinesModel.h"
#include "common/uniGridSetting.h"
#include "common/uniLookup.h"
#include "common/ui/WaitingCall.h"
#include "common/uniPermission.h"
#include "common/ui/GridColumns.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/bill/CustomerBox.h"
#include "common/ui/bill/TBillGridDelegate.h"
#include "common/ui/bill/TypeAheadList.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "server/uniType.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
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

    const auto action = [this](QAction *&a, const char *name, const QString &text, void (TBillGrid::*slot)()) {
        a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    action(naddrow, "naddrow", QStringLiteral("增加行(&A)"), &TBillGrid::naddrowClick);
    action(ndeleterow, "ndeleterow", QStringLiteral("删除当前行(&D)"), &TBillGrid::ndeleterowClick);
    action(nmoveup, "nmoveup", QStringLiteral("上移当前行(&S)"), &TBillGrid::nmoveupClick);
    action(nmovedown, "nmovedown", QStringLiteral("下移当前行(&X)"), &TBillGrid::nmovedownClick);
}

bool TBillGrid::loadSettings(int RowCount)
{
    m_settingsLoaded = m_policy && LoadGridSetting(m_lines, m_policy->gridTable(), RowCount);
    if (m_policy && !m_settingsLoaded)
        msg::showReadFailure();
    // The empty rows show their numbers at once, not only once a line is typed.
    m_lines->renumber();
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
    if (!on)
        hideProductList();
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
    // A current cell the program moved (a row added by a scan) opens no editor while another box of
    // the window holds the focus: the editor would take it, and the keys typed next with it.
    if (trigger == CurrentChanged) {
        const QWidget *f = QApplication::focusWidget();
        if (f && f != this && !isAncestorOf(f) && f->window() == window())
            return false;
    }
    m_mouseEdit = QGuiApplication::mouseButtons() != Qt::NoButton;
    const bool opened = QTableView::edit(index, trigger, event);
    m_mouseEdit = false;
    return opened;
}

bool TBillGrid::commitCell(int row, int column, const QString &typed)
{
    if (!m_editState || !m_settingsLoaded || !m_policy)
        return false;
    const LineEntryContext ctx = entryContext();
    std::optional<CellLookUp> planned = PlanCellLookUp(*m_lines, row, column, typed, ctx);
    if (!planned) {
        const EntryOutcome o = ValidateLineCell(*m_lines, row, column, typed, ctx);
        afterEntry(o, row, column, false);
        return o.accepted;
    }
    // A code or name looks its product up off the window thread: the typed text shows at once, and
    // the keys typed meanwhile wait for the answer (they go on from the cell it moved the cursor to).
    m_lines->setText(row, column, typed);
    const KeepKeysWhileWaiting keys;
    RunWaitingCall<CellLookUp>(
        this, QStringLiteral("正在查询…"),
        [planned = std::move(*planned)] {
            CellLookUp l = planned;
            l.lookUp.reads.run();
            return l;
        },
        [this, row, column, typed, ctx](CellLookUp &l, bool late) {
            afterEntry(TakeCellLookUp(*m_lines, row, column, typed, l, ctx), row, column, late);
        });
    return true;
}

void TBillGrid::afterEntry(const EntryOutcome &o, int row, int column, bool late)
{
    if (o.refreshTotals)
        emit linesChanged();
    const int moveTo = o.moveToColumn > 0 ? o.moveToColumn : (o.accepted ? -1 : column);
    const QString message = o.message;
    QPointer<TBillGrid> self(this);
    auto show = [self, row, moveTo, message] {
        if (!self)
            return;
        if (moveTo > 0 && row >= 0 && row < self->m_lines->rowCount())
            self->setCurrentIndex(self->m_lines->index(row, moveTo));
        if (!message.isEmpty())
            ui::information(msg::caption(), message);
    };
    // An answer that came late finds the editor closed: the cursor moves now, before the keys kept
    // meanwhile go on, and the box says why the look-up failed. Else the cursor and the boxes wait
    // until the editor has closed: a box opened while the editor commits would move the focus and
    // commit it a second time.
    if (late)
        show();
    else
        QTimer::singleShot(0, this, show);
}

void TBillGrid::ellipsisClicked(int column, QWidget *editor)
{
    if (!m_policy)
        return;
    // The right is read on the waiting road (a clerk's); the editor of the press is ended, and the
    // picker opened, once it is held.
    QPointer<QWidget> open(editor);
    WhenPermittedWaiting(this, m_policy->addPermission(), [this, column, open] {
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
    });
}

void TBillGrid::addProductRow(qint64 modelId)
{
    if (!m_policy)
        return;
    m_pendingProducts << modelId;
    addNextProduct();
}

void TBillGrid::lookUpProduct(const LineEntryContext &ctx, qint64 modelId,
                              std::function<void(const BarcodeAnswer &found)> done)
{
    // Off the window thread; keys typed meanwhile wait for the answer.
    const KeepKeysWhileWaiting keys;
    RunWaitingCall<BarcodeLookUp>(
        this, QStringLiteral("正在查询…"),
        [planned = PlanProductLookUp(ctx, modelId)] {
            BarcodeLookUp l = planned;
            l.reads.run();
            return l;
        },
        [done = std::move(done)](BarcodeLookUp &l, bool) { done(TakeBarcodeAnswer(l)); });
}

void TBillGrid::addNextProduct()
{
    if (m_pendingProducts.isEmpty() || m_addingProduct)
        return;
    if (WaitingWriteRunning(this)) {   // another call of the window first
        QTimer::singleShot(20, this, &TBillGrid::addNextProduct);
        return;
    }
    m_addingProduct = true;
    const qint64 id = m_pendingProducts.takeFirst();
    const LineEntryContext ctx = entryContext();
    lookUpProduct(ctx, id, [this, ctx, id](const BarcodeAnswer &found) {
            m_addingProduct = false;
            if (found.result == LookupResult::Failed) {
                // Told once; the products picked after it are not added either.
                m_pendingProducts.clear();
                ui::information(msg::caption(), msg::kReadFailed);
                return;
            }
            ProductAnswer a = found.answer;
            a.id = id;   // the row takes the id it was given, found or not
            productAdded(AddAnsweredProductLine(*m_lines, a, ctx));
            if (!m_pendingProducts.isEmpty())
                QTimer::singleShot(0, this, &TBillGrid::addNextProduct);
        });
}

void TBillGrid::productAdded(const EntryOutcome &o)
{
    const int currentRow = currentIndex().isValid() ? currentIndex().row() : 0;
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
    if (!m_policy)
        return false;
    auto added = std::make_shared<bool>(false);
    lookUpBarcodeWaiting(this, barcode, [added](bool a) { *added = a; });
    return *added;
}

void TBillGrid::barcodeBoxLeft(QLineEdit *box)
{
    if (!box || box->isReadOnly() || !m_editState || !gSysParas.tiaomastart().on() || !m_policy)
        return;
    // The keys the scanner types meanwhile wait for its answer and then reach the box, in order.
    const KeepKeysWhileWaiting keys;
    QPointer<QLineEdit> guard(box);
    lookUpBarcodeWaiting(box, box->text().trimmed(), [guard](bool added) {
        if (added && guard) {
            guard->clear();
            guard->setFocus();
        }
    });
}

void TBillGrid::lookUpBarcodeWaiting(QWidget *owner, const QString &barcode, std::function<void(bool added)> then)
{
    struct Scan {
        QString refusal;
        BarcodeLookUp lookUp;
    };
    const LineEntryContext ctx = entryContext();
    const int right = m_policy->addPermission();
    RunWaitingCall<Scan>(
        owner, QStringLiteral("正在查询…"),
        [right, planned = PlanBarcodeLookUp(ctx, barcode)] {
            Scan s{PermissionRefusal(right), planned};
            if (s.refusal.isEmpty())
                s.lookUp.reads.run();
            return s;
        },
        [this, ctx, then = std::move(then)](Scan &s, bool) {
            if (!s.refusal.isEmpty()) {
                ui::information(msg::caption(), s.refusal);
                return;
            }
            const BarcodeAnswer found = TakeBarcodeAnswer(s.lookUp);
            if (found.result == LookupResult::Failed) {
                msg::showReadFailure();   // the line is not lost: the code stays in the box
                return;
            }
            if (found.result != LookupResult::Found)
                return;
            productAdded(AddAnsweredProductLine(*m_lines, found.answer, ctx));
            then(true);
        });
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
    SaveGridColumnStates(Grid, states);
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

// ---- Row commands --------------------------------------------------------------------------------

namespace tavrin {

void TBillGrid::whenRowCommandAllowed(std::function<void()> then)
{
    // Nothing at all in view state; in edit state the kind's right decides (refusal shown), read on
    // the waiting road for a clerk. A late answer finds the grid as it may have become meanwhile.
    if (!m_editState || !m_settingsLoaded || !m_policy)
        return;
    WhenPermittedWaiting(this, m_policy->addPermission(), [this, then = std::move(then)] {
        if (m_editState && m_settingsLoaded)
            then();
    });
}

void TBillGrid::naddrowClick()
{
    whenRowCommandAllowed([this] {
        m_lines->appendRow();
        if (m_policy->renumberOnAddMove)
            m_lines->renumber();
    });
}

void TBillGrid::ndeleterowClick()
{
    // The row current at the press, or none when it went before the right came.
    const QPersistentModelIndex pressed(currentIndex());
    whenRowCommandAllowed([this, pressed] {
        if (pressed.isValid())
            deleteRow(pressed.row(), pressed.column());
    });
}

void TBillGrid::deleteRow(int row, int column)
{
    m_lines->emptyRow(row);
    if (m_lines->rowCount() > 1)
        m_lines->removeDataRow(row);
    emit linesChanged();
    m_lines->renumber();
    const int now = qMin(row, m_lines->rowCount() - 1);
    if (now >= 0)
        setCurrentIndex(m_lines->index(now, column));
}

QPair<int, int> TBillGrid::selectedRows() const
{
    int top = -1, bottom = -1;
    for (const QItemSelectionRange &r : selectionModel()->selection()) {
        top = top < 0 ? r.top() : qMin(top, r.top());
        bottom = qMax(bottom, r.bottom());
    }
    if (top < 0 && currentIndex().isValid())
        top = bottom = currentIndex().row();
    return {top, bottom};
}

void TBillGrid::selectRows(int top, int bottom, int column)
{
    const QItemSelection sel(m_lines->index(top, 0), m_lines->index(bottom, m_lines->columnCount() - 1));
    selectionModel()->setCurrentIndex(m_lines->index(top, qMax(column, 1)), QItemSelectionModel::NoUpdate);
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

void TBillGrid::whenRowsAllowed(std::function<void(int top, int bottom, int column)> then)
{
    // The rows selected at the press; none when one of them went before the right came.
    const auto [top, bottom] = selectedRows();
    const QPersistentModelIndex first(top < 0 ? QModelIndex() : m_lines->index(top, 0));
    const QPersistentModelIndex last(top < 0 ? QModelIndex() : m_lines->index(bottom, 0));
    const int column = currentIndex().column();
    whenRowCommandAllowed([first, last, column, then = std::move(then)] {
        if (first.isValid() && last.isValid() && first.row() <= last.row())
            then(first.row(), last.row(), column);
    });
}

void TBillGrid::nmoveupClick()
{
    whenRowsAllowed([this](int top, int bottom, int column) {
        if (top <= 0 || !m_lines->moveBlockUp(top, bottom))
            return;
        selectRows(top - 1, bottom - 1, column);
        if (m_policy->renumberOnAddMove)
            m_lines->renumber();
    });
}

void TBillGrid::nmovedownClick()
{
    whenRowsAllowed([this](int top, int bottom, int column) {
        if (bottom >= m_lines->rowCount() - 1 || !m_lines->moveBlockDown(top, bottom))
            return;
        selectRows(top + 1, bottom + 1, column);
        if (m_policy->renumberOnAddMove)
            m_lines->renumber();
    });
}

// ---- Keys ----------------------------------------------------------------------------------------

int TBillGrid::enterTargetColumn() const
{
    const QString p = gSysParas.ENTERTOCOLUMN().trimmed();
    QString field = QStringLiteral("FNAME_QUANPIN");
    if (p == QStringLiteral("商品编码列"))
        field = QStringLiteral("FBIANMA");
    else if (p == QStringLiteral("商品名称列"))
        field = QStringLiteral("FNAME");
    const int c = m_lines->column(field);
    // A target the grid hides (the pinyin column without the type-ahead) would put the cursor
    // into an invisible cell: the first shown column from there on takes its place.
    return shownFrom(c > 0 ? c : 1);
}

int TBillGrid::columnWidthOf(int column) const { return isColumnHidden(column) ? 0 : columnWidth(column); }

// The walk follows the columns as the user sees them (they can be dragged into another order).
int TBillGrid::lastColumn() const
{
    const QHeaderView *h = horizontalHeader();
    return h->logicalIndex(h->count() - 1);
}

int TBillGrid::shownFrom(int column) const
{
    const QHeaderView *h = horizontalHeader();
    int v = h->visualIndex(column);
    while (v < h->count() - 1 && columnWidthOf(h->logicalIndex(v)) <= 4)
        ++v;
    return h->logicalIndex(v);
}

int TBillGrid::rightOf(int column) const
{
    const QHeaderView *h = horizontalHeader();
    const int v = h->visualIndex(column) + 1;
    return v >= h->count() ? lastColumn() : shownFrom(h->logicalIndex(v));
}

int TBillGrid::nextRow(int row)
{
    return row + 1 < m_lines->rowCount() ? row + 1 : m_lines->appendRow();
}

void TBillGrid::enterKey()
{
    const QModelIndex at = currentIndex();
    if (!at.isValid() || !m_settingsLoaded || m_lines->columnCount() < 2)
        return;
    const int r = at.row();
    const int c = at.column();
    const int last = lastColumn();
    const int T = enterTargetColumn();
    const int pinyin = m_lines->column(QStringLiteral("FNAME_QUANPIN"));
    int toRow = r;
    int toColumn = c;
    if (pinyin > 0 && c == pinyin) {
        const bool listed = productListVisible();
        ApplyCpGridProduct();
        if (listed)
            return;   // the product went into the row; the cursor is in its material column
        toColumn = rightOf(c);
    } else if (c != last) {
        const QString priceText = m_lines->cell(r, QStringLiteral("FPRICE")).trimmed().remove(QLatin1Char(','));
        bool isNumber = false;
        const double price = priceText.toDouble(&isNumber);
        const bool jump = c == m_lines->column(QStringLiteral("FQTY"))
            && gSysParas.CON_AFTER_QTY_NEWLINE().on() && r < m_lines->rowCount() - 1
            && isNumber && price != 0;
        if (jump) {
            toRow = r + 1;
            toColumn = T;
        } else {
            toColumn = rightOf(c);
            if (toColumn == last) {
                toRow = nextRow(r);
                toColumn = T;
            }
        }
    } else {
        toRow = nextRow(r);
        toColumn = T;
    }
    setCurrentIndex(m_lines->index(toRow, toColumn));
    m_lines->renumber();
}

void TBillGrid::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterKey();
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (productListVisible()) {
            stepProductList(event->key() == Qt::Key_Down ? 1 : -1, nullptr);
            event->accept();
            return;
        }
        // Down on the last row appends a row first (edit state), then moves into it.
        if (event->key() == Qt::Key_Down && m_editState && m_settingsLoaded && currentIndex().isValid()
            && currentIndex().row() == m_lines->rowCount() - 1)
            m_lines->appendRow();
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

bool TBillGrid::editorKey(QWidget *editor, QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The edit ends (its text validated), then Enter walks on from the edited cell.
        QPointer<QWidget> open(editor);
        if (open && state() == QAbstractItemView::EditingState) {
            commitData(open);
            if (open)
                closeEditor(open, QAbstractItemDelegate::NoHint);
        }
        enterKey();
        return true;
    }
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (productListVisible()) {
            stepProductList(event->key() == Qt::Key_Down ? 1 : -1, qobject_cast<QLineEdit *>(editor));
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- Product type-ahead --------------------------------------------------------------------------

namespace {

// The three list widths from the parameters; a value that is no whole number keeps it and the
// ones after it at the defaults.
void typeAheadWidths(int &code, int &name, int &spec)
{
    const std::optional<int> params[3] = {gSysParas.CP_COLWIDTH_PYM(), gSysParas.CP_COLWIDTH_NAME(),
                                          gSysParas.CP_COLWIDTH_XHGG()};
    int *widths[3] = {&code, &name, &spec};
    for (int i = 0; i < 3; ++i) {
        if (!params[i])
            return;
        *widths[i] = *params[i];
    }
}

} // namespace

void TBillGrid::initProductList()
{
    const int pinyin = m_lines->column(QStringLiteral("FNAME_QUANPIN"));
    if (!gSysParas.USECP_PYM().on()) {
        if (pinyin > 0) {
            setColumnHidden(pinyin, true);
            horizontalHeader()->setSectionResizeMode(pinyin, QHeaderView::Fixed);
        }
        hideProductList();
        return;
    }
    if (!m_cpList) {
        int code = 70, name = 80, spec = 155;
        typeAheadWidths(code, name, spec);
        m_cpList = TypeAheadList::products(window(), code, name, spec);
        connect(m_cpList, &TypeAheadList::rowClicked, this, [this](int) { ApplyCpGridProduct(); });
        m_listTimer = new QTimer(this);
        m_listTimer->setInterval(timers::interval(QStringLiteral("timercsgrid"), 300));
        connect(m_listTimer, &QTimer::timeout, this, [this] {
            QWidget *f = QApplication::focusWidget();
            if (productListVisible() && (!f || (f != this && !isAncestorOf(f))))
                hideProductList();
        });
        m_listTimer->start();
    }
    m_cpList->fillProducts();
}

bool TBillGrid::productListVisible() const { return m_cpList && m_cpList->isVisible(); }

void TBillGrid::hideProductList()
{
    if (m_cpList)
        m_cpList->hide();
}

void TBillGrid::editorOpened(QWidget *editor, const QModelIndex &index)
{
    noteEditor(editor);
    const int pinyin = m_lines->column(QStringLiteral("FNAME_QUANPIN"));
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!m_cpList || pinyin <= 0 || index.column() != pinyin || !line) {
        hideProductList();
        return;
    }
    const int row = index.row();
    // Typed changes only: the text the editor opens with shows no list.
    connect(line, &QLineEdit::textEdited, this, [this, row](const QString &text) { pinyinEdited(row, text); });
}

void TBillGrid::pinyinEdited(int row, const QString &text)
{
    if (!m_cpList || !m_editState)
        return;
    l_p_Row = row;
    // Under the edited cell; above it when the window has no room below.
    const QRect cell = visualRect(m_lines->index(row, m_lines->column(QStringLiteral("FNAME_QUANPIN"))));
    QWidget *host = m_cpList->parentWidget();
    QPoint at = viewport()->mapTo(host, cell.bottomLeft() + QPoint(0, 1));
    if (at.y() + m_cpList->height() > host->height())
        at.setY(viewport()->mapTo(host, cell.topLeft()).y() - m_cpList->height());
    m_cpList->move(at);
    m_cpList->show();
    m_cpList->raise();
    if (!text.trimmed().isEmpty())
        m_cpList->locate(text.trimmed());
}

void TBillGrid::stepProductList(int delta, QLineEdit *editor)
{
    if (!m_cpList)
        return;
    const int listRow = m_cpList->step(delta);
    const QString initials = m_cpList->rows().text(listRow, 6);
    const int column = currentIndex().isValid() ? currentIndex().column() : m_lines->column(QStringLiteral("FNAME_QUANPIN"));
    if (!initials.trimmed().isEmpty()) {
        if (editor) {
            // The editor shows the initials without locating them again.
            const QSignalBlocker block(editor);
            editor->setText(initials);
        }
        m_lines->setText(l_p_Row, column, initials);
    }
    // The entry row stays the one the list serves.
    if (!editor && currentIndex().row() != l_p_Row)
        setCurrentIndex(m_lines->index(l_p_Row, column));
}

void TBillGrid::ApplyCpGridProduct()
{
    if (!productListVisible() || !m_policy)
        return;
    const int row = l_p_Row;
    hideProductList();
    if (row < 0 || row >= m_lines->rowCount())
        return;
    const LineEntryContext ctx = entryContext();
    // A still open editor of that row is dropped: the row is rewritten below.
    if (m_editor && state() == QAbstractItemView::EditingState)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
    for (int c = 1; c < m_lines->columnCount(); ++c) {
        const auto tc = m_lines->cols(c);
        if (tc && tc->FSTR2.trimmed() != QLatin1String("100"))
            m_lines->setText(row, c, QString());
    }
    m_lines->setProductId(row, 0);
    const QString id = m_cpList->currentText(1).trimmed();
    bool ok = false;
    const qint64 modelId = id.toLongLong(&ok);
    if (id.isEmpty() || !ok || modelId <= 0) {
        emit linesChanged();
        m_lines->renumber();
        return;
    }
    lookUpProduct(ctx, modelId, [this, ctx, row, modelId](const BarcodeAnswer &found) {
            if (found.result == LookupResult::Failed || row >= m_lines->rowCount()) {
                emit linesChanged();
                if (found.result == LookupResult::Failed)
                    ui::information(msg::caption(), msg::kReadFailed);
                return;
            }
            ProductAnswer a = found.answer;
            a.id = modelId;
            m_lines->apply(row, ListProductTaken(a, ctx.params));
            const int to = GetMaterialToColumn(m_lines);
            if (to > 0)
                setCurrentIndex(m_lines->index(row, to));
            setFocus();
            emit linesChanged();
            m_lines->renumber();
        });
}

} // namespace tavrin
