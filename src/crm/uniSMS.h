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

    // The history of the dates and words now in the boxes.
    void ShowHistory();

public slots:
    void spsendClick();
    void spbalanceClick();
    void spsettingClick();
    void spnoteClick();
    void ndeletemessageClick();
    void nrepeatmessageClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    void FormShow() override;
};

// The form variable: set while the window lives.
extern TfrmSMS *frmSMS;

} // namespace tavrin
