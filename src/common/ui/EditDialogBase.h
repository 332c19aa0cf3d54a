#pragma once
// The base of the dialogs that create or change one row of a table (users, merchants, staff,
// products...). The dialog declares its fields once in binder(); the base does the rest:
//  - mode: new when l_IFNEW is set or the key is "0" or blank, else edit;
//  - first show: prepareMode(isNew) (caption, enabled states), then in edit mode the load of
//    "select * from <table> where <key>=<id>" into the fields and afterLoad(row);
//  - save (the OK button): the binder's checks in order (page, focus and text of the first
//    refusal), then the insert (new key: highest plus one) or the update of the changed columns,
//    with the companion statements (the operation-log line) in the same batch; success sets
//    l_IFOK and the key, runs the separate statements (their failure is not reported), calls
//    afterSave and closes; a failed write shows the server's text or the write-failure text and
//    the dialog stays open with everything typed; the write goes under its key (KeyedWriteRoad):
//    one whose answer was lost is asked after, and while its outcome stays unknown the user is told
//    so, the fields are shut, the next OK sends that write again (stored once) and closing the
//    dialog asks after it;
//  - "复制并新增": copyAsNew() switches to new mode with the entries kept.
// An edit whose row could not be read refuses to save (read-failure text): nothing typed over an
// unread row is written.
//
// A subclass: calls bindKey(&l_ItemID) (its own key field), builds its widgets, declares the
// fields, adds buttonRow(); and overrides the hooks it needs.
#include "common/RecordSql.h"
#include "common/ui/FormBinder.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QHBoxLayout;
class QPushButton;

namespace tavrin {

enum class MasterCache;

class DataSet;
class KeyedWriteRoad;

class TfrmEditDialogBase : public QDialog {
    Q_OBJECT
public:
    TfrmEditDialogBase(const QString &table, const QString &keyColumn, QWidget *parent = nullptr);
    ~TfrmEditDialogBase() override;

    bool l_IFNEW = false;   // set by the caller for a new row
    bool l_IFOK = false;    // true after a successful save

    bool isNewRecord() const;
    QString recordKey() const;
    FormBinder &binder() { return m_binder; }

public slots:
    // First show: mode, caption, load.
    void FormShow();
    // Checks and writes; closes on success.
    void saveClick();
    // New mode with the entries kept ("复制并新增").
    void copyAsNew();

protected:
    // The caller's key field (l_UserID, l_ItemID, l_ModelID); without one the base keeps its own.
    void bindKey(QString *key);
    // The OK / Cancel row wired to saveClick and reject.
    QHBoxLayout *buttonRow(QPushButton **ok, QPushButton **cancel, const QString &okText = QStringLiteral("确定"),
                           const char *okName = "btnYES", const QString &cancelText = QStringLiteral("取消"),
                           const char *cancelName = "btnNO");
    void showEvent(QShowEvent *event) override;
    // Closing while a save's outcome is unknown asks after it first.
    void done(int result) override;

    // ---- Hooks ----
    // Caption and enabled states of the mode, before any load (with openingReads: once they are
    // read, taking its rows from there).
    virtual void prepareMode(bool isNew) {}
    // The reads prepareMode and afterLoad make (a list of choices, a right, a photo): read off the
    // window thread with the row, in one call, so the hooks take their rows from there. When the
    // call failed, they run with no call going and the opening counts as a failed load.
    virtual QStringList openingReads(bool isNew) const { return {}; }
    // After "复制并新增": the caption of new mode (the enabled states stay).
    virtual void enteredNewMode() {}
    // Before the checks of a save: false stops it (the hook has shown why), e.g. a permission test.
    virtual bool saveAllowed() { return true; }
    // After the checks, before the write: false stops the save (a question answered No).
    virtual bool confirmSave(bool isNew, const QString &key) { return true; }
    // A failed load is reported with the read-failure text unless this says otherwise.
    virtual bool silentLoadFailure() const { return false; }
    virtual void afterLoad(const DataSet &row) {}
    // The first show's load ended (the row read and shown, or its failure shown; in new mode at
    // once): the row is read off the window thread, so the show event may have returned before.
    virtual void loadEnded() {}
    // The reads the save's hooks make (forcedValues, insertExtras...): read ahead off the window
    // thread with the checks' reads, in one call, so the hooks take their rows from there.
    virtual QStringList saveReads(bool isNew) const { return {}; }
    // Values that replace the entries of some columns (a rule the dialog enforces on save).
    virtual void forcedValues(bool isNew, QHash<QString, QString> &forced) {}
    // Further columns of a new row besides the key (class, number, order, hidden flag, password);
    // false stops the save (the hook has shown why).
    virtual bool insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras) { return true; }
    // Statements that travel in the same batch as the write (the operation-log line).
    virtual QStringList companionStatements(bool isNew, const QString &key) { return {}; }
    // After a successful write, before the dialog closes.
    virtual void afterSave(bool wasNew, const QString &key) {}
    // The master-data cache the saved row belongs to: read anew off the window thread after the
    // write, installed before afterSave; none: no cache.
    virtual std::optional<MasterCache> reloadedCache() const { return std::nullopt; }
    // The widget that takes the focus in new mode after "复制并新增".
    virtual QWidget *firstField() const;

    // The first show's row (or its opening reads) could not be read.
    bool loadFailed() const { return m_loadFailed; }
    // The road of the dialog's keyed writes (the save's; a photo cleared).
    KeyedWriteRoad &writeRoad() { return *m_road; }

    FormBinder m_binder;

private:
    // The row (in edit mode) and the opening reads, off the window thread in one call.
    void loadRecord(bool isNew, const QStringList &ahead);
    void saveRecord();
    // The checks (their reads taken ahead), the statements, then the write on the waiting road;
    // false when it stopped before sending (the reason shown).
    bool composeAndSend(bool isNew, QString key);
    // A stored row: the separate statements, then the key, afterSave and the close.
    void finishSave(bool isNew, const QString &key, const QStringList &separate);
    // While a save's outcome is unknown the fields take no entry.
    void lockFields(bool locked);

    QString m_ownKey = QStringLiteral("0");
    QString *m_key = &m_ownKey;
    bool m_shown = false;
    bool m_busy = false;
    bool m_loadFailed = false;
    std::unique_ptr<KeyedWriteRoad> m_road;
    QList<QPointer<QWidget>> m_locked;
};

} // namespace tavrin
