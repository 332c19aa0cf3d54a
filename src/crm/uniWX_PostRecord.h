#pragma once
// "微信通知发送日志": the WeChat send log (wx_POSTMSGRecord, display template 116) of a date range
// and search words, newest first, with a row limit; "删除" deletes every row on show. It opens on
// today and the two days before and shows nothing until the user searches.
#include "common/ui/uniListBase.h"

class QPushButton;

namespace tavrin {

ListSpec PostRecordListSpec();

class TfrmWX_PostRecord : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmWX_PostRecord(QWidget *parent = nullptr);

    QPushButton *sbdelete = nullptr;          // 删除
    QPushButton *sbrefreshmodule = nullptr;   // 更新显示格式

public slots:
    void sbdeleteClick();
    void sbrefreshmoduleClick();
};

} // namespace tavrin
