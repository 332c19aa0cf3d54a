#pragma once
// Grants permission codes to one ordinary user, module by module: the module tree on the left, the
// codes of the selected module (or of all children of a top-level module) on the right. A hidden
// panel writes the list of codes a module offers.
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tavrin {

class DataSet;

namespace shell {
class ClickLabel;
}

class TfrmModule : public QDialog {
    Q_OBJECT
public:
    explicit TfrmModule(QWidget *parent = nullptr);

    QString l_UserID;
    QString l_UserName;

    shell::ClickLabel *ltitle = nullptr;       // "用户权限设置"
    QTreeWidget *tvproduct = nullptr;
    QTableWidget *advgrid = nullptr;          // "权限ID", "是/否", "权限名称"
    QPushButton *sbedit = nullptr;            // 授权
    QPushButton *sbexit = nullptr;            // 关闭
    QWidget *pgenerate = nullptr;             // "选择需生成权限项"
    QCheckBox *P[9] = {};                     // P10 .. P18
    QLineEdit *E[9] = {};
    QPushButton *sbgenerate = nullptr;        // 生成(&S)
    QLabel *lbReadFailure = nullptr;          // why the opening read failed (hidden until then)

    // The statements of "授权" for the codes on show.
    QStringList GrantStatements() const;
    // The statements of the generator for module m named n.
    QStringList GenerateStatements(int moduleId, const QString &moduleName) const;

public slots:
    void FormShow();
    void tvproductChange(QTreeWidgetItem *node);
    void sbeditClick();
    void ltitleDblClick();
    void sbgenerateClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showCodes(const QString &ids);
    // The rights of the codes read for the user, into the grid.
    void showRights(DataSet &ds);
    // The shown rights' codes and whether each is ticked.
    QHash<qint64, bool> shownGrants() const;
    bool m_shown = false;
    QHash<qint64, bool> m_readGrants;   // the rights on show as read (or as last stored)
};

} // namespace tavrin
