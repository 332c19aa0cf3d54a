#pragma once
// "大类资料": the modal dialog in which a class is named when it is added or renamed. The caller
// sets the l_ fields, shows it with ui::execModal, reads l_IFOK and l_Name and deletes it; the
// caller then writes the class.
//
//   TfrmAddClass dlg(this);
//   dlg.l_IFNEW = true; dlg.l_ClassID = "0"; dlg.l_Caption = "商户分类"; dlg.l_Table = " picuslinkclass ";
//   ui::execModal(&dlg);
//   if (dlg.l_IFOK) ... dlg.l_Name ...
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmAddClass : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddClass(QWidget *parent = nullptr);

    bool l_IFNEW = true;        // in: true adds a class, false renames one
    QString l_ClassID = QStringLiteral("0");   // in: the class edited, "0" when adding
    QString l_Caption;          // in: what the class is called here ("商户分类", "职员大类", ...)
    QString l_Table;            // in: the class table, blanks around it allowed (" picuslinkclass ")
    QString l_Name;             // in: the current name when editing; out: the name as typed
    bool l_IFOK = false;        // out: a valid name was confirmed

    QLabel *Label1 = nullptr;
    QLineEdit *edClass = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

public slots:
    void btnYESClick();
    void btnNOClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace tavrin
