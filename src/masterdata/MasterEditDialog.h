#pragma once
// The edit dialogs of the master data (merchant, product, later staff) on the edit-dialog base,
// with one rule more: a row that cannot be read for editing (the read failed or no row came) shows
// the read-failure text and leaves the saving buttons disabled, so nothing typed over an unread row
// is written. Enter moves to the next field (in the memo box it does what setMemo says). The list
// opens a dialog for a class with OpenForClass().
#include "common/ui/EditDialogBase.h"
#include "server/uniType.h"

#include <QList>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmMasterEditDialog : public TfrmEditDialogBase {
    Q_OBJECT
public:
    TfrmMasterEditDialog(const QString &table, const QString &keyColumn, QWidget *parent = nullptr);

    // The texts of a record's photo buttons (see addPhoto).
    struct PhotoTexts {
        QString addNotSaved;     // adding before the record is saved
        QString dialogTitle;     // the file dialog
        QString uploadFailed;    // when the server gives no reason
        QString added;
        QString clearNotSaved;
        QString clearQuestion;
        bool clearNeedsPhoto = false;   // nothing happens without a picture shown
        QString clearButton = QStringLiteral("清除图片");   // the clear as its button names it
    };
    using PhotoUpload = std::function<bool(const QString &file, const QString &id, QString &hint)>;

    // In: the class the list has selected (its id, name and number).
    QString l_ClassID, l_ClassName, l_ClassNumber;

    // The row was read for editing.
    bool rowLoaded() const { return m_rowLoaded; }
    // Sets the mode, the key (0 when new) and the class, shows the dialog modally; l_IFOK.
    bool OpenForClass(bool isNew, qint64 id, const TBases &cls);

protected:
    // A figure the user may not change here: read-only, disabled and silver (or back).
    static void lockBox(QLineEdit *box, bool locked);
    // The columns a new member of the class gets besides its key: its class id, its number (class
    // number + key), the hidden flag 0 and its order (highest in the class plus one, counted by
    // classColumn, drawn by the server in the insert). False, with the read-failure text, when the
    // class id is no whole number.
    bool classMemberExtras(const QString &newKey, const QString &classColumn, const QString &numberColumn,
                           const QString &hideColumn, const QString &indexColumn, QList<recordsql::ColumnValue> &extras);
    // The read of the right only an administrator holds (code 0: he may change a figure such as the
    // current stock), for openingReads; empty for an administrator (he holds it without a read).
    static QString adminRightRead();
    // The operation-log line of a save: module the caption, operation the caption + "-新增" or "-修改".
    QStringList saveLogLine(bool isNew, const QString &memo) const;
    // The caller's key field (l_ItemID, l_ModelID).
    void setKeyField(QString *key);
    // The memo box: Enter stays in it; with ctrlEnterBreaks only Ctrl+Enter breaks the line and a
    // plain Enter does nothing. Call after the widgets exist: it also installs the Enter keys.
    void setMemo(QPlainTextEdit *memo, bool ctrlEnterBreaks);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The buttons that save (disabled when the row cannot be read).
    void setSaveButtons(const QList<QPushButton *> &buttons) { m_saveButtons = buttons; }
    // After the row was loaded into the fields.
    virtual void rowRead(const DataSet &row) {}

    // The record's photo, shown in `photo`: uploaded (a JPG of at most 100 KB) or cleared on the
    // waiting road, for a saved record only (the key field a whole number above 0). upload runs on
    // a write thread: it takes copies of what it needs, never the dialog's widgets.
    void addPhoto(QLabel *photo, const PhotoTexts &texts, const PhotoUpload &upload);
    void clearPhoto(QLabel *photo, const PhotoTexts &texts, const std::function<QString(qint64 id)> &clearSql);

    void loadEnded() override;
    bool silentLoadFailure() const override;
    void afterLoad(const DataSet &row) override;

private:
    QList<QPushButton *> m_saveButtons;
    QString *m_keyField = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    bool m_ctrlEnterBreaks = false;
    bool m_rowLoaded = false;
    mutable bool m_readFailed = false;
};

} // namespace tavrin
