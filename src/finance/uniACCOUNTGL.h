#pragma once
// "结算账户管理": the settlement accounts (cqcwaccount), listed in a grid, added, edited and
// deleted in a side panel. Opened modally, for administrators only, by the "..." button beside the
// account box of the money documents.
//
// A new account's two balance boxes follow each other. An edit writes only what changed: a changed
// current balance moves FBalance and FINIBalance by the change (so an audit that moved the balance
// while the dialog was open is kept); a renamed account carries its new name into every document
// that names it, in the same batch. The fixed account (id 1) is never deleted.
#include "common/ui/FormBinder.h"
#include "finance/GridPanelDialog.h"

#include <QString>

class QLineEdit;

namespace tavrin {

class TfrmACCOUNTGL : public TGridPanelDialog {
    Q_OBJECT
public:
    explicit TfrmACCOUNTGL(QWidget *parent = nullptr);

    QLineEdit *edNAME = nullptr;
    QLineEdit *edBank = nullptr;
    QLineEdit *edAccount = nullptr;
    QLineEdit *edBalance = nullptr;
    QLineEdit *edINIBalance = nullptr;

    QString itemId() const { return l_ITEMID; }

    void LoadGrid() override;
    void addClick() override;
    void editClick() override;
    void saveClick() override;
    void cancelClick() override;
    void deleteClick() override;

private:
    bool isNewAccount() const;
    void mirror(QLineEdit *from, QLineEdit *to);
    void clearEntries();
    void browse();

    QString l_ITEMID = QStringLiteral("0");
    QString m_oldName;
    bool m_mirroring = false;
    FormBinder m_binder;
};

} // namespace tavrin
