#pragma once
// The display name, number prefix and note of one document kind (cqStockBillType), edited from the
// system settings window. The caller sets TYPEID, shows the dialog and reads l_IFOK.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmBillInfoEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBillInfoEdit(QWidget *parent = nullptr);

    QString TYPEID;         // FTypeID of the kind, set before showing
    bool l_IFOK = false;    // true after a successful save

    QLineEdit *edcaptionname = nullptr;
    QLineEdit *edprefix = nullptr;
    QLineEdit *eddescription = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

public slots:
    void FormShow();
    void btnYESClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

} // namespace tavrin
