#pragma once
// "短信发送管理": the SMS of one stored document. Lists the valid document SMS templates (the
// default first), fills the chosen one with the document's values, lets the user correct numbers
// and text, sends through the SMS gateway (on a worker thread: the window stays responsive) and
// records the send; also sets the default template and opens the template text editor.
#include "common/ui/SmsCommon.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tavrin {

class DataSet;

class TfrmSMS_DIY_TEMPLATE : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSMS_DIY_TEMPLATE(QWidget *parent = nullptr);

    QString l_INTERID;     // the document's FInterID
    QString l_BILLNO;      // its number
    QString l_SMSNUMBER;   // its SMS numbers, comma separated
    QString l_CSID;        // its customer (supplier) id

    // The templates, read on the waiting road.
    void LoadTemplates();
    bool sending() const { return m_watcher.isRunning(); }

    QTableWidget *advgrid = nullptr;
    QLineEdit *edSMSNUMBER = nullptr;
    QPlainTextEdit *mRETURN = nullptr;
    QPushButton *sbPOS = nullptr;
    QPushButton *sbexit = nullptr;
    QMenu *pMENU = nullptr;
    QAction *NSETDEFAULT = nullptr;
    QAction *NMODIFYCONTENT = nullptr;

public slots:
    void FormShow();
    void advgridClick(int row);
    void sbPOSClick();
    void NSETDEFAULTClick();
    void NMODIFYCONTENTClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void reject() override;

private:
    // The send once the right was read: the account, the numbers and the text, then the gateway.
    void sendChecked();
    void fillFromTemplate(const QString &templateId);
    // The template's text filled with the document's values (any thread); empty when it cannot be.
    static QString documentContent(const QString &templateId, const QString &interId, const QString &csid);
    void showContent(const QString &content);
    // The templates read (null: the read failed, its reason shown).
    void showTemplates(DataSet *rows);
    QString currentItemId() const;
    void sendDone();

    bool m_shown = false;
    QFutureWatcher<sms::WindowSend> m_watcher;
};

} // namespace tavrin
