#pragma once
// "收支项目管理": the income and expense items (cqcwszitem) of one type, chosen by two radio
// buttons, listed in a grid and added, edited and deleted in a side panel. Opened modally, for
// administrators only, by the "..." button beside the item box of the income and expense
// documents. An item's name is unique over both types.
#include "common/ui/FormBinder.h"
#include "finance/GridPanelDialog.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace tavrin {

class TfrmSZITEMGL : public TGridPanelDialog {
    Q_OBJECT
public:
    explicit TfrmSZITEMGL(QWidget *parent = nullptr);

    QRadioButton *rbshouru = nullptr;   // "收入类"
    QRadioButton *rbzhichu = nullptr;   // "支出类"
    QLineEdit *edNAME = nullptr;
    QComboBox *edTYPE = nullptr;        // "收入" / "支出"

    QString itemId() const { return l_ITEMID; }
    // The type of the radio button selected: "收入" or "支出".
    QString shownType() const;

    void LoadGrid() override;
    void addClick() override;
    void editClick() override;
    void saveClick() override;
    void cancelClick() override;
    void deleteClick() override;

private:
    void browse();

    QString l_ITEMID = QStringLiteral("0");
    FormBinder m_binder;
};

} // namespace tavrin
