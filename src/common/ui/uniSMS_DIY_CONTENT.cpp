#include "common/ui/uniSMS_DIY_CONTENT.h"

#include "common/DocumentSmsSql.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// A whole number that may go into SQL bare.
bool isWhole(const QString &t) { return SqlId(t).has_value(); }
} // namespace

TfrmSMS_DIY_CONTENT::TfrmSMS_DIY_CONTENT(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSMS_DIY_CONTENT"));
    setWindowTitle(QStringLiteral("短信模板编辑"));
    resize(640, 400);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("编辑模板内容"), this));
    mCONTENT = new QPlainTextEdit(this);
    mCONTENT->setObjectName(QStringLiteral("mCONTENT"));
    mCONTENT->installEventFilter(this);
    left->addWidget(mCONTENT, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("可选字段列表"), this));
    mFIELD = new QListWidget(this);
    mFIELD->setObjectName(QStringLiteral("mFIELD"));
    mFIELD->setSelectionMode(QAbstractItemView::NoSelection);
    right->addWidget(mFIELD, 1);

    auto *middle = new QHBoxLayout;
    middle->addLayout(left, 3);
    middle->addLayout(right, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("取数字段编写规则举例 ：[#字段名称#]，譬如[#客户名称#]"), this), 1);
    sbsave = new QPushButton(QStringLiteral("保存"), this);
    sbsave->setObjectName(QStringLiteral("sbsave"));
    sbsave->setAutoDefault(false);
    sbexit = new QPushButton(QStringLiteral("退出"), this);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    sbexit->setAutoDefault(false);
    bottom->addWidget(sbsave);
    bottom->addWidget(sbexit);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(middle, 1);
    lay->addLayout(bottom);

    connect(sbsave, &QPushButton::clicked, this, &TfrmSMS_DIY_CONTENT::sbsaveClick);
    connect(sbexit, &QPushButton::clicked, this, &TfrmSMS_DIY_CONTENT::reject);
}

void TfrmSMS_DIY_CONTENT::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        LoadTemplate();
    }
}

bool TfrmSMS_DIY_CONTENT::eventFilter(QObject *o, QEvent *e)
{
    if (o == mCONTENT && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(o, e);
}

void TfrmSMS_DIY_CONTENT::LoadTemplate()
{
    const QString id = l_ITEMID.trimmed();
    if (!isWhole(id))
        return;
    const QString type = GetSQLValue(docsmssql::TemplateKindSQL(id)).trimmed();
    const QString text = GetSQLValue(docsmssql::TemplateContentSQL(id)).trimmed();
    if (type.isEmpty() || !isWhole(type))
        return;
    mCONTENT->setPlainText(text);
    mFIELD->clear();
    DataSet rows;
    if (!DATASRV_OpenDataSet(docsmssql::FieldMapSQL(type), rows)) {
        ui::warning(msg::caption(), msg::kReadFailed);
        return;
    }
    for (int i = 0; i < rows.recordCount(); ++i)
        mFIELD->addItem(rows.textAt(i, QStringLiteral("FMAPName")));
}

void TfrmSMS_DIY_CONTENT::sbsaveClick()
{
    const QString text = mCONTENT->toPlainText().trimmed();
    if (text.isEmpty()) {
        ui::information(msg::caption(), QStringLiteral("必须输入模板内容！"));
        mCONTENT->setFocus();
        return;
    }
    const QString id = l_ITEMID.trimmed();
    if (!isWhole(id))
        return;
    const QString sql = docsmssql::ContentUpdateSQL(id, text);
    if (sql.isEmpty())
        return;
    if (msg::sendStatement(sql))
        accept();
}

} // namespace tavrin
