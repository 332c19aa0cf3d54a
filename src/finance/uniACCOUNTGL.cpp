/*
 * Manages settlement accounts: the grid lists AccountListSQL's rows, and a side panel of five
 * boxes is bound through a FormBinder to cqcwaccount keyed by FItemID. addClick and editClick fill
 * the panel and mark the binder loaded; saveClick sends the binder's insert or update values
 * through AccountSaveStatements together with the name the account had before editing, then
 * returns to browse and reloads the grid. l_ITEMID is the shared state: while it names no stored
 * account, the two balance boxes copy each other and must hold equal amounts.
 */
#include "finance/uniACCOUNTGL.h"

#include "common/AuditEffects.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/ui/PlainGrid.h"
#include "common/ui/WaitingCall.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "finance/FinanceSql.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTableWidget>

namespace tavrin {

using namespace financesql;

namespace {
// Used as the tooltip of both balance boxes.
const QString kBalanceHint = QStringLiteral("注意：设定后，将不再允许更改");
}

// Seven grid headers: a blank leading column, FItemID, then the five panel fields in the order
// LoadGrid fills them and editClick reads columns 2 to 6.
TfrmACCOUNTGL::TfrmACCOUNTGL(QWidget *parent)
    : TGridPanelDialog(523, 795,
                       {QString(), QStringLiteral("FItemID"), QStringLiteral("账户名称"), QStringLiteral("开户银行"),
                        QStringLiteral("银行账号"), QStringLiteral("当前余额"), QStringLiteral("初始余额")},
                       parent),
      m_binder(QStringLiteral("cqcwaccount"), QStringLiteral("FItemID"))
{
    setObjectName(QStringLiteral("frmACCOUNTGL"));
    setWindowTitle(QStringLiteral("结算账户管理"));
    edNAME = formkit::lineEdit(panel, "edNAME");
    edBank = formkit::lineEdit(panel, "edBank");
    edAccount = formkit::lineEdit(panel, "edAccount");
    edBalance = formkit::lineEdit(panel, "edBalance");
    edINIBalance = formkit::lineEdit(panel, "edINIBalance");
    edBalance->setToolTip(kBalanceHint);
    edINIBalance->setToolTip(kBalanceHint);
    edINIBalance->setText(QStringLiteral("0.00"));
    panelForm()->addRow(QStringLiteral("账户名称:"), edNAME);
    panelForm()->addRow(QStringLiteral("开户银行:"), edBank);
    panelForm()->addRow(QStringLiteral("银行账号:"), edAccount);
    panelForm()->addRow(QStringLiteral("当前余额:"), edBalance);
    panelForm()->addRow(QStringLiteral("初始余额:"), edINIBalance);

    // The name is required and unique; the name as loaded is kept in m_oldName and passed to the
    // save statements.
    m_binder.text(QStringLiteral("FName"), edNAME)
        .required(QStringLiteral("【账户名称】必须输入！"))
        .unique(QStringLiteral("帐户名称【%1】已存在！"));
    m_binder.text(QStringLiteral("FBank"), edBank);
    m_binder.text(QStringLiteral("FAccount"), edAccount)
        .required(QStringLiteral("【银行帐号】必须输入！"))
        .unique(QStringLiteral("银行帐号【%1】已存在！"));
    // An edit moves the balance and the initial balance by the change typed, never writes the
    // balance read when the grid was loaded.
    m_binder.delta(QStringLiteral("FBalance"), edBalance, QStringLiteral("【当前余额】输入有误！"), JinePattern())
        .blank(EmptyText::IsError)
        .alsoMoves(QStringLiteral("FINIBalance"));
    // FINIBalance is written only when inserting, so on an edit it changes only through the
    // balance's alsoMoves.
    m_binder.number(QStringLiteral("FINIBalance"), edINIBalance, QStringLiteral("【初始余额】输入有误！")).insertOnly();
    // Only a new account is checked: an empty or unreadable balance, an unreadable initial balance
    // or two unequal amounts give the refusal; a stored account passes with no text.
    m_binder.rule(edBalance, [this] {
        if (!isNewAccount())
            return QString();
        const auto a = Decimal::parse(edBalance->text(), EmptyText::IsError);
        const auto b = Decimal::parse(edINIBalance->text());
        return a && b && *a == *b ? QString() : QStringLiteral("【当前余额】与【初始余额】必须相等！");
    });

    // The six shown columns fit the narrow window.
    const int widths[] = {36, 0, 96, 88, 96, 80, 80};
    // Column 1 keeps its width, because widths[1] is skipped here.
    for (int c = 2; c < 7; ++c)
        advgrid->setColumnWidth(c, widths[c]);
    advgrid->setColumnWidth(0, widths[0]);

    connect(edBalance, &QLineEdit::textChanged, this, [this] { mirror(edBalance, edINIBalance); });
    connect(edINIBalance, &QLineEdit::textChanged, this, [this] { mirror(edINIBalance, edBalance); });
    // A double-click on a row acts as the edit button.
    connect(advgrid, &QTableWidget::cellDoubleClicked, this, [this] { sbedit->click(); });
}

// An empty id, "0" or any text that is not an integer counts as an account not yet stored.
bool TfrmACCOUNTGL::isNewAccount() const
{
    const QString id = l_ITEMID.trimmed();
    return id.isEmpty() || id == QLatin1String("0") || !IsInt(id);
}

void TfrmACCOUNTGL::mirror(QLineEdit *from, QLineEdit *to)
{
    // The flag stops the echo: typing "5" in edBalance sets edINIBalance to "5", whose textChanged
    // calls mirror back and returns here; stored accounts never mirror.
    if (m_mirroring || !isNewAccount())
        return;
    m_mirroring = true;
    to->setText(from->text());
    m_mirroring = false;
}

void TfrmACCOUNTGL::LoadGrid()
{
    readGrid(AccountListSQL(), [this](const DataSet &rows) {
        list()->fill(rows, {QStringLiteral("FItemID"), QStringLiteral("FName"), QStringLiteral("FBank"),
                            QStringLiteral("FAccount"), QStringLiteral("FBalance"), QStringLiteral("FINIBalance")});
        // The two balance columns (5 and 6) align right, the text columns 2 to 4 centre.
        for (int r = 0; r < list()->recordCount(); ++r) {
            for (int c = 2; c <= 6; ++c)
                if (auto *it = advgrid->item(r, c))
                    it->setTextAlignment(c >= 5 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
        }
    });
}

void TfrmACCOUNTGL::clearEntries()
{
    // Resetting the id first makes the panel a new account, so the balance set below is mirrored.
    l_ITEMID = QStringLiteral("0");
    m_oldName.clear();
    edNAME->clear();
    edBank->clear();
    edAccount->clear();
    // With l_ITEMID at "0", this "0" is also copied into edINIBalance through mirror.
    edBalance->setText(QStringLiteral("0"));
}

void TfrmACCOUNTGL::browse()
{
    clearEntries();
    setEditing(false);
}

void TfrmACCOUNTGL::addClick()
{
    clearEntries();
    // A new account may set both balances, and the equal-balance rule binds them.
    setBoxEditable(edBalance, true);
    setBoxEditable(edINIBalance, true);
    // Called after the boxes are set, so what the binder takes as loaded is what the panel shows.
    m_binder.markLoaded();
    setEditing(true);
    edNAME->setFocus();
}

void TfrmACCOUNTGL::editClick()
{
    const QString id = list()->currentId();
    // Same test as isNewAccount: a row without a usable id cannot be edited.
    if (id.isEmpty() || id == QLatin1String("0") || !IsInt(id)) {
        ui::information(msg::caption(), QStringLiteral("请在表格中选择需要编辑的资金账号！"));
        return;
    }
    l_ITEMID = id;
    edNAME->setText(list()->currentText(2));
    edBank->setText(list()->currentText(3));
    edAccount->setText(list()->currentText(4));
    edBalance->setText(list()->currentText(5));
    edINIBalance->setText(list()->currentText(6));
    m_oldName = edNAME->text().trimmed();
    // The loaded values include the balance the delta is measured from.
    m_binder.markLoaded();
    // Only an administrator changes the balance: the mark read off the window thread.
    RunWaitingCall<bool>(this, QStringLiteral("正在读取…"), [] { return CheckPermission(0, 0); }, [this](bool &admin, bool) {
        setBoxEditable(edBalance, admin);
        setBoxEditable(edINIBalance, false);
        setEditing(true);
        edNAME->setFocus();
    });
}

void TfrmACCOUNTGL::saveClick()
{
    // A new account saves under key "0", a stored one under its trimmed id, choosing insert or
    // update values.
    const QString key = isNewAccount() ? QStringLiteral("0") : l_ITEMID.trimmed();
    const bool isNew = key == QLatin1String("0");
    sendSave(
        m_binder, key,
        [this, key, isNew] {
            return AccountSaveStatements(key, isNew ? m_binder.insertValues() : m_binder.updateValues(), m_oldName);
        },
        [this] {
            // After a successful save the panel returns to browsing and the grid is read again.
            browse();
            LoadGrid();
        });
}

void TfrmACCOUNTGL::cancelClick()
{
    browse();
}

void TfrmACCOUNTGL::deleteClick()
{
    QString id, name;
    if (!selectedRow(id, name)) {
        ui::information(msg::caption(), QStringLiteral("请在表格中选择需要删除的资金账号！"));
        return;
    }
    // The fixed account is refused before any confirmation is asked.
    if (id.toInt() == kFixedAccountId) {
        ui::information(msg::caption(), QStringLiteral("本账户属于系统固定账户，不能删除！"));
        return;
    }
    confirmDelete(QStringLiteral("确实要删除资金账号【") + name + QStringLiteral("】吗？"), AccountDeleteSQL(id));
}

} // namespace tavrin
