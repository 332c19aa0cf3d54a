#pragma once
// The operation-log viewer: the rows of piOperation for a date range and search words (display
// template 111), the deletion of the rows on show, and, for administrators, the retention of log
// rows in days. The list itself is the row OperationLogListSpec(); the window adds the delete
// button, the template-refresh button and the retention box.
#include "common/ui/uniListBase.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tavrin {

// The list row of the operation log: template 111, search over user, module, operation, device and
// memo, the current week at opening, the row limit, the toolbar switch without a test.
ListSpec OperationLogListSpec();

class TfrmOperationRecord : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmOperationRecord(QWidget *parent = nullptr);

    QPushButton *sbrefreshmodule = nullptr;  // 更新显示格式
    QPushButton *sbdelete = nullptr;         // 删除
    QLabel *lRIZHISTAYDAYS = nullptr;
    QComboBox *cbRIZHISTAYDAYS = nullptr;    // 日志保留天数 (administrators)

public slots:
    void sbdeleteClick();
    void sbrefreshmoduleClick();
    void cbRIZHISTAYDAYSChange();

protected:
    void FormShow() override;

private:
    bool m_loadingRetention = false;
};

} // namespace tavrin
