#pragma once
// The display name, number prefix and note of one document kind (cqStockBillType), edited from the
// system settings window. The caller sets TYPEID, shows the dialog and reads l_IFOK. An edit dialog
// (EditDialogBase.h): its row is read and its save checked and written off the window thread, the
// save under its key.
#include "common/ui/EditDialogBase.h"

#include <QString>

class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmBillInfoEdit : public TfrmEditDialogBase {
    Q_OBJECT
public:
    explicit TfrmBillInfoEdit(QWidget *parent = nullptr);

    QString TYPEID;         // FTypeID of the kind, set before showing

    QLineEdit *edcaptionname = nullptr;
    QLineEdit *edprefix = nullptr;
    QLineEdit *eddescription = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

public slots:
    void btnYESClick() { saveClick(); }

protected:
    void loadEnded() override;
};

} // namespace tavrin
