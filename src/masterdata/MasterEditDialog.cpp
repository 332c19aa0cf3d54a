/*
 * Implements the shared master-data edit dialog: opening for a class, the extra columns of a new
 * class member, the save's log line, Enter handling, the read-failure lock of the save buttons,
 * and a record's photo upload and clear. OpenForClass stores the mode, the key and the class, then
 * runs the dialog modally. afterLoad and silentLoadFailure record whether the row came or its read
 * failed, and loadEnded uses both flags to decide whether the save buttons stay usable.
 * setKeyField must come before OpenForClass and the photo methods, because they read and write the
 * key through m_keyField; setMemo must come after the widgets exist.
 */
#include "masterdata/MasterEditDialog.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/uniLookup.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "server/WritePress.h"
#include "platform/UiSeam.h"
#include "masterdata/ClassSql.h"
#include "platform/ui/ModalSeam.h"
#include "server/Session.h"
#include "server/uniComDataSrv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tavrin {

TfrmMasterEditDialog::TfrmMasterEditDialog(const QString &table, const QString &keyColumn, QWidget *parent)
    : TfrmEditDialogBase(table, keyColumn, parent)
{
}

// Read-only alone would still let the box take focus and look editable, so it is also disabled;
// the empty style sheet returns the unlocked box to its normal look.
void TfrmMasterEditDialog::lockBox(QLineEdit *box, bool locked)
{
    box->setReadOnly(locked);
    box->setEnabled(!locked);
    box->setStyleSheet(locked ? QStringLiteral("background-color: silver;") : QString());
}

bool TfrmMasterEditDialog::classMemberExtras(const QString &newKey, const QString &classColumn,
                                             const QString &numberColumn, const QString &hideColumn,
                                             const QString &indexColumn, QList<recordsql::ColumnValue> &extras)
{
    // EmptyText::IsError makes an empty l_ClassID fail too, so a dialog opened without a class
    // cannot insert a row with no class.
    const auto classId = ParseInteger(l_ClassID, EmptyText::IsError);
    if (!classId) {
        msg::showReadFailure();
        return false;
    }
    // The order is drawn by the server as the row goes in: nothing is read for it, and two
    // computers adding to the class at once never get the same.
    const QString inClass = QStringLiteral(" where ") + classColumn + QLatin1Char('=') + QString::number(*classId);
    // Four values go in this order: the class id, the number made from the class number and the
    // new key, the hidden flag 0, and the index. The index is marked Drawn, so it is SQL the
    // insert evaluates rather than a literal.
    extras << recordsql::ColumnValue{classColumn, QString::number(*classId)}
           << recordsql::ColumnValue{numberColumn, MemberNumber(l_ClassNumber, newKey)}
           << recordsql::ColumnValue{hideColumn, QStringLiteral("0")}
           << recordsql::ColumnValue{indexColumn, recordsql::NextValueSql(m_binder.table(), indexColumn, inClass),
                                     recordsql::ColumnValue::Drawn};
    return true;
}

QString TfrmMasterEditDialog::adminRightRead()
{
    // An empty string means there is no read to run: an administrator already holds the right.
    const Session session = CurrentSession();
    return session.admin ? QString() : BuildPermissionSQL(session.userId, 0);
}

QStringList TfrmMasterEditDialog::saveLogLine(bool isNew, const QString &memo) const
{
    const QString caption = windowTitle();
    // With the title "商品资料", a new row logs the module "商品资料" and the operation "商品资料-新增", with
    // the given memo as its text.
    return {BuildOperationLogSQL(caption, caption + (isNew ? QStringLiteral("-新增") : QStringLiteral("-修改")), memo)};
}

void TfrmMasterEditDialog::setKeyField(QString *key)
{
    // The caller owns the string; the pointer must stay valid for the dialog's life, because
    // OpenForClass, addPhoto and clearPhoto all go through it.
    m_keyField = key;
    bindKey(key);
}

bool TfrmMasterEditDialog::OpenForClass(bool isNew, qint64 id, const TBases &cls)
{
    l_IFNEW = isNew;
    // A new record gets the key "0", which the photo methods refuse (they need an id above 0).
    // Without a key field nothing is written here.
    if (m_keyField)
        *m_keyField = QString::number(isNew ? 0 : id);
    // The class is copied before the modal run so the window title and classMemberExtras can use
    // it; l_IFOK is set elsewhere while the dialog is open.
    l_ClassID = QString::number(cls.FClassID);
    l_ClassName = cls.FName;
    l_ClassNumber = cls.FNumber;
    ui::execModal(this);
    return l_IFOK;
}

void TfrmMasterEditDialog::setMemo(QPlainTextEdit *memo, bool ctrlEnterBreaks)
{
    m_memo = memo;
    m_ctrlEnterBreaks = ctrlEnterBreaks;
    // Only the input widgets that exist now get the filter, which is why setMemo must run after
    // they are built; buttons are not filtered.
    for (QWidget *w : findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))
            w->installEventFilter(this);
}

bool TfrmMasterEditDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in any filtered box other than the memo is used up and moves the focus to the
            // next field.
            if (watched != m_memo) {
                focusNextChild();
                return true;
            }
            // In the memo with ctrlEnterBreaks, every Enter is used up and only Ctrl+Enter inserts
            // a line break. Without it the key falls through to the base handler.
            if (m_ctrlEnterBreaks) {
                if (key->modifiers() & Qt::ControlModifier)
                    m_memo->insertPlainText(QStringLiteral("\n"));
                return true;
            }
        }
    }
    return TfrmEditDialogBase::eventFilter(watched, event);
}

void TfrmMasterEditDialog::loadEnded()
{
    // A new record that loaded without failing, or an edited row that arrived, keeps its buttons.
    // Every other case locks them.
    if ((isNewRecord() && !loadFailed()) || m_rowLoaded)
        return;
    bool disabled = false;
    // Null entries are skipped. Because only enabled buttons count, a second call finds nothing to
    // disable and shows no second message.
    for (QPushButton *b : m_saveButtons)
        if (b && b->isEnabled()) {
            b->setEnabled(false);
            disabled = true;
        }
    if (disabled && !m_readFailed)   // a failed read was reported by the base
        msg::showReadFailure();
}

bool TfrmMasterEditDialog::silentLoadFailure() const
{
    // Returning false leaves the failure for the base to report; the mutable flag only records
    // that it happened so loadEnded does not report it again.
    m_readFailed = true;
    return false;
}

void TfrmMasterEditDialog::afterLoad(const DataSet &row)
{
    // The flag is set before rowRead, so a subclass's rowRead already sees rowLoaded() as true.
    m_rowLoaded = true;
    rowRead(row);
}

void TfrmMasterEditDialog::addPhoto(QLabel *photo, const PhotoTexts &texts, const PhotoUpload &upload)
{
    formkit::guarded("photo", [&] {
        // The checks run in this order: a call of the dialog already under way, an unsaved record,
        // a missing or non-positive key, no file or a vanished file, then the 100 KB limit. Each
        // refusal returns before anything is sent.
        if (WaitingWriteRunning(this))
            return;   // a call of the dialog on its way
        if (isNewRecord()) {
            ui::information(msg::caption(), texts.addNotSaved);
            return;
        }
        const auto id = m_keyField ? ParseInteger(*m_keyField, EmptyText::IsError) : std::nullopt;
        if (!id || *id <= 0)
            return;
        const QString file = ui::openFile(texts.dialogTitle, QStringLiteral("JPG格式 (*.JPG *.jpg)"));
        if (file.isEmpty() || !QFile::exists(file))
            return;
        if (IsFileLargerThanKB(file, 100)) {
            ui::information(msg::caption(), QStringLiteral("超过文件大小限制！文件大小须在100K以内！"));
            return;
        }
        // The upload goes off the window thread under the press's write key: sent again it is
        // stored once, and a lost answer is asked after by that key. The picture shows once it was
        // stored.
        struct Sent {
            bool stored = false;
            QString hint;
        };
        // The label may be destroyed before the answer comes; the QPointer then reads null and the
        // picture is simply not shown.
        QPointer<QLabel> shown(photo);
        const WritePress press;
        RunWaitingCall<Sent>(
            this, QStringLiteral("正在保存…"),
            [upload, file, key = QString::number(*id), pressKey = press.key()] {
                const WritePress continued(pressKey);
                Sent s;
                s.stored = upload(file, key, s.hint);
                return s;
            },
            [shown, file, added = texts.added, failed = texts.uploadFailed](Sent &s, bool) {
                if (!s.stored) {
                    // The server's hint is shown when it has text; otherwise the caller's
                    // uploadFailed text is shown.
                    ui::warning(msg::caption(), FailureOr(s.hint.trimmed().isEmpty() ? failed : s.hint));
                    return;
                }
                if (shown) {
                    // The picture is drawn from the local file the user chose, scaled to the
                    // label's size with its proportions kept.
                    QPixmap picture(file);
                    shown->setPixmap(picture.scaled(shown->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
                }
                ui::information(msg::caption(), added);
            });
    }, msg::kWriteFailed);
}

void TfrmMasterEditDialog::clearPhoto(QLabel *photo, const PhotoTexts &texts,
                                      const std::function<QString(qint64 id)> &clearSql)
{
    formkit::guarded("photo clear", [&] {
        // sendAgain is asked first: when an earlier clear's outcome is unknown, that write goes
        // out again instead of a new one.
        if (WaitingWriteRunning(this) || writeRoad().sendAgain(texts.clearButton))
            return;   // a call of the dialog on its way, or a write of unknown outcome sent again
        // With clearNeedsPhoto, an empty label ends the click silently, before any message is
        // shown.
        if (texts.clearNeedsPhoto && photo->pixmap().isNull())
            return;
        if (isNewRecord()) {
            ui::information(msg::caption(), texts.clearNotSaved);
            return;
        }
        // Ok is the default button; any other answer, including closing the box, cancels.
        if (ui::seam().message({msg::caption(), texts.clearQuestion, ui::Icon::Question, ui::Ok | ui::Cancel, ui::Ok})
            != ui::Ok)
            return;
        const auto id = m_keyField ? ParseInteger(*m_keyField, EmptyText::IsError) : std::nullopt;
        if (!id || *id <= 0)
            return;
        // Under its write key off the window thread: a lost answer is asked after, never told as
        // a failure when it was done.
        QPointer<QLabel> shown(photo);
        const WritePress press;
        writeRoad().send(QStringLiteral("正在保存…"), clearSql(*id),
                         [shown](bool written, const QString &hint, bool) {
                             if (!written) {
                                 msg::showWriteFailure(hint);
                                 return;
                             }
                             if (shown)
                                 shown->clear();
                         },
                         texts.clearButton, QStringLiteral("“%1”的%2").arg(windowTitle(), texts.clearButton));
    }, msg::kWriteFailed);
}

} // namespace tavrin
