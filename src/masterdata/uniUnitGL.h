#pragma once
// "计量单位": the list of unit names (cqunit) that the product dialog offers. Adds a trimmed,
// new name; deletes the first selected name after a notice. Products keep their unit as text, so
// deleting a unit only removes the suggestion. No operation-log rows. Its reads and writes go on
// the waiting road (common/ui/WaitingCall.h).
#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tavrin {

class TfrmUnitGL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUnitGL(QWidget *parent = nullptr);

    QLineEdit *edNAME = nullptr;
    QPushButton *sbADD = nullptr;      // "增加"
    QPushButton *sbDELETE = nullptr;   // "删除"
    QPushButton *sbCLOSE = nullptr;    // "关闭"
    QListWidget *lbUNITS = nullptr;

    // Refills the list from the server (in the server's order).
    void LoadUnits();
    void sbADDClick();
    void sbDELETEClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

} // namespace tavrin
