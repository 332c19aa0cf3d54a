#pragma once
// Adds a user (l_UserID "0") or edits one (code, name, type, validity, note). The password of an
// existing user is not changed here (the users window clears it). An edit writes only the entries
// the user changed.
#include "common/ui/EditDialogBase.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmUserEdit : public TfrmEditDialogBase {
    Q_OBJECT
public:
    explicit TfrmUserEdit(QWidget *parent = nullptr);

    QString l_UserID = QStringLiteral("0");
    QString l_UserName;

    QLineEdit *edusercode = nullptr;
    QLineEdit *edusername = nullptr;
    QLineEdit *edMEMO = nullptr;
    QComboBox *cbtype = nullptr;       // "普通用户", "系统管理员"
    QCheckBox *cbvalid = nullptr;
    QLineEdit *edpw1 = nullptr;
    QLineEdit *edpw2 = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

public slots:
    void btnYESClick() { saveClick(); }

protected:
    void prepareMode(bool isNew) override;
    void forcedValues(bool isNew, QHash<QString, QString> &forced) override;
    QStringList saveReads(bool isNew) const override;
    bool insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras) override;
};

} // namespace tavrin
