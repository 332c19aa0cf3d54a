#pragma once
// "消息模板": adds (l_ItemID "0") or edits one WeChat message template: name and WeChat template id
// (each unique), link, remark, data source (a plain table or view name), prototype and content.
// The row and both long texts are written in one batch, so a failure stores none of them. Beside
// the form, the marker names of a chosen document kind are listed for reference.
#include "common/ui/EditDialogBase.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmWX_TemplateEdit : public TfrmEditDialogBase {
    Q_OBJECT
public:
    explicit TfrmWX_TemplateEdit(QWidget *parent = nullptr);

    QString l_ItemID = QStringLiteral("0");

    QLineEdit *edname = nullptr;
    QLineEdit *edTemplateid = nullptr;
    QLineEdit *edURL = nullptr;
    QLineEdit *edmemo = nullptr;
    QComboBox *edTableName = nullptr;
    QPlainTextEdit *mYUANXING = nullptr;
    QPlainTextEdit *mCONTENT = nullptr;
    QComboBox *cbBill = nullptr;
    QPlainTextEdit *mFIELD = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

    // Lists the marker names of the document kind in mFIELD.
    void LoadFieldList(qint64 billType);

public slots:
    void cbBillChange();

protected:
    void prepareMode(bool isNew) override;
    // The kinds of the marker list are read once the row was.
    void loadEnded() override;
    QStringList saveReads(bool isNew) const override;
    // The right, read with the save's checks.
    bool confirmSave(bool isNew, const QString &key) override;
    QStringList companionStatements(bool isNew, const QString &key) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tavrin
