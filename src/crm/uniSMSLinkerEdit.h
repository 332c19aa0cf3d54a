#pragma once
// "联系人": adds an SMS contact to the group l_ParentID (l_ItemID "0") or edits one (l_ItemID). The
// phone number is unique over the whole address book; a contact keeps the group it was added to.
#include "common/ui/EditDialogBase.h"

#include <QString>

class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmSMSLinkerEdit : public TfrmEditDialogBase {
    Q_OBJECT
public:
    explicit TfrmSMSLinkerEdit(QWidget *parent = nullptr);

    QString l_ItemID = QStringLiteral("0");
    QString l_ParentID;

    QLineEdit *edname = nullptr;
    QLineEdit *edphone = nullptr;
    QLineEdit *edcompany = nullptr;
    QLineEdit *edaddress = nullptr;
    QLineEdit *edpostcode = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

protected:
    bool insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras) override;
};

} // namespace tavrin
