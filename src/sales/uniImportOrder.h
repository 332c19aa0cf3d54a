#pragma once
// "将客户订货单内容引入到发货单，快捷生成发货单": the modal picker of open lines of audited, not
// completed customer orders (template 8). The user ticks lines of one customer and imports them; the
// caller reads bOK, sInterID and sEntryID.
#include "common/ui/uniListBase.h"

namespace tavrin {

ListSpec ImportOrderListSpec();

class TfrmImportOrder : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmImportOrder(QWidget *parent = nullptr);

    bool bOK = false;
    QStringList sInterID;   // the order id of every ticked line, in list order
    QStringList sEntryID;   // the order line of the same lines

    QPushButton *spImport = nullptr;   // "引入"
    QPushButton *spExit = nullptr;     // "关闭"

public slots:
    // The ticked lines' customers are counted on the waiting road (one customer only), then the
    // picker closes with them.
    void spImportClick();
    void spExitClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
};

} // namespace tavrin
