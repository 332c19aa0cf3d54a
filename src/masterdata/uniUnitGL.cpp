/*
 * Maintains the list of unit names in a small dialog. The list is read once, at the first show.
 * Add trims the name, checks that it is not empty, counts existing rows with that name, then
 * inserts it. Delete removes the first selected name in list order. Every read and write goes
 * through the waiting calls, and each write that succeeds reloads the list with LoadUnits.
 */
#include "masterdata/uniUnitGL.h"
#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/uniPublic.h"
#include "masterdata/ProductSql.h"
#include "platform/UiSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

using namespace masterdatasql;

TfrmUnitGL::TfrmUnitGL(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUnitGL"));
    setWindowTitle(QStringLiteral("计量单位"));
    // Removes the title bar's "?" button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    edNAME = formkit::lineEdit(this, "edNAME");
    sbADD = formkit::pushButton(this, "sbADD", QStringLiteral("增加"));
    sbDELETE = formkit::pushButton(this, "sbDELETE", QStringLiteral("删除"));
    sbCLOSE = formkit::pushButton(this, "sbCLOSE", QStringLiteral("关闭"));
    lbUNITS = new QListWidget(this);
    lbUNITS->setObjectName(QStringLiteral("lbUNITS"));
    auto *top = new QHBoxLayout;
    top->addWidget(edNAME, 1);
    top->addWidget(sbADD);
    top->addWidget(sbDELETE);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(sbCLOSE);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lbUNITS, 1);
    layout->addLayout(bottom);
    resize(300, 360);
    connect(sbADD, &QPushButton::clicked, this, [this] { sbADDClick(); });
    connect(sbDELETE, &QPushButton::clicked, this, [this] { sbDELETEClick(); });
    connect(sbCLOSE, &QPushButton::clicked, this, &QDialog::reject);
    // No button presses itself on Enter: Enter moves between the boxes or runs the search.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
}

void TfrmUnitGL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent also fires when the dialog is shown again, for example after a restore; m_shown
    // limits loading to the first show.
    if (m_shown)
        return;
    m_shown = true;
    LoadUnits();
}

void TfrmUnitGL::LoadUnits()
{
    ReadWaiting(this, QStringLiteral("正在读取…"), UnitListSQL(), [this](DataSet *ds) {
        // The list is cleared before the failure check, so a failed read leaves it empty and does
        // not keep the old names.
        lbUNITS->clear();
        if (!ds) {
            msg::showReadFailure();
            return;
        }
        for (ds->first(); !ds->eof(); ds->next())
            lbUNITS->addItem(ds->text(QStringLiteral("FName")));
    });
}

// The check and the insert, then the list: each off the window thread.
void TfrmUnitGL::sbADDClick()
{
    formkit::guarded("unit add", [this] {
        // The name is trimmed, so a name of spaces only counts as empty and "kg " is stored as
        // "kg".
        const QString name = edNAME->text().trimmed();
        if (name.isEmpty()) {
            ui::information(msg::caption(), QStringLiteral("必须录入计量单位名称！"));
            edNAME->setFocus();
            return;
        }
        // A count of nullopt means the read failed, and nothing is inserted. A count above 0 means
        // the name already exists.
        CountWaiting(this, UnitCountSQL(name), [this, name](std::optional<int> same) {
            if (!same) {
                msg::showReadFailure();
                return;
            }
            if (*same > 0) {
                ui::information(msg::caption(), QStringLiteral("计量单位已存在！"));
                edNAME->setFocus();
                return;
            }
            // The list is reloaded only after the insert succeeds, so the new name appears in the
            // server's order.
            SendWaitingBatch(this, QStringLiteral("正在保存…"), UnitInsertSQL(name), [this] { LoadUnits(); }, true);
        });
    }, msg::kWriteFailed);
}

void TfrmUnitGL::sbDELETEClick()
{
    formkit::guarded("unit delete", [this] {
        // A click while an earlier add or delete is still being written does nothing, so no two
        // writes overlap.
        if (WaitingWriteRunning(this))
            return;
        const auto selected = lbUNITS->selectedItems();
        if (selected.isEmpty())
            return;
        // The first selected in list order.
        QListWidgetItem *first = selected.first();
        for (QListWidgetItem *it : selected)
            if (lbUNITS->row(it) < lbUNITS->row(first))
                first = it;
        const QString name = first->text();
        // The name is shown in a notice before the delete is sent.
        ui::information(msg::caption(), name);
        SendWaitingBatch(this, QStringLiteral("正在删除…"), UnitDeleteSQL(name), [this] { LoadUnits(); }, true);
    }, msg::kWriteFailed);
}

} // namespace tavrin
