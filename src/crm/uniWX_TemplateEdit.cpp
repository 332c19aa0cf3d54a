/*
 * Edits one message template row on the shared edit dialog base, with l_ItemID bound as the row's
 * key. The binder declares each field's column and checks: the name and the template id are
 * required and unique, and the data source is required and must pass IsPlainTableName. After the
 * row loads, the document kinds are read into cbBill; choosing a kind reads its field names into
 * the read-only reference memo. Saving needs right 190060 and adds one operation-log row.
 */
#include "crm/uniWX_TemplateEdit.h"

#include "common/Messages.h"
#include "common/ui/WaitingCall.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/uniCombos.h"
#include "crm/WxSql.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

TfrmWX_TemplateEdit::TfrmWX_TemplateEdit(QWidget *parent) : TfrmEditDialogBase(wxsql::kTemplateTable, wxsql::kKey, parent)
{
    setObjectName(QStringLiteral("frmWX_TemplateEdit"));
    setWindowTitle(QStringLiteral("消息模板"));
    bindKey(&l_ItemID);

    edname = formkit::lineEdit(this, "edname");
    edTemplateid = formkit::lineEdit(this, "edTemplateid");
    edURL = formkit::lineEdit(this, "edURL");
    edmemo = formkit::lineEdit(this, "edmemo");
    edTableName = formkit::comboBox(
        this, "edTableName",
        {QStringLiteral("v_OrderBill"), QStringLiteral("v_StockBill"), QStringLiteral("v_ShouKuan"), QStringLiteral("v_FuKuan")},
        true);
    // Index -1 leaves the box blank instead of showing the first offered view.
    edTableName->setCurrentIndex(-1);
    edTableName->setToolTip(QStringLiteral("数据库表或者视图 - 请咨询开发商获取"));
    cbBill = formkit::comboBox(this, "cbBill");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("模板名称:"), edname);
    form->addRow(QStringLiteral("模板ID:"), edTemplateid);
    form->addRow(QStringLiteral("网址:"), edURL);
    form->addRow(QStringLiteral("备注说明:"), edmemo);
    form->addRow(QStringLiteral("取数来源:"), edTableName);
    auto *warning = new QLabel(QStringLiteral("【请不要随意修改以上内容！！！若需修改，建议在客服指导下进行】"), this);
    warning->setStyleSheet(QStringLiteral("color: red;"));
    warning->setWordWrap(true);

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    auto *right = new QGroupBox(QStringLiteral("取数字段参照表"), this);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->addWidget(cbBill);

    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addWidget(right, 1);
    auto *box = new QVBoxLayout(this);
    box->addLayout(columns, 1);
    box->addWidget(warning);
    box->addLayout(buttonRow(&btnYES, &btnNO));
    formkit::installFormKeys(this);

    // The memos are made after the form keys: Enter in them is swallowed by this window's filter.
    mYUANXING = new QPlainTextEdit(this);
    mYUANXING->setObjectName(QStringLiteral("mYUANXING"));
    mCONTENT = new QPlainTextEdit(this);
    mCONTENT->setObjectName(QStringLiteral("mCONTENT"));
    mFIELD = new QPlainTextEdit(this);
    mFIELD->setObjectName(QStringLiteral("mFIELD"));
    mFIELD->setReadOnly(true);
    mFIELD->setToolTip(QStringLiteral("取数字段编写规则举例 ：[#字段名称#]，譬如[#客户名称#]"));
    // Only the two editable memos are filtered; mFIELD is read-only and needs no filter.
    for (QPlainTextEdit *m : {mYUANXING, mCONTENT})
        m->installEventFilter(this);
    auto *memoForm = new QFormLayout;
    memoForm->addRow(QStringLiteral("模板原型:"), mYUANXING);
    memoForm->addRow(QStringLiteral("模板内容:"), mCONTENT);
    left->addLayout(memoForm, 1);
    rightBox->addWidget(mFIELD, 1);
    // Tab order is set by hand because the memos were created after the buttons, and Qt's default
    // focus chain follows the order of creation.
    setTabOrder(edTableName, mYUANXING);
    setTabOrder(mYUANXING, mCONTENT);
    setTabOrder(mCONTENT, btnYES);
    resize(820, 560);

    m_binder.text(QStringLiteral("FName"), edname)
        .required(QStringLiteral("必须输入【模板名称】！"))
        .unique(QStringLiteral("【模板名称: %1】已经使用，请重新输入！"));
    m_binder.text(QStringLiteral("FTEMPLATEID"), edTemplateid)
        .required(QStringLiteral("必须输入【模板ID】！"))
        .unique(QStringLiteral("【模板ID: %1】已经使用，请重新输入！"));
    // The data source becomes a table name in every notice's statement.
    m_binder.text(QStringLiteral("FTableName"), edTableName)
        .required(QStringLiteral("必须输入【取数来源】！"))
        .check([this] {
            // This check comes on top of required. A value IsPlainTableName rejects stops the save
            // with the error text, and a passing value returns an empty text.
            return wxsql::IsPlainTableName(edTableName->currentText().trimmed()) ? QString()
                                                                                 : QStringLiteral("【取数来源】输入有误！");
        });
    // The URL, the memo line and both memo boxes are stored without any check.
    m_binder.text(QStringLiteral("FURL"), edURL);
    m_binder.text(QStringLiteral("FMemo"), edmemo);
    m_binder.text(QStringLiteral("FYUANXING"), mYUANXING);
    m_binder.text(QStringLiteral("FContent"), mCONTENT);

    // activated fires only on a user's choice, so filling cbBill in loadEnded does not start a
    // field read.
    connect(cbBill, &QComboBox::activated, this, [this] { cbBillChange(); });
}

void TfrmWX_TemplateEdit::prepareMode(bool isNew)
{
    // The reference memo is emptied for each mode, so a previous template's field list does not
    // stay.
    mFIELD->clear();
    setWindowTitle(isNew ? QStringLiteral("消息模板 - 新增") : QStringLiteral("消息模板 - 编辑"));
}

void TfrmWX_TemplateEdit::loadEnded()
{
    // The kinds of the marker list, once the template's row was read (one call at a time).
    ReadWaiting(this, QStringLiteral("正在读取…"), wxsql::NoticeKindsComboSQL(), [this](DataSet *rows) {
        // On failure a message shows and cbBill stays unfilled.
        if (!rows) {
            msg::showReadFailure();
            return;
        }
        FillComboFromRows(*rows, cbBill, QStringLiteral("选择单据类型"));
    });
}

QStringList TfrmWX_TemplateEdit::saveReads(bool) const
{
    // The right's reads are returned to the base, so they run together with the save's checks.
    return RightReads(190060);   // with the save's checks in one call
}

bool TfrmWX_TemplateEdit::confirmSave(bool, const QString &)
{
    // A false result is handed back to the base in place of saving.
    return RequirePermission(190060);
}

QStringList TfrmWX_TemplateEdit::companionStatements(bool isNew, const QString &)
{
    // The name is read at save time and trimmed, so the log reads e.g. "新增微信消息模板:订单通知".
    const QString name = edname->text().trimmed();
    return {BuildOperationLogSQL(wxsql::kLogModule,
                                 (isNew ? QStringLiteral("新增微信消息模板:") : QStringLiteral("编辑微信消息模板:")) + name,
                                 QString())};
}

bool TfrmWX_TemplateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in a memo box inserts no line break (the form's Enter does not apply there either).
    if ((watched == mYUANXING || watched == mCONTENT) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both the main Return key and the keypad Enter are swallowed; returning true stops the
        // event, so no line break is inserted. Every other event goes on to the base's filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return TfrmEditDialogBase::eventFilter(watched, event);
}

void TfrmWX_TemplateEdit::cbBillChange()
{
    const QVariant data = cbBill->currentData();
    // With no item data, as when nothing is chosen, the field list of kind 0 is read.
    LoadFieldList(data.isValid() ? data.value<TCombos>().INT1 : 0);
}

void TfrmWX_TemplateEdit::LoadFieldList(qint64 billType)
{
    // The memo is emptied before the read, so an old list does not show beside the new kind.
    mFIELD->clear();
    ReadWaiting(this, QStringLiteral("正在读取…"), wxsql::FieldListSQL(billType), [this](DataSet *found) {
        if (!found) {
            msg::showReadFailure();
            return;
        }
        DataSet &rows = *found;
        QStringList names;
        // The first column of each row becomes one line; for example, rows 客户名称 and 单据日期 give two
        // lines.
        for (rows.first(); !rows.eof(); rows.next())
            names << DataSet::valueToText(rows.value(0));
        mFIELD->setPlainText(names.join(QLatin1Char('\n')));
    });
}

} // namespace tavrin
