#pragma once
// "客户（会员）积分记录查询": the points history of every member by creation date and words
// (display template 16, newest first); a history row can be deleted. The opener sets l_CSNAME, the
// member name that fills the search box; the window opens on the current month.
#include "common/ui/uniListBase.h"

class QAction;

namespace tavrin {

class TfrmMemberJIFENRECORD : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMemberJIFENRECORD(QWidget *parent = nullptr);

    QString l_CSNAME;
    QAction *NDELETE = nullptr;

    // The search with the dates and words now in the boxes, on the waiting road.
    void ShowRecords();
    // The customer picker of the search box.
    void PickCustomer();

public slots:
    void NDELETEClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace tavrin
