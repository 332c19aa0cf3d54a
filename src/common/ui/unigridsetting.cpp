/*
 * The column settings window for one grid table. OpenFor builds it for administrators and shows it
 * modally. The first show hides the technical columns and reads the pigridsetting rows on the
 * waiting road. showColumns turns the stored codes into check boxes and alignment words, and
 * edits() turns the cells back into GridColumnEdit records. Right after a successful read, that
 * result is kept in m_read. Saving compares the current edits() with this snapshot and sends only
 * the resulting statements, so the save button is open only after a read has succeeded.
 */
#include "common/ui/unigridsetting.h"

#include "common/GridSettingSql.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/StoredSettings.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "common/uniPermission.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <optional>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {


namespace {

// The order is part of the stored code: the word at index i stands for falign value i - 1 (靠左 -1,
// 居中 0, 靠右 1). Both showColumns and edits() depend on this.
const QStringList &alignWords()
{
    static const QStringList l{QStringLiteral("靠左"), QStringLiteral("居中"), QStringLiteral("靠右")};
    return l;
}

// Widths: positive whole numbers only.
class WidthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        // The validator accepts one to five digits, so a typed width stays within 0..99999. "0" is
        // let through, and edits() treats it as read-only; the validator is set only when the
        // default editor is a line edit.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,5}")), e));
        return w;
    }
};

// Alignment: a drop-down list of the three words.
class AlignDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(parent);
        c->addItems(alignWords());
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // An empty or unknown cell text gives index -1, which leaves the combo box with no current
        // item.
        static_cast<QComboBox *>(editor)->setCurrentIndex(alignWords().indexOf(index.data().toString()));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The word itself is stored, not its index; edits() finds the index again through
        // alignWords().
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A check cell, or an empty cell without a check box.
QTableWidgetItem *checkItem(std::optional<bool> ticked)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // With no value, the cell has no check box at all, and ticked() reads it as false.
    if (ticked) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(*ticked ? Qt::Checked : Qt::Unchecked);
    }
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

bool ticked(const QTableWidgetItem *item)
{
    // The checkable-flag test makes a cell without a check box count as unticked, whatever check
    // state it happens to carry.
    return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked;
}

} // namespace

Tfrmgridsetting::Tfrmgridsetting(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmgridsetting"));
    setWindowTitle(QStringLiteral("表格设置"));
    grid = new QTableWidget(0, ColCount, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("宽度"), QStringLiteral("只读"),
                                     QStringLiteral("对齐"), QStringLiteral("必填"), QStringLiteral("数据类型"),
                                     QStringLiteral("原始名称"), QStringLiteral("COLID")});
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->setItemDelegateForColumn(ColWidth, new WidthDelegate(grid));
    grid->setItemDelegateForColumn(ColAlign, new AlignDelegate(grid));
    // okCancelRow fills btnsave and btncancel through the pointers, so it must run before the
    // connect calls below use them.
    QHBoxLayout *buttons = formkit::okCancelRow(this, &btnsave, &btncancel, QStringLiteral("确定"), "btnsave",
                                                QStringLiteral("取消"), "btncancel");
    lbReadFailure = UnreadReasonLabel(this);
    auto *box = new QVBoxLayout(this);
    box->addWidget(lbReadFailure);
    box->addWidget(grid);
    box->addLayout(buttons);
    resize(620, 460);
    connect(btnsave, &QPushButton::clicked, this, &Tfrmgridsetting::btnsaveClick);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool Tfrmgridsetting::OpenFor(QWidget *parent, const QString &tableName, const QString &kindName)
{
    // An administrator's window opens at once; a clerk's check is read on the waiting road in the
    // document's window, and the settings window opens once it is answered.
    auto shown = std::make_shared<bool>(false);
    // The flag is shared, not a local, because for a clerk this callback can run after OpenFor has
    // already returned and its stack is gone.
    WhenAdministratorWaiting(parent, [parent, tableName, kindName, shown] {
        guarded("Tfrmgridsetting::OpenFor", [&] {
            // The window lives on the callback's stack, so it exists only for the span of
            // ui::execModal.
            Tfrmgridsetting w(parent);
            w.setWindowTitle(QStringLiteral("表格属性设置-") + kindName);
            w.l_tn = tableName;
            *shown = true;
            ui::execModal(&w);
        });
    });
    return *shown;
}

void Tfrmgridsetting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // ID stays hidden for good. The other three hidden columns are shown again only by
        // showDetailColumns.
        for (int c : {ColID, ColEditor, ColOriginal, ColColID})
            grid->setColumnHidden(c, true);
        LoadColumns();
    }
}

// This handler only sees double-clicks the grid does not consume, that is, clicks on the window's
// own area.
void Tfrmgridsetting::mouseDoubleClickEvent(QMouseEvent *event)
{
    QDialog::mouseDoubleClickEvent(event);
    showDetailColumns();
}

void Tfrmgridsetting::showDetailColumns()
{
    const std::pair<int, int> widths[] = {{ColEditor, 80}, {ColOriginal, 100}, {ColColID, 50}};
    for (auto [c, w] : widths) {
        grid->setColumnHidden(c, false);
        grid->setColumnWidth(c, w);
    }
}

void Tfrmgridsetting::LoadColumns()
{
    // Rows are cleared at once, so no rows from an earlier table or read stay visible while the
    // new read is waiting.
    grid->setRowCount(0);
    // Read on the waiting road; a failed read shows why and leaves the window without rows and its
    // save shut.
    ReadWaiting(this, QStringLiteral("正在读取…"), gridsql::GridSettingsSQL(l_tn), [this](DataSet *ds) {
        // Every answer first closes the save, so a failed reload leaves it shut even after an
        // earlier successful read.
        btnsave->setEnabled(false);
        m_loaded = false;
        if (!ds) {
            ShowUnreadReason(lbReadFailure);
            return;
        }
        // guarded reporting a failure while filling is treated like a failed read: the reason is
        // shown and the save stays shut.
        if (!guarded("Tfrmgridsetting::LoadColumns", [&] { showColumns(*ds); })) {
            ShowUnreadReason(lbReadFailure);
            return;
        }
        lbReadFailure->hide();
        // The snapshot is taken from the cells just shown, in the same trimmed form later edits()
        // produce. Rows the user has not touched therefore compare equal.
        m_read = edits();
        m_loaded = true;
        btnsave->setEnabled(true);
    });
}

void Tfrmgridsetting::showColumns(DataSet &ds)
{
    grid->setRowCount(ds.recordCount());
    int row = 0;
    for (ds.first(); !ds.eof(); ds.next(), ++row) {
        auto *id = fixedItem(ds.text(QStringLiteral("fitemid")));
        id->setBackground(QColor(0xE7, 0xE7, 0xE7));
        grid->setItem(row, ColID, id);
        grid->setItem(row, ColName, new QTableWidgetItem(ds.text(QStringLiteral("fshowname"))));
        auto *width = new QTableWidgetItem(ds.text(QStringLiteral("fwidth")));
        width->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(row, ColWidth, width);
        // FReadOnly is shown inverted: "-1" gives an unticked box, "0" a ticked one, and any other
        // value no box, which edits() reads as not read-only.
        const QString ro = ds.text(QStringLiteral("FReadOnly")).trimmed();
        grid->setItem(row, ColReadOnly,
                      checkItem(ro == QLatin1String("-1")  ? std::optional<bool>(false)
                                : ro == QLatin1String("0") ? std::optional<bool>(true)
                                                           : std::nullopt));
        const QString al = ds.text(QStringLiteral("falign")).trimmed();
        // For example, a stored "1" gives index 2, "靠右". Any other value gives an empty cell, and
        // edits() then leaves align at its default.
        const int alIndex = al == QLatin1String("-1") ? 0 : al == QLatin1String("0") ? 1 : al == QLatin1String("1") ? 2 : -1;
        auto *align = new QTableWidgetItem(alIndex >= 0 ? alignWords().at(alIndex) : QString());
        align->setTextAlignment(Qt::AlignCenter);
        grid->setItem(row, ColAlign, align);
        // FNULL is shown as stored: "-1" ticks 必填, "0" leaves it unticked, anything else gives no
        // box.
        const QString nl = ds.text(QStringLiteral("FNULL")).trimmed();
        grid->setItem(row, ColNull,
                      checkItem(nl == QLatin1String("-1")  ? std::optional<bool>(true)
                                : nl == QLatin1String("0") ? std::optional<bool>(false)
                                                           : std::nullopt));
        grid->setItem(row, ColEditor, fixedItem(ds.text(QStringLiteral("FEDITORTYPE"))));
        grid->setItem(row, ColOriginal, fixedItem(ds.text(QStringLiteral("FStr1"))));
        grid->setItem(row, ColColID, fixedItem(ds.text(QStringLiteral("FCOLID"))));
    }
}

QList<gridsql::GridColumnEdit> Tfrmgridsetting::edits() const
{
    auto text = [this](int row, int col) {
        const QTableWidgetItem *i = grid->item(row, col);
        return i ? i->text().trimmed() : QString();
    };
    QList<gridsql::GridColumnEdit> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        gridsql::GridColumnEdit e;
        e.itemId = text(r, ColID);
        e.width = text(r, ColWidth);
        e.caption = text(r, ColName);
        // A width of "0" forces read-only. For example, width "0" with the 只读 box unticked still
        // gives readOnly true.
        e.readOnly = ticked(grid->item(r, ColReadOnly)) || text(r, ColWidth) == QLatin1String("0");
        // Reverses showColumns: "居中" is index 1, so align 0. An empty or unknown word leaves align
        // unset.
        if (const int i = alignWords().indexOf(text(r, ColAlign)); i >= 0)
            e.align = i - 1;
        e.mustFill = ticked(grid->item(r, ColNull));
        rows << e;
    }
    return rows;
}

QStringList Tfrmgridsetting::SaveStatements() const
{
    // Which rows and fields turn into statements is decided by gridsql::GridSaveStatements from
    // the current cells and the snapshot.
    return gridsql::GridSaveStatements(edits(), m_read);
}

void Tfrmgridsetting::btnsaveClick()
{
    if (WaitingWriteRunning(this) || !m_loaded)
        return;   // not read (or not yet): nothing to compare with, nothing written
    // guarded returning false means building or sending the statements failed outright; the
    // write-failure message is shown and the window stays open.
    if (!guarded("Tfrmgridsetting::btnsaveClick", [&] {
        const QStringList list = SaveStatements();
        // When KeyedWriteRoad::keptFor(this) holds, even an empty list goes through
        // SendWaitingBatch instead of closing at once.
        if (list.isEmpty() && !KeyedWriteRoad::keptFor(this)) {
            accept();   // nothing changed: the stored settings stay as they are
            return;
        }
        // Sent on the waiting road; a failed save says why and keeps the window open.
        SendWaitingBatch(this, QStringLiteral("正在保存…"), list.join(QStringLiteral("\r\n")), [this] {
            // The window closes only after the batch has succeeded.
            ui::information(msg::caption(), QStringLiteral("保存成功！重新打开本窗口才能看到效果。"));
            accept();
        });
    }))
        msg::showWriteFailure();
}

} // namespace tavrin
