#pragma once
// The users window: the users of the data set with their type and validity; add, edit, delete,
// enable, disable, clear a password, grant permissions (TfrmModule) and copy them
// (TfrmPermissionCopy). Administrators only (the main window tests code 0).
#include <QDialog>
#include <QString>

class QAction;
class QMenuBar;
class QPushButton;
class QTableWidget;

namespace tavrin {

class TfrmUser : public QDialog {
    Q_OBJECT
public:
    enum Column { ColID = 0, ColCode, ColName, ColValid, ColType, ColMemo, ColCount };

    explicit TfrmUser(QWidget *parent = nullptr);

    QTableWidget *advgrid = nullptr;
    QPushButton *snnew = nullptr;
    QPushButton *sbdelete = nullptr;
    QPushButton *sbexit = nullptr;
    QMenuBar *menu = nullptr;
    QAction *N4 = nullptr;             // 清除当前用户密码（设置为空密码）
    QAction *N6 = nullptr;             // 设置当前用户为生效
    QAction *N7 = nullptr;             // 设置当前用户为失效
    QAction *N9 = nullptr;             // 关闭
    QAction *nfenpeiper = nullptr;     // 分配权限
    QAction *ncopyper = nullptr;       // 权限复制
    QAction *nmodiusername = nullptr;  // 更改用户名称

    // Selects the grid row of a user (tests and callers); false when absent.
    bool selectUser(const QString &name);

public slots:
    void LoadUsers();
    void snnewClick();
    void nmodiusernameClick();
    void sbdeleteClick();
    void N4Click();
    void N6Click();
    void N7Click();
    void nfenpeiperClick();
    void ncopyperClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The selected row's cells; false when no data row is selected or its id is blank.
    bool selected(QString &id, QString &name, QString &type) const;
    // The selected named ordinary user for the permission dialogs; an administrator is refused
    // with the given text.
    bool selectedOrdinaryUser(QString &id, QString &name, const QString &adminRefusal) const;
    void setValid(bool valid);
    bool m_shown = false;
};

} // namespace tavrin
