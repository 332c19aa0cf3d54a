#pragma once
// "自动通知绑定设置": which WeChat users receive the automatic notice of each document kind
// (TfrmWX_BINDINGSETTING_USER), and which one message template it uses
// (TfrmWX_BINDINGSETTING_TEMPLATE). One window over a BindingSetting row: a double-click in the
// full list binds the row to the chosen kind, a double-click in the bound list unbinds it at once.
#include "crm/WxSql.h"

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace tavrin {

class DataSet;

class PlainGrid;

// What differs between the user and the template binding windows.
struct BindingSetting {
    QString objectName;
    QString caption;
    wxsql::BindingTable table;
    QString boundGridName, boundTitle;   // advgrid_bindingUser, "绑定用户(双击取消)"
    QString fullGridName, fullTitle;     // advgrid_AllUser, "所有用户(双击绑定)"
    QString note1, note2;
};
BindingSetting UserBindingSetting();
BindingSetting TemplateBindingSetting();

class TfrmWX_BINDINGSETTING : public QDialog {
    Q_OBJECT
public:
    TfrmWX_BINDINGSETTING(const BindingSetting &setting, QWidget *parent = nullptr);

    QComboBox *cbBillType = nullptr;
    QTableWidget *boundGrid = nullptr;   // advgrid_bindingUser / advgrid_bindingTemplate
    QTableWidget *fullGrid = nullptr;    // advgrid_AllUser / advgrid_AllTemplate
    QPushButton *btnclose = nullptr;

    void LoadBound();
    void LoadAll();

public slots:
    void FormShow();
    // Binds the full list's row to the chosen kind.
    void fullGridDblClick(int row);
    // Removes the bound list's row.
    void boundGridDblClick(int row);

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The chosen kind's id; none when the kind list is empty.
    std::optional<qint64> chosenKind() const;
    void fillFull(DataSet &rows);

    BindingSetting m_setting;
    PlainGrid *m_bound = nullptr;
    PlainGrid *m_full = nullptr;
    bool m_shown = false;
};

class TfrmWX_BINDINGSETTING_USER : public TfrmWX_BINDINGSETTING {
    Q_OBJECT
public:
    explicit TfrmWX_BINDINGSETTING_USER(QWidget *parent = nullptr) : TfrmWX_BINDINGSETTING(UserBindingSetting(), parent) {}
};

class TfrmWX_BINDINGSETTING_TEMPLATE : public TfrmWX_BINDINGSETTING {
    Q_OBJECT
public:
    explicit TfrmWX_BINDINGSETTING_TEMPLATE(QWidget *parent = nullptr)
        : TfrmWX_BINDINGSETTING(TemplateBindingSetting(), parent)
    {
    }
};

} // namespace tavrin
