/*
 * Base of the grid-and-panel administration windows. The constructor builds the buttons, the grid
 * and the hidden panel, and routes each click through formkit::guarded to the subclass's action.
 * setEditing switches between the narrow browse state and the wide edit state. readGrid,
 * confirmDelete and sendSave run server work through the waiting calls and come back on the window
 * thread. Save and delete also pass through a BusyGuard over m_busy. The first showEvent loads the
 * grid once.
 */
#include "finance/GridPanelDialog.h"

#include "common/AuditEffects.h"
#include "common/Messages.h"
#include "common/ui/FormBinder.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "server/SilentScope.h"
#include "server/uniComDataSrv.h"
#include "common/ui/PlainGrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {

TGridPanelDialog::TGridPanelDialog(int narrowWidth, int wideWidth, const QStringList &gridTitles, QWidget *parent)
    : QDialog(parent), m_narrow(narrowWidth), m_wide(wideWidth)
{
    // Removes the title-bar help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    sbADD = formkit::pushButton(this, "sbADD", QStringLiteral("新增"));
    sbedit = formkit::pushButton(this, "sbedit", QStringLiteral("编辑"));
    sbDELETE = formkit::pushButton(this, "sbDELETE", QStringLiteral("删除"));
    sbCLOSE = formkit::pushButton(this, "sbCLOSE", QStringLiteral("关闭"));
    advgrid = new QTableWidget(this);
    advgrid->setObjectName(QStringLiteral("advgrid"));
    advgrid->setAutoFillBackground(true);
    m_list = PlainGrid::attach(advgrid, gridTitles, 1);

    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    m_form = new QFormLayout;
    sbsave = formkit::pushButton(panel, "sbsave", QStringLiteral("保存"));
    sbCancel = formkit::pushButton(panel, "sbCancel", QStringLiteral("取消"));
    auto *panelButtons = new QHBoxLayout;
    panelButtons->addStretch(1);
    panelButtons->addWidget(sbsave);
    panelButtons->addWidget(sbCancel);
    auto *panelBox = new QVBoxLayout(panel);
    panelBox->setContentsMargins(0, 0, 0, 0);
    panelBox->addLayout(m_form);
    panelBox->addLayout(panelButtons);
    panelBox->addStretch(1);
    // The grid keeps the narrow width; the panel takes what the wide window adds.
    advgrid->setFixedWidth(narrowWidth - 24);
    // For example, narrow 300 and wide 600 give a 276-pixel grid and a 288-pixel panel.
    panel->setFixedWidth(wideWidth - narrowWidth - 12);

    m_buttons = new QHBoxLayout;
    for (QPushButton *b : {sbADD, sbedit, sbDELETE, sbCLOSE})
        m_buttons->addWidget(b);
    auto *body = new QHBoxLayout;
    body->addWidget(advgrid, 0);
    body->addWidget(panel, 0, Qt::AlignTop);
    body->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_buttons);
    layout->addLayout(body, 1);

    connect(sbADD, &QPushButton::clicked, this, [this] { formkit::guarded("grid panel add", [this] { addClick(); }); });
    connect(sbedit, &QPushButton::clicked, this,
            [this] { formkit::guarded("grid panel edit", [this] { editClick(); }); });
    connect(sbsave, &QPushButton::clicked, this, [this] {
        // The save runs only when the guard over m_busy converts to true; add, edit and cancel
        // have no such guard.
        formkit::BusyGuard busy(m_busy);
        if (busy)
            formkit::guarded("grid panel save", [this] { saveClick(); });
    });
    connect(sbCancel, &QPushButton::clicked, this,
            [this] { formkit::guarded("grid panel cancel", [this] { cancelClick(); }); });
    connect(sbDELETE, &QPushButton::clicked, this, [this] {
        formkit::BusyGuard busy(m_busy);
        if (busy)
            formkit::guarded("grid panel delete", [this] { deleteClick(); });
    });
    // Closes without saving, even while the panel shows.
    connect(sbCLOSE, &QPushButton::clicked, this, &QDialog::reject);
    // Enter never presses a button by itself.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // Starts narrow with the panel hidden.
    resize(m_narrow, 380);
    setEditing(false);
}

const QColor &TGridPanelDialog::shadeColor()
{
    static const QColor c(192, 220, 192);
    return c;
}

const QColor &TGridPanelDialog::readOnlyColor()
{
    static const QColor c(192, 192, 192);
    return c;
}

void TGridPanelDialog::setBoxEditable(QWidget *box, bool editable)
{
    // Only a QLineEdit is also made read-only; other boxes are just disabled, and the palette base
    // turns white or grey.
    if (auto *e = qobject_cast<QLineEdit *>(box))
        e->setReadOnly(!editable);
    box->setEnabled(editable);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, editable ? QColor(Qt::white) : readOnlyColor());
    box->setPalette(p);
}

bool TGridPanelDialog::isEditing() const
{
    // isHidden reflects the panel's own state even before the dialog has been shown.
    return !panel->isHidden();
}

void TGridPanelDialog::setEditing(bool editing)
{
    panel->setVisible(editing);
    advgrid->setEnabled(!editing);
    QPalette p = advgrid->palette();
    p.setColor(QPalette::Base, editing ? shadeColor() : QColor(Qt::white));
    advgrid->setPalette(p);
    // The width is fixed, so the user cannot resize it between the two states.
    setFixedWidth(editing ? m_wide : m_narrow);
}

bool TGridPanelDialog::selectedRow(QString &id, QString &name) const
{
    const QString i = m_list->currentId();
    const QString n = m_list->currentText(2);
    // Rejects an empty id, "0", a non-integer id and an empty name. On false, id and name are left
    // untouched.
    if (i.isEmpty() || i == QLatin1String("0") || !IsInt(i) || n.isEmpty())
        return false;
    id = i;
    name = n;
    return true;
}

void TGridPanelDialog::confirmDelete(const QString &question, const std::optional<QString> &sql)
{
    if (!ui::question(msg::caption(), question))
        return;
    // After a Yes, a statement that could not be built shows the write failure without any server
    // call.
    if (!sql) {
        msg::showWriteFailure();
        return;
    }
    // Off the window thread; the grid is read again once the delete is done.
    SendWaitingBatch(this, QStringLiteral("正在删除…"), *sql, [this] { LoadGrid(); }, true);
}

void TGridPanelDialog::readGrid(const QString &sql, std::function<void(const DataSet &rows)> fill)
{
    ReadWaiting(this, QStringLiteral("正在读取…"), sql, [this, fill = std::move(fill)](DataSet *rows) {
        // A failed read empties the grid, so no stale rows remain.
        if (!rows) {
            m_list->clear();
            msg::showReadFailure();
            return;
        }
        fill(*rows);
    });
}

void TGridPanelDialog::sendSave(FormBinder &binder, const QString &key,
                                std::function<std::optional<QStringList>()> statements, std::function<void()> then)
{
    {
        // The checks that read nothing first (no call goes meanwhile), so that an entry missing or
        // wrong is said at once; the uniqueness counts then come in one call off the window thread.
        const SilentServerScope noCalls;
        // First pass, with no server calls allowed. Any refusal except kReadFailed is shown at
        // once; kReadFailed means a check needed server data, which the second pass provides.
        if (const auto refusal = binder.validate(key); refusal && refusal->text != msg::kReadFailed) {
            FormBinder::show(*refusal);
            return;
        }
    }
    // Holds the binder by pointer, so the caller's binder must outlive the read.
    auto send = [this, binder = &binder, key, statements = std::move(statements), then = std::move(then)] {
        // Second pass, now answered from the read-ahead rows where reads were made.
        if (const auto refusal = binder->validate(key)) {
            FormBinder::show(*refusal);
            return;
        }
        const std::optional<QStringList> lines = statements();
        if (!lines) {
            msg::showWriteFailure();
            return;
        }
        // An empty list means nothing changed, so then() runs with no server call.
        if (lines->isEmpty()) {
            then();
            return;
        }
        SendWaitingBatch(this, QStringLiteral("正在保存…"), JoinBatchLines(*lines), then);
    };
    const QStringList reads = binder.validationReads(key);
    // With no uniqueness reads, the checks and send run at once.
    if (reads.isEmpty()) {
        send();
        return;
    }
    ReadWaitingSets(this, QStringLiteral("正在保存…"), reads, [reads, send = std::move(send)](QList<DataSet> *rows) {
        if (!rows) {
            msg::showReadFailure();
            return;
        }
        // The binder's queries are answered from these rows while send runs.
        const ReadAheadScope ahead(reads, std::move(*rows));
        send();
    });
}

void TGridPanelDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Re-showing the window does not reload the grid.
    if (m_shown)
        return;
    m_shown = true;
    formkit::guarded("grid panel load", [this] { LoadGrid(); });
}

} // namespace tavrin
