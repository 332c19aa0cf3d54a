#include "shell/uniUserEdit.h"

#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "shell/AdminCommon.h"
#include "shell/ShellWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

using admin::msgCaption;

namespace {
const QString kOrdinary = QStringLiteral("普通用户");
const QString kAdmin = QStringLiteral("系统管理员");
const QString kPasswordNote = QStringLiteral("如需更改,请使用清空密码功能");
} // namespace

TfrmUserEdit::TfrmUserEdit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUserEdit"));
    auto *form = new QFormLayout;
    auto mk = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edusercode = mk("edusercode");
    edusername = mk("edusername");
    edMEMO = mk("edMEMO");
    cbtype = new QComboBox(this);
    cbtype->setObjectName(QStringLiteral("cbtype"));
    cbtype->addItems({kOrdinary, kAdmin});
    cbvalid = new QCheckBox(QStringLiteral("是否生效"), this);
    cbvalid->setObjectName(QStringLiteral("cbvalid"));
    cbvalid->setChecked(true);
    edpw1 = mk("edpw1");
    edpw2 = mk("edpw2");
    edpw1->setEchoMode(QLineEdit::Password);
    edpw2->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("用户代码:"), edusercode);
    form->addRow(QStringLiteral("用户名称:"), edusername);
    form->addRow(QStringLiteral("用户类型:"), cbtype);
    form->addRow(QString(), cbvalid);
    form->addRow(QStringLiteral("密码:"), edpw1);
    form->addRow(QStringLiteral("确认密码:"), edpw2);
    form->addRow(QStringLiteral("说明:"), edMEMO);
    QHBoxLayout *buttons = admin::addOkCancelRow(this, &btnYES, &btnNO);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addLayout(buttons);
    resize(380, 300);
    connect(btnYES, &QPushButton::clicked, this, &TfrmUserEdit::btnYESClick);
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);
    shell::installFormKeys(this);
}

void TfrmUserEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmUserEdit::FormShow()
{
    // A new user is an ordinary user unless the administrator chooses otherwise.
    cbtype->setCurrentText(kAdmin);
    if (l_UserID.trimmed() == QLatin1String("0") || l_UserID.trimmed().isEmpty()) {
        setWindowTitle(QStringLiteral("新增用户"));
        cbtype->setCurrentText(kOrdinary);
        edpw1->setEnabled(true);
        edpw2->setEnabled(true);
        edpw1->setReadOnly(false);
        edpw2->setReadOnly(false);
        return;
    }
    setWindowTitle(QStringLiteral("编辑用户"));
    for (QLineEdit *e : {edpw1, edpw2}) {
        e->setEnabled(false);
        e->setReadOnly(true);
        e->setEchoMode(QLineEdit::Normal);
        e->setText(kPasswordNote);
    }
    try {
        DataSet *ds = nullptr;
        if (!IsInt(l_UserID)
            || !DATASRV_OpenDataSet(QStringLiteral("select * from cq_user where FUserID=") + l_UserID.trimmed(), ds) || !ds) {
            ui::information(msgCaption(), admin::kReadFailed);
            return;
        }
        if (ds->isEmpty())
            return;
        ds->first();
        edusercode->setText(ds->text(QStringLiteral("FUserCode")));
        edusername->setText(ds->text(QStringLiteral("FUserName")));
        cbtype->setCurrentText(ds->text(QStringLiteral("FIfAdmin")).trimmed() == QLatin1String("1") ? kAdmin : kOrdinary);
        cbvalid->setChecked(ds->text(QStringLiteral("FValid")).trimmed() == QLatin1String("1"));
        edMEMO->setText(ds->text(QStringLiteral("FMEMO")));
    } catch (...) {
        ui::information(msgCaption(), admin::kReadFailed);
    }
}

void TfrmUserEdit::btnYESClick()
{
    try {
        const QString name = edusername->text().trimmed();
        if (name.isEmpty()) {
            ui::information(msgCaption(), QStringLiteral("必须输入用户名称！"));
            edusername->setFocus();
            return;
        }
        if (cbtype->currentIndex() < 0) {
            ui::information(msgCaption(), QStringLiteral("必须选择用户类型！"));
            cbtype->setFocus();
            return;
        }
        // The password as typed, blanks included, as the login takes it.
        if (edpw1->text() != edpw2->text()) {
            ui::error(msgCaption(), QStringLiteral("两次输入的密码不相同，请重新输入。"));
            edpw1->setFocus();
            return;
        }
        const bool isNew = l_UserID.trimmed() == QLatin1String("0") || l_UserID.trimmed().isEmpty();
        if (!isNew && !IsInt(l_UserID))
            return;
        const QString id = isNew ? QStringLiteral("0") : l_UserID.trimmed();
        // The name must be free; a count that cannot be read refuses the save.
        int count = 0;
        if (!DATASRV_GetRecordCount(QStringLiteral("select FUserName from cq_user where FUserID<>") + id
                                        + QStringLiteral(" and Upper(FUserName)=") + SqlQuote(name.toUpper()),
                                    count)) {
            ui::information(msgCaption(), admin::kReadFailed);
            return;
        }
        if (count > 0) {
            ui::information(msgCaption(), QStringLiteral("【用户名称】已经使用，请重新输入！"));
            edusername->setFocus();
            return;
        }
        QString ifAdmin = cbtype->currentText() == kAdmin ? QStringLiteral("1") : QStringLiteral("0");
        QString valid = cbvalid->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        QString sql;
        if (isNew) {
            const auto newId = GetMaxPlusOne(QStringLiteral("cq_user"), QStringLiteral("FUserID"), QString());
            if (!newId) {
                admin::showWriteFailure(QString());
                return;
            }
            const QString password = DesEncryptToHex(edpw1->text());
            sql = QStringLiteral(" Insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin,FMEMO)values(")
                  + SqlQuote(*newId) + QLatin1Char(',') + SqlQuote(edusercode->text().trimmed()) + QLatin1Char(',')
                  + SqlQuote(name) + QLatin1Char(',') + SqlQuote(password) + QLatin1Char(',') + SqlQuote(valid)
                  + QLatin1Char(',') + SqlQuote(ifAdmin) + QLatin1Char(',') + SqlQuote(edMEMO->text().trimmed())
                  + QLatin1Char(')');
        } else {
            // The super user, and the only user left, stay valid administrators. A count that
            // cannot be read is taken as "only user" so that no administrator is lost.
            int users = 0;
            const bool counted = DATASRV_GetRecordCount(QStringLiteral("select FUserID from cq_User"), users);
            if (id == QLatin1String("1") || !counted || users == 1) {
                ifAdmin = QStringLiteral("1");
                valid = QStringLiteral("1");
            }
            sql = QStringLiteral(" update cq_user set  FUserCode=") + SqlQuote(edusercode->text().trimmed())
                  + QStringLiteral(", FUserName=") + SqlQuote(name) + QStringLiteral(", FValid=") + SqlQuote(valid)
                  + QStringLiteral(", FIfAdmin=") + SqlQuote(ifAdmin) + QStringLiteral(", FMEMO=")
                  + SqlQuote(edMEMO->text().trimmed()) + QStringLiteral(" where FUserID=") + id;
        }
        QString hint;
        if (DATASRV_ExecSQL(sql, hint))
            accept();
        else
            admin::showWriteFailure(hint);
    } catch (...) {
        admin::showWriteFailure(QString());
    }
}

} // namespace tavrin
