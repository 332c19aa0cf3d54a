#pragma once
// The WeChat user picker "选择微信用户": lists the valid wx_user_list rows, filters them by the words
// of its search box, and gives the chosen user's FItemID in l_UserID ("0" when none was chosen).
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavrin {

class PlainGrid;

class TfrmWX_User_Select : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWX_User_Select(QWidget *parent = nullptr);

    QString l_UserID = QStringLiteral("0");

    // Fills the list from wx_user_list with the extra condition filter (" and (...)" pieces), read on
    // the waiting road (the window waits with its note meanwhile).
    void LoadUsers(const QString &filter);
    // The condition of the search box's words, each matching the name or the OPENID.
    static QString BuildFilter(const QString &searchText);

    QLineEdit *edcontent = nullptr;
    QPushButton *sbsearch = nullptr;
    QTableWidget *advgrid_AllUser = nullptr;
    QPushButton *btnClose = nullptr;
    // The chosen user's name, as the list shows it (empty when none was chosen).
    QString l_UserName;

public slots:
    void sbsearchClick();
    void advgrid_AllUserDblClick(int row);

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    PlainGrid *m_list = nullptr;
    bool m_shown = false;
};

} // namespace tavrin
