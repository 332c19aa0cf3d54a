#pragma once
// The entry grid of a goods document's product lines: a table view over a BillLinesModel, built
// from the grid settings of the kind's table, with editors by each column's FEDITORTYPE
// (TBillGridDelegate).
//
//   auto *grid = new TBillGrid(FindBillLinePolicy(103), this);   // this: the document window
//   grid->setCustomerBox(edcs);
//   grid->loadSettings(DefRowCount);                              // columns, DefRowCount - 1 rows
//   grid->setEditState(true);                                     // editing only in edit state
//   connect(grid, &TBillGrid::linesChanged, totals, &TBillTotals::refresh);
//
//   bool TfrmSaleBill::event(QEvent *e) {                         // the "add product" event
//       if (e->type() == TAddProductEvent::eventType()) {
//           grid->addProductRow(static_cast<TAddProductEvent *>(e)->FModelID);
//           return true;
//       }
//       ...
//
// Appearance: header captions centred, data cells aligned by falign, read-only columns (FReadOnly
// 0) painted RGB(233, 236, 237) and never edited, column 0 and columns of width 0 or less hidden
// (so never resized). An edited cell that is left with a changed text runs the cell validation
// (BillLineEntry); its texts (refusals, read failures) are shown after the edit has closed.
//
// Keys: Enter walks the row (to the ENTERTOCOLUMN column of the next row, with the
// CON_AFTER_QTY_NEWLINE jump from the quantity; columns of 4 px or less skipped; a row appended
// past the last), Down on the last row appends one in edit state. Row commands for the window's
// menus: naddrow, ndeleterow, nmoveup, nmovedown (the kind's permission, nothing in view state).
//
// Product type-ahead (USECP_PYM "1", initProductList): typing into the FNAME_QUANPIN column shows
// the product list (advcpgrid) under the edited cell; Up and Down step it, writing initials, and
// Enter, a click or Enter in the list puts the product into the row (ApplyCpGridProduct).
#include "common/bill/BillLineEntry.h"

#include "common/ui/bill/TypeAheadList.h"

#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <functional>

class QAction;
class QLineEdit;
class QTimer;

namespace tavrin {

class BillLinesModel;
struct BillLinePolicy;

class TBillGrid : public QTableView {
    Q_OBJECT
public:
    // Opens the product picker for a document: parent and receiver of its "add product" events is
    // the document window; customerName is the document's customer box text.
    using ProductPickerFn = std::function<void(QWidget *document, const QString &customerName)>;

    explicit TBillGrid(const BillLinePolicy *policy, QWidget *parent = nullptr);

    const BillLinePolicy *policy() const { return m_policy; }
    BillLinesModel *lines() const { return m_lines; }

    // Builds the columns from the kind's settings table (LoadGridSetting; RowCount counts the header
    // row as DefRowCount does, a negative RowCount keeps the rows). A failed read shows the
    // read-failure text and leaves the grid without columns: it takes no entry. False then.
    bool loadSettings(int RowCount);
    bool settingsLoaded() const { return m_settingsLoaded; }

    // The document window (parent and receiver of the picker, receiver of barcode events);
    // window() when none is set.
    void setDocument(QWidget *document) { m_document = document; }
    QWidget *document() const;
    // The customer box (edcs) whose id the price look-ups use (CustomerBox.h).
    void setCustomerBox(QLineEdit *edcs);
    QString customerId() const;

    // Edit state: cells are edited (a click starts editing at once) only while it is on.
    void setEditState(bool on);
    bool editState() const { return m_editState; }
    // Whether a cell's editor is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // The context of the entry steps now (policy, parameters, customer).
    LineEntryContext entryContext() const;

    // The cell validation of an edited cell left with typed text (what the delegate calls);
    // nothing outside edit state. False when the text was refused (the cell keeps its old text). A
    // code or name looks its product up on the waiting road (WaitingCall.h), keeping the keys typed
    // meanwhile.
    bool commitCell(int row, int column, const QString &typed);
    // The ellipsis button of a column's editor: the kind's permission (a clerk's read on the
    // waiting road), then for the code column the edit ends (the editor's text is validated) and
    // the product picker opens after this call has returned.
    void ellipsisClicked(int column, QWidget *editor = nullptr);
    // The "add product" event: the product goes into the row after the last named row. Its look-up
    // runs on the waiting road (WaitingCall.h); products added meanwhile queue and follow in order.
    void addProductRow(qint64 modelId);
    // Finds the barcode's product with its price (one call, with the right, off the window thread)
    // and adds its row, the cursor moving to the row's material column without opening an editor;
    // false (with the refusal when the permission is missing) when no row was added, or while the
    // look-up waits (the row comes with its answer).
    bool AddRowByBarcode(const QString &barcode);
    // The barcode box's step (edtiaoma; Enter): with the box writable, edit state and barcodes on
    // ("tiaomastart" "1"), AddRowByBarcode of its trimmed text; when added, the box is emptied. The
    // box keeps the focus throughout, so keys a scanner types meanwhile go to it, in order.
    void barcodeBoxLeft(QLineEdit *box);

    // The product picker every grid opens (installed where the picker lives).
    static void setProductPicker(ProductPickerFn picker);

    // True while an editor is being opened by a mouse click (a combo list then drops at once).
    bool editStartedByMouse() const { return m_mouseEdit; }
    // The delegate tells the grid which editor is open, so that leaving edit state can close it.
    void noteEditor(QWidget *editor) { m_editor = editor; }
    // The delegate's editor for a cell has opened (the pinyin column's follows the type-ahead).
    void editorOpened(QWidget *editor, const QModelIndex &index);
    // A key in an open editor: Enter ends the edit and walks on, Up and Down step the product
    // list while it shows. True when the key was taken.
    bool editorKey(QWidget *editor, QKeyEvent *event);

    using QTableView::edit;

    // ---- Row commands -------------------------------------------------------------------------
    // "增加行(&A)", "删除当前行(&D)", "上移当前行(&S)", "下移当前行(&X)": the window puts them into its
    // menus (objectName naddrow, ndeleterow, nmoveup, nmovedown).
    QAction *naddrow = nullptr;
    QAction *ndeleterow = nullptr;
    QAction *nmoveup = nullptr;
    QAction *nmovedown = nullptr;
    void naddrowClick();
    void ndeleterowClick();
    void nmoveupClick();
    void nmovedownClick();

    // ---- Keys -----------------------------------------------------------------------------------
    // The Enter walk from the current cell (what Enter in the grid does).
    void enterKey();

    // ---- Product type-ahead -------------------------------------------------------------------
    // The show step's part: with USECP_PYM "1" fills the product list (read once), else the
    // FNAME_QUANPIN column gets width 0 and the list is never shown. Call after loadSettings.
    void initProductList();
    TypeAheadList *productList() const { return m_cpList; }
    bool productListVisible() const;
    void hideProductList();
    // The entry row the product list serves.
    int l_p_Row = 0;
    // Puts the list's selected product into row l_p_Row (only while the list is shown).
    void ApplyCpGridProduct();

signals:
    // A change of the lines that the totals refresh must follow.
    void linesChanged();

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The right and the barcode's product in one call on the waiting road (owner waits); then(added)
    // on the window thread once a row was added or not.
    void lookUpBarcodeWaiting(QWidget *owner, const QString &barcode, std::function<void(bool added)> then);
    void applyColumnLayout();
    // A row command's step: then() once the kind's right is held (read on the waiting road for a
    // clerk), in edit state only; nothing in view state.
    void whenRowCommandAllowed(std::function<void()> then);
    // The same for a command on the rows selected at the press: then(top, bottom, the current
    // column at the press), unless one of those rows went meanwhile.
    void whenRowsAllowed(std::function<void(int top, int bottom, int column)> then);
    void deleteRow(int row, int column);
    QPair<int, int> selectedRows() const;
    void selectRows(int top, int bottom, int column);
    int enterTargetColumn() const;
    int columnWidthOf(int column) const;
    int rightOf(int column) const;
    int lastColumn() const;
    int shownFrom(int column) const;
    int nextRow(int row);
    void pinyinEdited(int row, const QString &text);
    void stepProductList(int delta, QLineEdit *editor);
    void afterEntry(const EntryOutcome &outcome, int row, int column, bool late);
    void productAdded(const EntryOutcome &outcome);
    void addNextProduct();
    // The product with its proposed price, on the waiting road (WaitingCall.h); done gets the answer
    // on the window thread.
    void lookUpProduct(const LineEntryContext &ctx, qint64 modelId, std::function<void(const BarcodeAnswer &found)> done);

    const BillLinePolicy *m_policy;
    BillLinesModel *m_lines;
    QPointer<QWidget> m_document;
    QPointer<QLineEdit> m_customerBox;
    bool m_editState = false;
    bool m_settingsLoaded = false;
    bool m_mouseEdit = false;
    QPointer<QWidget> m_editor;
    QPointer<TypeAheadList> m_cpList;
    QTimer *m_listTimer = nullptr;
    QList<qint64> m_pendingProducts;   // picked products whose look-up has not started
    bool m_addingProduct = false;
};

// ---- The grid-settings functions over the grid -------------------------------------------------

// Stores every settings column's current position (visual order) and width in one batch and
// reports the outcome; nothing when there is nothing to store.
void SaveGridSetting(TBillGrid *Grid);
int GetColIndexByFieldName(const TBillGrid *Grid, const QString &FieldName);
// ffieldname of each column whose FIsSave is 0, in the visual column order.
QStringList GetSaveFieldList(const TBillGrid *Grid);
int GetMaterialToColumn(const TBillGrid *Grid);
QString SumGridColumn(const TBillGrid *Grid, int Col, int Kind);

} // namespace tavrin
