/*
 * The WeChat user picker window: it is built in the constructor, reads every user on its first
 * show, and reads again with a word filter when the search button is clicked or Enter is pressed
 * in the search box. Each read clears the list first and fills it in a callback once the rows
 * arrive. A double-click on a row with a real id stores that id and name and closes the window
 * with accept. Closing any other way resets the pair to "0" and empty, so the caller can tell
 * whether a user was chosen.
 */
#include "common/ui/uniWX_User_Select.h"

#include "common/Messages.h"
#include "common/SharedWindowSql.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "common/ui/PlainGrid.h"
#include "common/ui/WaitingCall.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {

TfrmWX_User_Select::TfrmWX_User_Select(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWX_User_Select"));
    setWindowTitle(QStringLiteral("选择微信用户"));
    resize(520, 420);

    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("检索内容:"), this);
    edcontent = new QLineEdit(this);
    edcontent->setObjectName(QStringLiteral("edcontent"));
    edcontent->setToolTip(QStringLiteral("可输入多个条件，以空格分隔"));
    sbsearch = new QPushButton(QStringLiteral("刷新"), this);
    sbsearch->setObjectName(QStringLiteral("sbsearch"));
    sbsearch->setToolTip(QStringLiteral("搜索"));
    sbsearch->setAutoDefault(false);
    TypesWhileWaiting(edcontent);   // what is typed while a search is on its way stays
    top->addWidget(label);
    top->addWidget(edcontent, 1);
    top->addWidget(sbsearch);

    advgrid_AllUser = new QTableWidget(this);
    advgrid_AllUser->setObjectName(QStringLiteral("advgrid_AllUser"));
    advgrid_AllUser->setToolTip(QStringLiteral("双击添加"));
    // The double-click handler reads the name from the column right after idColumn(), so FName
    // must come right after FItemID, both in these headers and in the field list given to fill().
    m_list = PlainGrid::attach(advgrid_AllUser,
                               {QString(), QStringLiteral("FItemID"), QStringLiteral("微信用户(双击选择)"), QStringLiteral("OPENID")}, 1);
    advgrid_AllUser->setColumnWidth(2, 160);
    advgrid_AllUser->horizontalHeader()->setStretchLastSection(true);

    auto *bottom = new QHBoxLayout;
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(advgrid_AllUser, 1);
    lay->addLayout(bottom);

    connect(sbsearch, &QPushButton::clicked, this, &TfrmWX_User_Select::sbsearchClick);
    connect(edcontent, &QLineEdit::returnPressed, this, &TfrmWX_User_Select::sbsearchClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWX_User_Select::reject);
    connect(advgrid_AllUser, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { advgrid_AllUserDblClick(row); });
}

void TfrmWX_User_Select::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only the first show reads. An empty filter means no extra condition, so every valid user is
    // listed; later shows keep whatever list the last search left.
    if (!m_shown) {
        m_shown = true;
        LoadUsers(QString());
    }
}

void TfrmWX_User_Select::reject()
{
    // Resetting here matters because a double-click on a row with an empty id or "0" still writes
    // l_UserID and l_UserName without closing; closing afterwards must not hand that value back.
    l_UserID = QStringLiteral("0");
    l_UserName.clear();
    QDialog::reject();
}

// Each word becomes its own condition, and the conditions are joined by "and", so every word must
// match either the name or the OPENID. For "张 ab" the result is " and (FName like '%张%' or
// FOpenID like '%张%') and (FName like '%ab%' or  FOpenID like '%ab%')", with each pattern quoted
// by SqlQuote.
QString TfrmWX_User_Select::BuildFilter(const QString &searchText)
{
    const QString text = searchText.trimmed();
    // Blank or all-space input gives an empty string, so LoadUsers adds no condition and lists
    // every user.
    if (text.isEmpty())
        return QString();
    QString filter;
    for (const QString &w : SplitToList(text, QStringLiteral(" "))) {
        // Runs of spaces produce empty pieces; skipping them keeps a '%%' pattern, which would
        // match every row, out of the filter.
        if (w.isEmpty())
            continue;
        const QString pattern = SqlQuote(QStringLiteral("%") + w + QStringLiteral("%"));
        filter += QStringLiteral(" and (FName like ") + pattern + QStringLiteral(" or ") + QStringLiteral(" FOpenID like ")
            + pattern + QStringLiteral(")");
    }
    return filter;
}

void TfrmWX_User_Select::LoadUsers(const QString &filter)
{
    if (WaitingWriteRunning(this))
        return;   // a search on its way: Enter starts no second one
    // The list is cleared before the query is built, so if the SQL is empty or the read fails, the
    // list stays empty.
    m_list->clear();
    const QString sql = sharedsql::WxUsersSQL(filter);
    if (sql.isEmpty())
        return;
    ReadWaiting(this, QStringLiteral("正在读取…"), sql, [this](DataSet *rows) {
        // A null result means the read failed. The warning shows the reason, and the grid stays
        // cleared.
        if (!rows) {
            ui::warning(msg::caption(), FailureOr(msg::kReadFailed));
            return;
        }
        m_list->fill(*rows, {QStringLiteral("FItemID"), QStringLiteral("FName"), QStringLiteral("FOpenID")});
    });
}

void TfrmWX_User_Select::sbsearchClick()
{
    LoadUsers(BuildFilter(edcontent->text()));
}

void TfrmWX_User_Select::advgrid_AllUserDblClick(int row)
{
    l_UserID = m_list->text(row, m_list->idColumn());
    l_UserName = m_list->text(row, m_list->idColumn() + 1);
    // Only a real id closes the window; an empty id or "0" leaves it open for another choice.
    if (!l_UserID.isEmpty() && l_UserID != QLatin1String("0"))
        accept();
}

} // namespace tavrin
