#pragma once
// "积分兑换": redeems points of one member (l_CSID, set by the opener) and lists that member's
// points history (display template 21, newest first), from which a row can be deleted.
#include "common/ui/uniListBase.h"

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace tavrin {

struct MemberHeader;

class TfrmMemberDUIHUAN : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMemberDUIHUAN(QWidget *parent = nullptr);

    QString l_CSID;

    QLabel *lCSNAME = nullptr;
    QLabel *lJIFEN = nullptr;
    QLabel *lDJNAME = nullptr;
    QLineEdit *edDHJIFEN = nullptr;
    QLineEdit *edDHMEMO = nullptr;
    QPushButton *sbSave = nullptr;      // "兑换"
    QPushButton *sbExit = nullptr;      // "退出"
    QMenu *pmhistory = nullptr;
    QAction *NPRINT = nullptr;
    QAction *NREFRESHTEMPLATE = nullptr;
    QAction *NDELETE = nullptr;

public slots:
    // The member's history again, on the waiting road (after a row's delete).
    void ShowHistory();
    void sbSaveClick();
    void NPRINTClick();
    void NDELETEClick();

protected:
    void FormShow() override;
    // The member's head and history, read with the opening's reads.
    QStringList OpeningReads() const override;

private:
    void showMember(const MemberHeader &m);
    bool m_busy = false;
};

// Deletes the history row under the viewer's selection after asking, and moves the member's points
// back by the row's points: permission 170013, nothing unless the viewer shows rows and the row's
// ids and points are whole numbers. memberId empty: the row's own FCSID. The right's read and the
// delete go on the waiting road; deleted runs on the window thread when the row went.
void DeleteCurrentHistoryRow(TfrmListBase *window, const QString &memberId, std::function<void()> deleted);

} // namespace tavrin
