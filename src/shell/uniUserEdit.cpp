/*
 * Builds the add and edit user dialog on TfrmEditDialogBase over usersql's table, keyed by
 * l_UserID, and declares each entry's column and checks on m_binder. The base class calls the
 * overrides here. prepareMode sets the title and the password entries for the mode. forcedValues
 * pins the type and validity of protected users on an edit, and saveReads names the read that an
 * edit's save needs. insertExtras adds the password column to an insert only.
 */
#include "shell/uniUserEdit.h"

#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "shell/ShellWidgets.h"
#include "shell/UserSql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {


namespace {
const QString kOrdinary = QStringLiteral("普通用户");
const QString kAdmin = QStringLiteral("系统管理员");
// Shown in both password entries on an edit, where they are disabled; it points to the
// clear-password function of the users window.
const QString kPasswordNote = QStringLiteral("如需更改,请使用清空密码功能");
} // namespace

TfrmUserEdit::TfrmUserEdit(QWidget *parent) : TfrmEditDialogBase(usersql::kTable, usersql::kKey, parent)
{
    setObjectName(QStringLiteral("frmUserEdit"));
    // The dialog's record key is l_UserID, which forcedValues compares with "1" through
    // recordKey().
    bindKey(&l_UserID);
    edusercode = formkit::lineEdit(this, "edusercode");
    edusername = formkit::lineEdit(this, "edusername");
    edMEMO = formkit::lineEdit(this, "edMEMO");
    cbtype = formkit::comboBox(this, "cbtype", {kOrdinary, kAdmin});
    cbvalid = formkit::checkBox(this, "cbvalid", QStringLiteral("是否生效"));
    cbvalid->setChecked(true);
    edpw1 = formkit::lineEdit(this, "edpw1", true);
    edpw2 = formkit::lineEdit(this, "edpw2", true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户代码:"), edusercode);
    form->addRow(QStringLiteral("用户名称:"), edusername);
    form->addRow(QStringLiteral("用户类型:"), cbtype);
    form->addRow(QString(), cbvalid);
    form->addRow(QStringLiteral("密码:"), edpw1);
    form->addRow(QStringLiteral("确认密码:"), edpw2);
    form->addRow(QStringLiteral("说明:"), edMEMO);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttonRow(&btnYES, &btnNO));
    resize(380, 300);
    formkit::installFormKeys(this);

    m_binder.text(QStringLiteral("FUserCode"), edusercode);
    // The name is required and must be unique; for the duplicate test the entry is trimmed and
    // upper-cased before it is matched against usersql's name expression.
    m_binder.text(QStringLiteral("FUserName"), edusername)
        .required(QStringLiteral("必须输入用户名称！"))
        .unique(QStringLiteral("【用户名称】已经使用，请重新输入！"))
        .matchOn(usersql::NameMatchExpression(), [this] { return edusername->text().trimmed().toUpper(); });
    // The type combo stores "0" for an ordinary user and "1" for an administrator in FIfAdmin, the
    // same values that forcedValues pins.
    m_binder.choice(QStringLiteral("FIfAdmin"), cbtype, {{kOrdinary, QStringLiteral("0")}, {kAdmin, QStringLiteral("1")}})
        .required(QStringLiteral("必须选择用户类型！"))
        .otherwise(0);
    m_binder.flag(QStringLiteral("FValid"), cbvalid);
    m_binder.text(QStringLiteral("FMEMO"), edMEMO);
    // The password as typed, blanks included, as the login takes it.
    m_binder.rule(edpw1, [this] {
        // Only the two entries are compared, so an empty password passes when both are empty.
        return edpw1->text() != edpw2->text() ? QStringLiteral("两次输入的密码不相同，请重新输入。") : QString();
    }, ui::Icon::Critical);
}

void TfrmUserEdit::prepareMode(bool isNew)
{
    // A new user is an ordinary user unless the administrator chooses otherwise.
    cbtype->setCurrentText(kAdmin);
    // On a new user both entries are enabled and writable again, because the edit branch below
    // disables them and sets them read-only.
    if (isNew) {
        setWindowTitle(QStringLiteral("新增用户"));
        cbtype->setCurrentText(kOrdinary);
        for (QLineEdit *e : {edpw1, edpw2}) {
            e->setEnabled(true);
            e->setReadOnly(false);
        }
        return;
    }
    setWindowTitle(QStringLiteral("编辑用户"));
    // On an edit the entries show the note with normal echo and can't be typed into. In this file
    // insertExtras is the only place that writes the password.
    for (QLineEdit *e : {edpw1, edpw2}) {
        e->setEnabled(false);
        e->setReadOnly(true);
        e->setEchoMode(QLineEdit::Normal);
        e->setText(kPasswordNote);
    }
}

QStringList TfrmUserEdit::saveReads(bool isNew) const
{
    // An edit's save reads the same all-users query that forcedValues counts; a new user needs no
    // read.
    return isNew ? QStringList() : QStringList{usersql::AllUsersSql()};
}

void TfrmUserEdit::forcedValues(bool isNew, QHash<QString, QString> &forced)
{
    if (isNew)
        return;
    // The super user, and the only user left, stay valid administrators. A count that cannot be
    // read is taken as "only user" so that no administrator is lost.
    const auto users = CountForDecision(usersql::AllUsersSql());
    // Key "1" is the super user. For example, editing user 5 while three users exist forces
    // nothing, but editing it when it is the only user forces FIfAdmin and FValid to "1" whatever
    // the entries say.
    if (recordKey() == QLatin1String("1") || !users || *users == 1) {
        forced.insert(QStringLiteral("FIfAdmin"), QStringLiteral("1"));
        forced.insert(QStringLiteral("FValid"), QStringLiteral("1"));
    }
}

bool TfrmUserEdit::insertExtras(const QString &, QList<recordsql::ColumnValue> &extras)
{
    // Only on insert: edpw1's text, untrimmed, goes through DesEncryptToHex into FPassword, and
    // nothing here checks it for emptiness; returning true lets the insert go on.
    extras << recordsql::ColumnValue{QStringLiteral("FPassword"), DesEncryptToHex(edpw1->text())};
    return true;
}

} // namespace tavrin
