#pragma once
// "增值服务 - 短信群发": the SMS module's window (a tab of the main window). It lists the SMS send
// history of a date range by words (display template 121, newest first, with a tick column),
// deletes ticked rows, sends a recorded message again, and opens the bulk send, the balance query,
// the gateway settings and the help text. It opens on the current week.
#include "common/ui/uniListBase.h"

class QAction;
class QLabel;
class QPushButton;

namespace tavrin {

// The list row of the SMS history: template 121, words over numbers, text, document number, user,
// origin and result, the send dates of the current week at opening (listed at once), the last
// periods in the date menu, the tick column, the toolbar switch without a test, 800 pixels at least.
ListSpec SmsHistoryListSpec();

class TfrmSMS : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmSMS(QWidget *parent = nullptr);
    ~TfrmSMS() override;

    QLabel *lheader = nullptr;          // "短信群发"
    QPushButton *spsend = nullptr;      // "短信群发"
    QPushButton *spbalance = nullptr;   // "余额查询"
    QPushButton *spsetting = nullptr;   // "短信设置"
    QPushButton *spnote = nullptr;      // "注意事项"
    QAction *ndeletemessage = nullptr;
    QAction *nrepeatmessage = nullptr;

public slots:
    void spsendClick();
    void spbalanceClick();
    void spsettingClick();
    void spnoteClick();
    void ndeletemessageClick();
    void nrepeatmessageClick();
};

// The form variable: set while the window lives.
extern TfrmSMS *frmSMS;

} // namespace tavrin
