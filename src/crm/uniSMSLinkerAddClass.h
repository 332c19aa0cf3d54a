#pragma once
// "联系人分组": adds an SMS contact group (l_IFNEW, l_ClassID "0") or renames one (l_ClassID, l_Name).
// A group is a row of SMS_Linker with FParentID 0; its name is unique among the groups.
#include "common/ui/EditDialogBase.h"

#include <QString>

class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmSMSLinkerAddClass : public TfrmEditDialogBase {
    Q_OBJECT
public:
    explicit TfrmSMSLinkerAddClass(QWidget *parent = nullptr);

    QString l_ClassID = QStringLiteral("0");
    QString l_Name;

    QLineEdit *edClass = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

protected:
    void prepareMode(bool isNew) override;
    bool insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras) override;
};

} // namespace tavrin
