#pragma once
// "客户（会员）积分管理": the members' home window (a tab of the main window, module 1700). It lists
// the customers of a class or of search words with their points and level (display template 11),
// shows on its status bar whether points are managed and how they accrue, and opens redemption,
// the points history, the level window and the points settings for the selected member.
#include "common/ui/uniListBase.h"

class QLabel;
class QPushButton;
class QStatusBar;

namespace tavrin {

class TfrmMemberManagement : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMemberManagement(QWidget *parent = nullptr);
    ~TfrmMemberManagement() override;

    QPushButton *sbduihuan = nullptr;   // "积分兑换"
    QPushButton *sbdetail = nullptr;    // "积分查询"
    QPushButton *sbdengji = nullptr;    // "会员设置"
    QPushButton *sbshezhi = nullptr;    // "参数设置"
    QStatusBar *SB = nullptr;
    QLabel *SBPanel0 = nullptr;
    QLabel *SBPanel1 = nullptr;

    // The status bar from the points settings in memory.
    void RefreshStatusBar();

public slots:
    void sbduihuanClick();
    void sbdetailClick();
    void sbdengjiClick();
    void sbshezhiClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    QString ClassQuery(const TBases &node) override;
    void FormShow() override;

private:
    // The current row's field, trimmed; empty without a row.
    QString currentField(const QString &field) const;
    // The current member id for the buttons that need one; shows "请选择一个客户(会员)" when there
    // is none.
    QString currentMemberId() const;
};

// The form variable: set while the window lives.
extern TfrmMemberManagement *frmMemberManagement;

} // namespace tavrin
