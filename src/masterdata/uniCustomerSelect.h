#pragma once
// "客户资料 - 选择": the modal picker of one merchant (customer or supplier) by name, with the class
// tree and the word search over picuslink. The caller sets l_SearchContent (its box's trimmed
// text: when not empty it fills the search box and the search runs at once), shows the picker
// modally with itself as parent and reads l_SelectName (empty when closed without a pick).
//
//   TfrmCustomerSelect dlg(this);
//   dlg.l_SearchContent = box->text().trimmed();
//   ui::execModal(&dlg);
//   if (!dlg.l_SelectName.isEmpty()) box->setText(dlg.l_SelectName);
//
// InstallMerchantPicker() makes it the picker of every list's "检索内容:" double-click.
#include "common/ui/uniListBase.h"

class QPushButton;

namespace tavrin {

class TfrmCustomerSelect : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmCustomerSelect(QWidget *parent = nullptr);

    QString l_SearchContent;   // in
    QString l_SelectName;      // out: the picked row's FCSNAME, trimmed

    QPushButton *sbexit = nullptr;   // "关闭"

    // A double-click on a row: takes its name and closes when the name is not blank.
    void GRDVDblClick();

    // Installs the picker as TfrmListBase's merchant picker.
    static void InstallMerchantPicker();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    QString ClassQuery(const TBases &node) override;
    void FormShow() override;
};

} // namespace tavrin
