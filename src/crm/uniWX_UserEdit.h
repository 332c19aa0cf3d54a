#pragma once
// "微信用户": adds (l_ItemID "0") or edits one WeChat user: name (unique), OPENID (required; one
// that another user has is stored after a question) and remark. "获取" asks this system's WeChat
// server for the OPENID of the follower who last requested one and fills the name with the
// follower's nickname; a double-click on the name fetches the nickname of the OPENID in the box.
// Both requests run on a worker thread with the button (or the name box) disabled meanwhile.
#include "common/ui/EditDialogBase.h"

#include <QString>

class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmWX_UserEdit : public TfrmEditDialogBase {
    Q_OBJECT
public:
    explicit TfrmWX_UserEdit(QWidget *parent = nullptr);

    QString l_ItemID = QStringLiteral("0");

    QLineEdit *edname = nullptr;
    QLineEdit *edOpenid = nullptr;
    QLineEdit *edmemo = nullptr;
    QPushButton *sbGETOPENID = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

    // A request of "获取" or of the name double-click has not been handled yet.
    bool fetching() const { return m_fetches > 0; }

public slots:
    void sbGETOPENIDClick();
    void ednameDblClick();

protected:
    void prepareMode(bool isNew) override;
    QStringList saveReads(bool isNew) const override;
    // The right, then a question when another user has the OPENID.
    bool confirmSave(bool isNew, const QString &key) override;
    QStringList companionStatements(bool isNew, const QString &key) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fetchOpenId(const QString &serviceId);
    QString openIdUsedSQL(bool isNew, const QString &key) const;
    int m_fetches = 0;
};

} // namespace tavrin
