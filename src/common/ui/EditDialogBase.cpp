#include "common/ui/EditDialogBase.h"

#include "common/Messages.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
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
        if (isNew) {
            m_binder.markLoaded();
            loadEnded();
        } else {
            loadRecord();
        }
    }, msg::kReadFailed);
}

void TfrmEditDialogBase::loadRecord()
{
    const auto sql = recordsql::SelectRowSql(m_binder.table(), m_binder.keyColumn(), recordKey());
    using Row = std::optional<DataSet>;
    // The row is read off the window thread; the dialog waits with its note meanwhile.
    RunWaitingCall<Row>(
        this, QStringLiteral("正在读取…"),
        [sql]() -> Row {
            DataSet ds;
            if (!sql || !DATASRV_OpenDataSet(*sql, ds))
                return std::nullopt;
            return ds;
        },
        [this](Row &ds, bool) {
            formkit::guarded("edit dialog load", [&] {
                if (!ds) {
                    m_loadFailed = true;
                    m_binder.markLoaded();
                    if (!silentLoadFailure())
                        msg::showReadFailure();
                } else if (ds->isEmpty()) {
                    m_binder.markLoaded();
                } else {
                    ds->first();
                    m_binder.load(*ds);
                    afterLoad(*ds);
                }
                loadEnded();
            }, msg::kReadFailed);
        });
}

void TfrmEditDialogBase::saveClick()
{
    if (m_busy || WaitingWriteRunning(this))
        return;   // a save under way (its answer awaited, or a box of it open): a second press starts nothing
    m_busy = true;
    if (!formkit::guarded("edit dialog save", [this] { saveRecord(); }, msg::kWriteFailed))
        m_busy = false;
}

void TfrmEditDialogBase::saveRecord()
{
    const bool isNew = isNewRecord();
    const QString key = isNew ? QStringLiteral("0") : recordKey();
    if ((!isNew && !IsInt(key)) || !saveAllowed()) {
        m_busy = false;
        return;
    }
    {
        // The checks that read nothing first (no call goes meanwhile), so that an entry missing or
        // wrong is said at once; the uniqueness counts then come with the reads below.
        const SilentServerScope noCalls;
        if (const auto refusal = m_binder.validate(key); refusal && refusal->text != msg::kReadFailed) {
            FormBinder::show(*refusal);
            m_busy = false;
            return;
        }
    }
    // What the checks and a new row's key read, read ahead in one call off the window thread;
    // the checks then take their rows from it.
    QStringList reads = m_binder.validationReads(key) + saveReads(isNew);
    if (isNew)
        reads << MaxPlusOneSQL(m_binder.table(), m_binder.keyColumn(), QString());
    using Rows = std::optional<QList<DataSet>>;
    RunWaitingCall<Rows>(
        this, QStringLiteral("正在保存…"),
        [reads]() -> Rows {
            QList<DataSet> rows;
            if (reads.isEmpty() || !DATASRV_OpenDataSets(reads, rows) || rows.size() != reads.size())
                return std::nullopt;
            return rows;
        },
        [this, reads, isNew, key](Rows &rows, bool) {
            std::optional<ReadAheadScope> ahead;
            if (rows)
                ahead.emplace(reads, std::move(*rows));
            bool sending = false;
            formkit::guarded("edit dialog save", [&] { sending = composeAndSend(isNew, key); }, msg::kWriteFailed);
            if (!sending)
                m_busy = false;
        });
}

bool TfrmEditDialogBase::composeAndSend(bool isNew, QString key)
{
    if (const auto refusal = m_binder.validate(key)) {
        FormBinder::show(*refusal);
        return false;
    }
    if (!isNew && m_loadFailed) {
        msg::showReadFailure();
        return false;
    }
    if (!confirmSave(isNew, key))
        return false;
    QHash<QString, QString> forced;
    forcedValues(isNew, forced);
    QStringList statements;
    if (isNew) {
        const auto newKey = GetMaxPlusOne(m_binder.table(), m_binder.keyColumn(), QString());
        if (!newKey) {
            msg::showWriteFailure();
            return false;
        }
        QList<recordsql::ColumnValue> values{{m_binder.keyColumn(), *newKey}};
        if (!insertExtras(*newKey, values))
            return false;
        values += m_binder.insertValues(forced);
        statements << recordsql::InsertSql(m_binder.table(), values);
        key = *newKey;
    } else {
        const auto sql = recordsql::UpdateSql(m_binder.table(), m_binder.updateValues(forced), m_binder.keyColumn(), key);
        if (!sql) {
            msg::showWriteFailure();
            return false;
        }
        if (!sql->isEmpty())
            statements << *sql;
    }
    for (const QString &s : companionStatements(isNew, key))
        if (!s.trimmed().isEmpty())
            statements << s;
    const QStringList separate = m_binder.separateStatements(key, isNew);
    struct Sent {
        bool written = true;
        QString hint;
    };
    // The write and the separate statements off the window thread; the dialog waits meanwhile.
    RunWaitingCall<Sent>(
        this, QStringLiteral("正在保存…"),
        [statements, separate] {
            Sent s;
            if (!statements.isEmpty())
                s.written = statements.size() == 1 ? DATASRV_ExecSQL(statements.first(), s.hint)
                                                   : DATASRV_ExecBatch(statements.join(QStringLiteral("\r\n")), s.hint);
            if (!s.written)
                return s;
            for (const QString &statement : separate) {
                QString hint;
                DATASRV_ExecSQL(statement, hint);   // a second statement that fails is not reported
            }
            return s;
        },
        [this, isNew, key](Sent &s, bool) {
            m_busy = false;
            if (!s.written) {
                msg::showWriteFailure(s.hint);
                return;
            }
            formkit::guarded("edit dialog saved", [&] {
                *m_key = key;
                l_IFOK = true;
                afterSave(isNew, key);
                accept();
            }, msg::kWriteFailed);
        });
    return true;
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
