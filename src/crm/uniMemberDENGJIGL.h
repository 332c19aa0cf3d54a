#pragma once
// "会员等级管理": the member levels (name, discount rate in percent, description). The grid lists
// them; "新增" and "编辑" open the edit panel beside it, "保存" stores the level, "删除" removes a
// level that no customer or supplier holds. Administrators only (the opener checks).
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace tavrin {

class PlainGrid;

class TfrmMemberDENGJIGL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemberDENGJIGL(QWidget *parent = nullptr);

    QTableWidget *advgrid = nullptr;
    QWidget *pedit = nullptr;            // the edit panel
    QLineEdit *edDJNAME = nullptr;
    QLineEdit *edDJZHEKOULV = nullptr;
    QLineEdit *edMEMO = nullptr;
    QPushButton *sbADD = nullptr;
    QPushButton *sbedit = nullptr;
    QPushButton *sbsave = nullptr;
    QPushButton *sbCancel = nullptr;
    QPushButton *sbDELETE = nullptr;
    QPushButton *sbCLOSE = nullptr;

    PlainGrid *list() const { return m_list; }
    // Id of the level being edited, "0" for a new one.
    QString editingId() const { return l_ITEMID; }

public slots:
    void LoadLevels();
    void sbADDClick();
    void sbeditClick();
    void sbsaveClick();
    void sbCancelClick();
    void sbDELETEClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void openPanel();
    void closePanel();

    PlainGrid *m_list = nullptr;
    QString l_ITEMID = QStringLiteral("0");
    bool m_shown = false;
};

} // namespace tavrin
