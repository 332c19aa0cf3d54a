#include "common/ui/EditDialogBase.h"

#include "common/Messages.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

namespace tavrin {

namespace {
const QString kNewModeNotice = QStringLiteral("现在已处在新增状态，请输入资料并保存！");
} // namespace

TfrmEditDialogBase::TfrmEditDialogBase(const QString &table, const QString &keyColumn, QWidget *parent)
    : QDialog(parent), m_binder(table, keyColumn)
{
}

void TfrmEditDialogBase::bindKey(QString *key)
{
    m_key = key ? key : &m_ownKey;
}

bool TfrmEditDialogBase::isNewRecord() const
{
    const QString key = recordKey();
    return l_IFNEW || key.isEmpty() || key == QLatin1String("0");
}

QString TfrmEditDialogBase::recordKey() const
{
    return m_key->trimmed();
}

QHBoxLayout *TfrmEditDialogBase::buttonRow(QPushButton **ok, QPushButton **cancel, const QString &okText,
                                           const char *okName, const QString &cancelText, const char *cancelName)
{
    QHBoxLayout *row = formkit::okCancelRow(this, ok, cancel, okText, okName, cancelText, cancelName);
    connect(*ok, &QPushButton::clicked, this, &TfrmEditDialogBase::saveClick);
    connect(*cancel, &QPushButton::clicked, this, &QDialog::reject);
    return row;
}

void TfrmEditDialogBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmEditDialogBase::FormShow()
{
    formkit::guarded("edit dialog show", [this] {
        const bool isNew = isNewRecord();
        prepareMode(isNew);
        m_loadFailed = false;
        if (isNew)
            m_binder.markLoaded();
        else
            loadRecord();
    }, msg::kReadFailed);
}

void TfrmEditDialogBase::loadRecord()
{
    DataSet ds;
    const auto sql = recordsql::SelectRowSql(m_binder.table(), m_binder.keyColumn(), recordKey());
    if (!sql || !DATASRV_OpenDataSet(*sql, ds)) {
        m_loadFailed = true;
        m_binder.markLoaded();
        if (!silentLoadFailure())
            msg::showReadFailure();
        return;
    }
    if (ds.isEmpty()) {
        m_binder.markLoaded();
        return;
    }
    ds.first();
    m_binder.load(ds);
    afterLoad(ds);
}

void TfrmEditDialogBase::saveClick()
{
    formkit::BusyGuard busy(m_busy);
    if (!busy)
        return;
    formkit::guarded("edit dialog save", [this] { saveRecord(); }, msg::kWriteFailed);
}

void TfrmEditDialogBase::saveRecord()
{
    const bool isNew = isNewRecord();
    QString key = isNew ? QStringLiteral("0") : recordKey();
    if (!isNew && !IsInt(key))
        return;
    if (!saveAllowed())
        return;
    if (const auto refusal = m_binder.validate(key)) {
        FormBinder::show(*refusal);
        return;
    }
    if (!isNew && m_loadFailed) {
        msg::showReadFailure();
        return;
    }
    if (!confirmSave(isNew, key))
        return;
    QHash<QString, QString> forced;
    forcedValues(isNew, forced);
    QStringList statements;
    if (isNew) {
        const auto newKey = GetMaxPlusOne(m_binder.table(), m_binder.keyColumn(), QString());
        if (!newKey) {
            msg::showWriteFailure();
            return;
        }
        QList<recordsql::ColumnValue> values{{m_binder.keyColumn(), *newKey}};
        if (!insertExtras(*newKey, values))
            return;
        values += m_binder.insertValues(forced);
        statements << recordsql::InsertSql(m_binder.table(), values);
        key = *newKey;
    } else {
        const auto sql = recordsql::UpdateSql(m_binder.table(), m_binder.updateValues(forced), m_binder.keyColumn(), key);
        if (!sql) {
            msg::showWriteFailure();
            return;
        }
        if (!sql->isEmpty())
            statements << *sql;
    }
    for (const QString &s : companionStatements(isNew, key))
        if (!s.trimmed().isEmpty())
            statements << s;
    if (!statements.isEmpty()) {
        const bool written =
            statements.size() == 1 ? msg::sendStatement(statements.first()) : msg::sendBatch(statements);
        if (!written)
            return;
    }
    for (const QString &s : m_binder.separateStatements(key, isNew)) {
        QString hint;
        DATASRV_ExecSQL(s, hint);   // a second statement that fails is not reported
    }
    *m_key = key;
    l_IFOK = true;
    afterSave(isNew, key);
    accept();
}

void TfrmEditDialogBase::copyAsNew()
{
    l_IFNEW = true;
    *m_key = QStringLiteral("0");
    m_loadFailed = false;
    enteredNewMode();
    ui::information(msg::caption(), kNewModeNotice);
    FormBinder::reveal(firstField());
}

QWidget *TfrmEditDialogBase::firstField() const
{
    return m_binder.firstWidget();
}

} // namespace tavrin
