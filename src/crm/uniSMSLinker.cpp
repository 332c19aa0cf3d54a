/*
 * Implements a contact picker dialog, with a group list at the left of the base's splitter and the
 * contacts grid at the right. Showing the dialog loads the groups and only then runs the first
 * search. Clicking a group searches that group's contacts, while the search button clears the
 * group selection and searches all contacts. Group and contact edits open modal dialogs and
 * afterwards reload the groups or search again. 选择 puts the phones of the ticked rows into
 * s_SelLinker, separated by spaces, sets f_selected and accepts; reject clears f_selected.
 */
#include "crm/uniSMSLinker.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/RecordSql.h"
#include "common/uniPublic.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "crm/SmsSql.h"
#include "crm/uniSMSLinkerAddClass.h"
#include "crm/uniSMSLinkerEdit.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// groupForAction shows this when no group is selected.
const QString kChooseGroup = QStringLiteral("请先选择一个短信联系人分组！");
} // namespace

ListSpec SmsContactListSpec()
{
    ListSpec s;
    s.objectName = QStringLiteral("frmSMSLinker");
    s.caption = QStringLiteral("短信联系人");
    s.title = QStringLiteral("  联系人:");
    s.views = {{201, QStringLiteral("ZELMOR - 短信联系人管理")}};
    s.features = ListSpec::SearchBox | ListSpec::TickColumn;
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.searchOnOpen = false;   // the opening search follows the groups' read (FormShow)
    s.searchColumns = smssql::ContactSearchColumns();
    // A nullopt group means all groups; this is the path the search button and Enter take.
    s.query = [](const SearchParts &p) { return smssql::ContactsSQL(std::nullopt, p.searchText); };
    s.toolbar = ListSpec::ToolbarSwitch::NoTest;
    s.searchLabel = QStringLiteral("搜索:");
    s.searchHint = QStringLiteral("可输入多个条件，空格分隔");
    s.moreButton = false;
    return s;
}

TfrmSMSLinker::TfrmSMSLinker(QWidget *parent) : TfrmListBase(SmsContactListSpec(), parent)
{
    resize(900, 560);
    sbsearch->setToolTip(QStringLiteral("搜索"));
    // The viewer's menu: the template refresh beside the ticks.
    pmgrid->insertAction(N7, N2);
    pmgrid->insertSeparator(N7);
    N7->setObjectName(QStringLiteral("N4"));
    N8->setObjectName(QStringLiteral("N5"));

    // Groups beside the contacts.
    auto *groups = new QWidget(this);
    auto *groupsLay = new QVBoxLayout(groups);
    groupsLay->setContentsMargins(0, 0, 0, 0);
    auto *groupButtons = new QHBoxLayout;
    sbaddclass = formkit::pushButton(groups, "sbaddclass", QStringLiteral("新增"));
    sbeditclass = formkit::pushButton(groups, "sbeditclass", QStringLiteral("编辑"));
    sbdelclass = formkit::pushButton(groups, "sbdelclass", QStringLiteral("删除"));
    groupButtons->addWidget(new QLabel(QStringLiteral(" 分组:"), groups));
    for (QPushButton *b : {sbaddclass, sbeditclass, sbdelclass}) {
        b->setAutoDefault(false);
        groupButtons->addWidget(b);
    }
    LBSMSCLASS = new QListWidget(groups);
    LBSMSCLASS->setObjectName(QStringLiteral("LBSMSCLASS"));
    groupsLay->addLayout(groupButtons);
    groupsLay->addWidget(LBSMSCLASS, 1);
    // The groups pane goes in at splitter index 0. Only viewStack has a stretch, so extra width
    // goes to the contacts.
    body->insertWidget(0, groups);
    body->setStretchFactor(0, 0);
    body->setStretchFactor(body->indexOf(viewStack), 1);
    // Panes other than the groups and viewStack start at 0. With just those two the sizes are
    // {220, 660}.
    QList<int> sizes(body->count(), 0);
    sizes[0] = 220;
    sizes[body->indexOf(viewStack)] = 660;
    body->setSizes(sizes);

    // The contact buttons at the right of the title panel.
    sbNEW = formkit::pushButton(PTOOLS, "sbNEW", QStringLiteral("新增"));
    sbEDIT = formkit::pushButton(PTOOLS, "sbEDIT", QStringLiteral("编辑"));
    sbDELETE = formkit::pushButton(PTOOLS, "sbDELETE", QStringLiteral("删除"));
    for (QPushButton *b : {sbNEW, sbEDIT, sbDELETE}) {
        b->setAutoDefault(false);
        PTOOLS->layout()->addWidget(b);
    }

    auto *bottom = new QHBoxLayout;
    btnYES = formkit::pushButton(this, "btnYES", QStringLiteral("选择"));
    btnNO = formkit::pushButton(this, "btnNO", QStringLiteral("关闭"));
    btnYES->setAutoDefault(false);
    btnNO->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(btnYES);
    bottom->addWidget(btnNO);
    static_cast<QVBoxLayout *>(layout())->addLayout(bottom);

    // Only a click searches; moving the current item with the keyboard does not.
    connect(LBSMSCLASS, &QListWidget::itemClicked, this, [this] { LBSMSCLASSClick(); });
    connect(sbaddclass, &QPushButton::clicked, this, &TfrmSMSLinker::sbaddclassClick);
    connect(sbeditclass, &QPushButton::clicked, this, &TfrmSMSLinker::sbeditclassClick);
    connect(sbdelclass, &QPushButton::clicked, this, &TfrmSMSLinker::sbdelclassClick);
    connect(sbNEW, &QPushButton::clicked, this, &TfrmSMSLinker::sbNEWClick);
    connect(sbEDIT, &QPushButton::clicked, this, &TfrmSMSLinker::sbEDITClick);
    connect(sbDELETE, &QPushButton::clicked, this, &TfrmSMSLinker::sbDELETEClick);
    connect(GRDV(0), &TGRDisplayViewer::ContentCellDblClick, this, [this](const QString &) { sbEDITClick(); });
    connect(btnYES, &QPushButton::clicked, this, &TfrmSMSLinker::btnYESClick);
    connect(btnNO, &QPushButton::clicked, this, &TfrmSMSLinker::reject);
}

void TfrmSMSLinker::FormShow()
{
    // The groups; once they came, the row lists every contact. One call waits at a time, so the
    // search follows the groups' answer instead of running beside it.
    TfrmListBase::FormShow();
    // f_selected is cleared on every show, so a selection from an earlier opening does not carry
    // over.
    f_selected = false;
    // The search runs only from the groups' callback after a successful read. If the read fails,
    // no search runs.
    LoadGroups([this] { sbsearchClick(); });
}

void TfrmSMSLinker::reject()
{
    f_selected = false;
    TfrmListBase::reject();
}

void TfrmSMSLinker::LoadGroups(std::function<void()> then)
{
    // The list is cleared before the read, which also drops any group selection.
    LBSMSCLASS->clear();
    ReadWaiting(this, QStringLiteral("正在读取…"), smssql::GroupsSQL(), [this, then = std::move(then)](DataSet *found) {
        if (!found) {
            msg::showReadFailure();
            return;
        }
        DataSet &rows = *found;
        for (int r = 0; r < rows.recordCount(); ++r)
            LBSMSCLASS->addItem(smssql::GroupItemText(rows.textAt(r, QStringLiteral("FItemID")), rows.textAt(r, QStringLiteral("FName"))));
        // After loading, no row is current, so no group counts as selected until the user clicks
        // one.
        LBSMSCLASS->setCurrentRow(-1);
        if (then)
            then();
    });
}

std::optional<qint64> TfrmSMSLinker::selectedGroup(QString *name, bool *selected) const
{
    const QListWidgetItem *item = LBSMSCLASS->currentItem();
    // A current item also has to be selected. SearchQuery clears the selection, which can leave a
    // current item that no longer counts.
    const bool any = item && item->isSelected();
    if (selected)
        *selected = any;
    if (!any)
        return std::nullopt;
    // SplitGroupItem reads back the id and name that GroupItemText put into the row's text.
    const smssql::GroupItem g = smssql::SplitGroupItem(item->text());
    if (name)
        *name = g.name;
    // This returns nullopt both when nothing is selected and when the id text is not an integer.
    // Callers tell the two apart through selected.
    return ParseInteger(g.id, EmptyText::IsError);
}

QString TfrmSMSLinker::SearchQuery(const SearchParts &parts)
{
    // The search button and Enter search every group.
    LBSMSCLASS->setCurrentRow(-1);
    LBSMSCLASS->clearSelection();
    return TfrmListBase::SearchQuery(parts);
}

void TfrmSMSLinker::SearchContacts(std::optional<qint64> groupId)
{
    // The current text of the search box is combined with the group; nullopt searches every group.
    ShowListWaiting(smssql::ContactsSQL(groupId, edcs->currentText()), 0);
}

void TfrmSMSLinker::searchAgain()
{
    // This repeats the current kind of search: the selected group if there is one, otherwise all
    // groups.
    SearchContacts(selectedGroup());
}

void TfrmSMSLinker::LBSMSCLASSClick()
{
    // A group whose id does not parse starts no search.
    if (const auto id = selectedGroup())
        SearchContacts(*id);
}

std::optional<qint64> TfrmSMSLinker::groupForAction(QString *name, const QString &notANumber)
{
    bool selected = false;
    const auto id = selectedGroup(name, &selected);
    // With nothing selected the user gets an information message. A selected item with an
    // unparsable id shows notANumber as an error only when that text is non-empty; otherwise it
    // returns nullopt silently.
    if (!selected)
        ui::information(msg::caption(), kChooseGroup);
    else if (!id && !notANumber.isEmpty())
        ui::error(msg::caption(), notANumber);
    return id;
}

void TfrmSMSLinker::runGroupDialog(bool isNew, qint64 id, const QString &name)
{
    auto *dlg = new TfrmSMSLinkerAddClass(this);
    dlg->l_IFNEW = isNew;
    // A new group is passed id 0.
    dlg->l_ClassID = QString::number(id);
    dlg->l_Name = name;
    ui::execModal(dlg);
    // l_IFOK is read before the dialog is deleted.
    const bool saved = dlg->l_IFOK;
    delete dlg;
    // The groups reload only after a save, and reloading leaves no group selected.
    if (saved)
        LoadGroups();
}

void TfrmSMSLinker::sbaddclassClick()
{
    runGroupDialog(true, 0, QString());
}

void TfrmSMSLinker::sbeditclassClick()
{
    QString name;
    if (const auto id = groupForAction(&name, QStringLiteral("编辑过程出现问题，请检查！")))
        runGroupDialog(false, *id, name);
}

void TfrmSMSLinker::sbdelclassClick()
{
    QString name;
    // No notANumber text is given, so an unparsable id stops here without a message.
    const auto id = groupForAction(&name);
    if (!id)
        return;
    // The decision needs both counts, read in one call; one that cannot be read deletes nothing.
    using Counts = std::pair<std::optional<int>, std::optional<int>>;
    RunWaitingCall<Counts>(
        this, QStringLiteral("正在读取…"),
        [contactsSql = smssql::GroupContactsCountSQL(*id), groupsSql = smssql::GroupCountSQL()] {
            return Counts{CountForDecision(contactsSql), CountForDecision(groupsSql)};
        },
        [this, id = *id, name](Counts &counts, bool) {
            const auto &[contacts, groups] = counts;
            // If either count is missing, nothing is asked and nothing is deleted.
            if (!contacts || !groups) {
                msg::showReadFailure();
                return;
            }
            if (!ui::question(msg::caption(), QStringLiteral("确实要删除短信联系人分组【") + name + QStringLiteral("】吗？")))
                return;
            // The contacts are checked before the last-group rule. A group with 0 contacts among 2
            // groups is deleted; 3 contacts are refused; 0 contacts with only 1 group is refused.
            if (*contacts > 0) {
                ui::information(msg::caption(), QStringLiteral("短信联系人分组【") + name
                                                    + QStringLiteral("】下存在短信联系人名单，不能删除此短信联系人分组！"));
                return;
            }
            if (*groups <= 1) {
                ui::information(msg::caption(), QStringLiteral("必须至少有一个短信联系人分组，不能删除最后一个短信联系人分组！"));
                return;
            }
            // After deletion the groups reload with nothing selected, and the contacts grid keeps
            // what it showed.
            SendWaitingBatch(this, QStringLiteral("正在删除…"), smssql::GroupDeleteSQL(id), [this] { LoadGroups(); });
        });
}

void TfrmSMSLinker::sbNEWClick()
{
    // A new contact needs a selected group with a parseable id; the id becomes its parent.
    const auto id = groupForAction();
    if (!id)
        return;
    auto *dlg = new TfrmSMSLinkerEdit(this);
    // Item id "0" together with a parent group opens the dialog for a new contact.
    dlg->l_ItemID = QStringLiteral("0");
    dlg->l_ParentID = QString::number(*id);
    ui::execModal(dlg);
    delete dlg;
    // That group is searched again after the dialog closes, whether or not anything was saved.
    SearchContacts(*id);
}

void TfrmSMSLinker::sbEDITClick()
{
    TGridppReport *r = GR(0);
    // The id is empty when the viewer is not running or has no current row. It is only trimmed.
    const QString id = GRDV(0)->Running() && r->RecNo() >= 0 ? r->FieldByName(QStringLiteral("FItemID")).AsString().trimmed()
                                                              : QString();
    if (id.isEmpty()) {
        ui::warning(msg::caption(), QStringLiteral("请选择一个短信联系人后，再进行编辑操作！"));
        return;
    }
    auto *dlg = new TfrmSMSLinkerEdit(this);
    dlg->l_ItemID = id;
    ui::execModal(dlg);
    delete dlg;
    // After editing, the search repeats for the selected group, or for all groups when none is
    // selected.
    searchAgain();
}

void TfrmSMSLinker::sbDELETEClick()
{
    // The confirmation comes before the check that the viewer is running.
    if (!ui::question(msg::caption(), QStringLiteral("确实要删除选中短信联系人吗？")) || !GRDV(0)->Running())
        return;
    QList<qint64> ids;
    TGridppReport *r = GR(0);
    const int idField = r->FieldIndex(QStringLiteral("FItemID"));
    // Rows whose FItemID is empty or not an integer are left out.
    for (int rec : TickedRecords(0))
        if (const auto id = ParseInteger(DataSet::valueToText(r->RecordValue(rec, idField)).trimmed(), EmptyText::IsError))
            ids << *id;
    if (ids.isEmpty()) {
        ui::information(msg::caption(), msg::kTickFirst);
        return;
    }
    // On success the current search runs again, so the deleted rows disappear.
    SendWaitingBatch(this, QStringLiteral("正在删除…"), smssql::ContactsDeleteBatch(ids), [this] { searchAgain(); });
}

void TfrmSMSLinker::btnYESClick()
{
    QStringList phones;
    // When the viewer is not running, phones stays empty, and the dialog still accepts with an
    // empty s_SelLinker.
    if (GRDV(0)->Running()) {
        const TGridppReport *r = GR(0);
        const int phone = r->FieldIndex(QStringLiteral("FPhone"));
        for (int rec : TickedRecords(0))
            phones << DataSet::valueToText(r->RecordValue(rec, phone)).trimmed();
    }
    // The phones are joined in tick order; for example, ticked phones "111" and "222" give "111
    // 222".
    s_SelLinker = phones.join(QLatin1Char(' ')).trimmed();
    // f_selected is set before accept, so the caller can tell 选择 apart from closing, which clears
    // it.
    f_selected = true;
    accept();
}

} // namespace tavrin
