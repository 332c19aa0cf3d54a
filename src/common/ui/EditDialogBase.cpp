#include "common/ui/EditDialogBase.h"

#include "common/Messages.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "server/WritePress.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

namespace tavrin {

namespace {
const QString kNewModeNotice = QStringLiteral("现在已处在新增状态，请输入资料并保存！");
} // namespace

TfrmEditDialogBase::TfrmEditDialogBase(const QString &table, const QString &keyColumn, QWidget *parent)
    : QDialog(parent), m_binder(table, keyColumn),
      m_road(std::make_unique<KeyedWriteRoad>(this, [this](bool kept) { lockFields(kept); }))
{
}

TfrmEditDialogBase::~TfrmEditDialogBase() = default;

void TfrmEditDialogBase::done(int result)
{
    // A kept save is asked after off the window thread first; the dialog ends once the user is told.
    if (result != QDialog::Accepted && !m_road->settleAtClose([self = QPointer<TfrmEditDialogBase>(this), result] {
            if (self)
                self->done(result);
        }))
        return;
    QDialog::done(result);
}

void TfrmEditDialogBase::lockFields(bool locked)
{
    m_busy = false;
    if (!locked) {
        for (const QPointer<QWidget> &w : std::as_const(m_locked))
            if (w)
                w->setEnabled(true);
        m_locked.clear();
        return;
    }
    for (QWidget *w : m_binder.widgets())
        if (w->isEnabled()) {
            w->setEnabled(false);
            m_locked << w;
        }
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
        m_loadFailed = false;
        QStringList ahead = openingReads(isNew);
        ahead.removeAll(QString());
        if (ahead.isEmpty())
            prepareMode(isNew);
        if (isNew && ahead.isEmpty()) {
            m_binder.markLoaded();
            loadEnded();
        } else {
            loadRecord(isNew, ahead);
        }
    }, msg::kReadFailed);
}

void TfrmEditDialogBase::loadRecord(bool isNew, const QStringList &ahead)
{
    QStringList reads = ahead;
    if (!isNew) {
        const auto sql = recordsql::SelectRowSql(m_binder.table(), m_binder.keyColumn(), recordKey());
        reads.prepend(sql.value_or(QString()));
    }
    using Rows = std::optional<QList<DataSet>>;
    // The row and the opening reads are read off the window thread; the dialog waits with its note
    // meanwhile.
    RunWaitingCall<Rows>(
        this, QStringLiteral("正在读取…"),
        [reads]() -> Rows {
            QList<DataSet> rows;
            if (reads.contains(QString()) || !DATASRV_OpenDataSets(reads, rows) || rows.size() != reads.size())
                return std::nullopt;
            return rows;
        },
        [this, isNew, ahead](Rows &rows, bool) {
            formkit::guarded("edit dialog load", [&] {
                std::optional<DataSet> ds;
                if (rows && !isNew)
                    ds = rows->takeFirst();
                // The hooks take their reads from the answer; when it failed no call goes for them.
                const AnsweredReadsScope answered(ahead, rows ? &*rows : nullptr);
                if (!ahead.isEmpty())
                    prepareMode(isNew);
                if (!rows) {
                    m_loadFailed = true;
                    m_binder.markLoaded();
                    if (!silentLoadFailure())
                        msg::showReadFailure();
                } else if (isNew || ds->isEmpty()) {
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
    // A save whose outcome is unknown goes again as it was sent, under its key.
    if (m_road->sendAgain(QStringLiteral("保存")))
        return;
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
            // The checks take their rows from the answer; when it failed they fail with no call going.
            std::optional<ReadAheadScope> ahead;
            std::optional<SilentServerScope> noCalls;
            if (rows)
                ahead.emplace(reads, std::move(*rows));
            else if (!reads.isEmpty())
                noCalls.emplace();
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
    auto saved = [this, isNew, key, separate](bool written, const QString &hint, bool) {
        m_busy = false;
        if (!written) {
            msg::showWriteFailure(hint);
            return;
        }
        finishSave(isNew, key, separate);
    };
    if (statements.isEmpty()) {
        saved(true, QString(), false);
        return true;
    }
    // The write under its key off the window thread; the dialog waits meanwhile.
    const WritePress press;
    m_road->send(QStringLiteral("正在保存…"), statements.join(QStringLiteral("\r\n")), std::move(saved),
                 QStringLiteral("保存"), QStringLiteral("“%1”的保存").arg(windowTitle()));
    return true;
}

void TfrmEditDialogBase::finishSave(bool isNew, const QString &key, const QStringList &separate)
{
    auto close = [this, isNew, key] {
        formkit::guarded("edit dialog saved", [&] {
            *m_key = key;
            l_IFOK = true;
            afterSave(isNew, key);
            accept();
        }, msg::kWriteFailed);
    };
    const std::optional<MasterCache> cache = reloadedCache();
    if (separate.isEmpty() && !cache) {
        close();
        return;
    }
    // The separate statements and the cache's rows in one step off the window thread; the cache is
    // installed on the window thread (a read that failed closes it, as a reload does).
    using Rows = std::optional<DataSet>;
    RunWaitingCall<Rows>(
        this, QStringLiteral("正在保存…"),
        [separate, cache, preRead = !gSysParas.DOWNLOADZILIAO().off()]() -> Rows {
            for (const QString &statement : separate) {
                QString hint;
                DATASRV_ExecSQL(statement, hint);   // a second statement that fails is not reported
            }
            return cache ? DATASRV_FetchCache(*cache, preRead) : std::nullopt;
        },
        [close, cache](Rows &rows, bool) {
            if (cache)
                DATASRV_InstallCache(*cache, std::move(rows));
            close();
        });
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
