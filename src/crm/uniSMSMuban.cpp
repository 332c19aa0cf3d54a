/*
 * Lists the stored SMS texts in a plain grid whose id column is hidden, and also serves as a
 * picker. The list is loaded on first show and again after each search, save or delete. Reads and
 * deletes go through waiting calls whose callbacks refill the grid. New and edit open the edit
 * dialog modally and reload only when it reports a save. Choosing sets f_selected and copies the
 * content cell into s_SelContent before accepting; cancelling clears f_selected.
 */
#include "crm/uniSMSMuban.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"
#include "common/ui/FormKit.h"
#include "common/ui/GridColumns.h"
#include "common/ui/PlainGrid.h"
#include "crm/SmsSql.h"
#include "crm/uniSMSMubanEdit.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// A leading column with no header, the id column handed to PlainGrid::attach (hidden once the
// window shows), and the text column that the picker and editor read.
enum Column { ColNo = 0, ColId, ColContent };
} // namespace

TfrmSMSMuban::TfrmSMSMuban(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSMSMuban"));
    setWindowTitle(QStringLiteral("短信模板"));
    resize(640, 460);

    auto *top = new QHBoxLayout;
    edsearch = formkit::lineEdit(this, "edsearch");
    sbsearch = formkit::pushButton(this, "sbsearch", QStringLiteral("搜索"));
    sbNEW = formkit::pushButton(this, "sbNEW", QStringLiteral("新增"));
    sbEDIT = formkit::pushButton(this, "sbEDIT", QStringLiteral("编辑"));
    sbDELETE = formkit::pushButton(this, "sbDELETE", QStringLiteral("删除"));
    sbEXCEL = formkit::pushButton(this, "sbEXCEL", QStringLiteral("导出"));
    sbEXCEL->setToolTip(QStringLiteral("导出EXCEL"));
    top->addWidget(new QLabel(QStringLiteral("搜索:"), this));
    top->addWidget(edsearch, 1);
    // With autoDefault off, none of these buttons becomes the dialog's default. Enter in the
    // search box then runs only the search through returnPressed and presses no button.
    for (QPushButton *b : {sbsearch, sbNEW, sbEDIT, sbDELETE, sbEXCEL}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }

    advgrid = new QTableWidget(this);
    advgrid->setObjectName(QStringLiteral("advgrid"));
    m_list = PlainGrid::attach(advgrid, {QString(), QStringLiteral("ID"), QStringLiteral("短信内容")}, ColId);
    advgrid->horizontalHeader()->setStretchLastSection(true);

    auto *bottom = new QHBoxLayout;
    btnYES = formkit::pushButton(this, "btnYES", QStringLiteral("选择"));
    btnNO = formkit::pushButton(this, "btnNO", QStringLiteral("取消"));
    btnYES->setAutoDefault(false);
    btnNO->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(btnYES);
    bottom->addWidget(btnNO);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(advgrid, 1);
    lay->addLayout(bottom);

    connect(sbsearch, &QPushButton::clicked, this, &TfrmSMSMuban::LoadTexts);
    connect(edsearch, &QLineEdit::returnPressed, this, &TfrmSMSMuban::LoadTexts);
    connect(sbNEW, &QPushButton::clicked, this, &TfrmSMSMuban::sbNEWClick);
    connect(sbEDIT, &QPushButton::clicked, this, &TfrmSMSMuban::sbEDITClick);
    connect(sbDELETE, &QPushButton::clicked, this, &TfrmSMSMuban::sbDELETEClick);
    connect(sbEXCEL, &QPushButton::clicked, this, &TfrmSMSMuban::sbEXCELClick);
    // A double click on any cell opens the editor for the current row, just as the edit button
    // does.
    connect(advgrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { sbEDITClick(); });
    connect(btnYES, &QPushButton::clicked, this, &TfrmSMSMuban::btnYESClick);
    connect(btnNO, &QPushButton::clicked, this, &TfrmSMSMuban::btnNOClick);
}

void TfrmSMSMuban::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow runs on the first show only. Showing the window again after it was hidden keeps the
    // grid and f_selected as they are.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmSMSMuban::FormShow()
{
    f_selected = false;
    LoadTexts();
    // The id stays in the grid so that currentId can read it, but it is not shown.
    advgrid->setColumnHidden(ColId, true);
}

void TfrmSMSMuban::LoadTexts()
{
    ReadWaiting(this, QStringLiteral("正在读取…"), smssql::MubanListSQL(edsearch->text()), [this](DataSet *found) {
        // A failed read empties the grid instead of keeping the earlier rows, so a stale row
        // cannot be chosen or edited.
        if (!found) {
            m_list->clear();
            msg::showReadFailure();
            return;
        }
        DataSet &rows = *found;
        // The two fields fill the ID and content columns of each row.
        m_list->fill(rows, {QStringLiteral("FItemID"), QStringLiteral("FContent")});
    });
}

void TfrmSMSMuban::btnYESClick()
{
    // An empty current id means no row is selected, which also holds on an empty grid.
    if (m_list->currentId().isEmpty()) {
        ui::warning(msg::caption(), QStringLiteral("请选择一个短信后，再进行选择操作！"));
        return;
    }
    f_selected = true;
    // The chosen text comes from the grid cell; it is not read again from the table.
    s_SelContent = m_list->currentText(ColContent);
    accept();
}

void TfrmSMSMuban::btnNOClick()
{
    f_selected = false;
    reject();
}

bool TfrmSMSMuban::editText(const QString &id, const QString &content)
{
    // A new editor is made for each call and deleted right after its modal run, which is why
    // l_IFOK is copied out before the delete.
    auto *edit = new TfrmSMSMubanEdit(this);
    edit->l_ItemID = id;
    edit->l_Content = content;
    ui::execModal(edit);
    const bool saved = edit->l_IFOK;
    delete edit;
    return saved;
}

void TfrmSMSMuban::sbNEWClick()
{
    // Id "0" makes the editor insert a new text; the grid reloads only if it saved.
    if (editText(QStringLiteral("0"), QString()))
        LoadTexts();
}

void TfrmSMSMuban::sbEDITClick()
{
    const QString id = m_list->currentId();
    if (id.isEmpty()) {
        ui::warning(msg::caption(), QStringLiteral("请选择一个短信后，再进行编辑操作！"));
        return;
    }
    if (editText(id, m_list->currentText(ColContent)))
        LoadTexts();
}

void TfrmSMSMuban::sbDELETEClick()
{
    // A delete needs a whole-number id. An empty or non-numeric current id gets the selection
    // warning and sends nothing.
    const std::optional<qint64> id = ParseInteger(m_list->currentId(), EmptyText::IsError);
    if (!id) {
        ui::warning(msg::caption(), QStringLiteral("请选择一个短信模板后，再进行删除操作！"));
        return;
    }
    if (!ui::question(msg::caption(), QStringLiteral("确实要删除选中短信模板吗？")))
        return;
    // The grid reloads from the batch's callback, after the delete was sent.
    SendWaitingBatch(this, QStringLiteral("正在删除…"), smssql::MubanDeleteSQL(*id), [this] { LoadTexts(); });
}

void TfrmSMSMuban::sbEXCELClick()
{
    // The button and grid are disabled while the export writes, so the grid cannot be clicked or
    // changed mid-export; both are enabled again afterwards.
    sbEXCEL->setEnabled(false);
    advgrid->setEnabled(false);
    SaveGridToExcel(advgrid, TSAVEGRID{QString(), QStringLiteral("短信模板列表")}, this);
    DeferOperationLog(windowTitle(), QStringLiteral("导出短信模板"), QString());   // sent off the window thread
    advgrid->setEnabled(true);
    sbEXCEL->setEnabled(true);
}

} // namespace tavrin
