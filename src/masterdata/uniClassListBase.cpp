#include "masterdata/uniClassListBase.h"
#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/SqlText.h"
#include "common/ui/ClassTree.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/uniAddClass.h"
#include "common/ui/uniBillPrintSelect.h"
#include "common/uniLookup.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniComDataSrv.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavrin {

using namespace masterdatasql;

namespace {

const QString kExpand = QStringLiteral("展开");
const QString kCollapse = QStringLiteral("收起");

bool askOk(const QString &text)
{
    return ui::seam().message({msg::caption(), text, ui::Icon::Question, ui::Ok | ui::Cancel, ui::Ok}) == ui::Ok;
}

} // namespace

TfrmClassListBase::TfrmClassListBase(const ClassRow &row, const QString &caption, int templateId,
                                     const QString &reportTitle, const QString &title, QWidget *parent)
    : TfrmListBase(parent), m_row(row), m_caption(caption)
{
    setWindowTitle(caption);
    setFeatures(SearchBox | TickColumn);
    setSearchColumns(row.searchColumns);
    setToolbarSwitch(ToolbarSwitch::Checked, row.printCode());
    setTitleText(title);
    sbsearch->setText(QStringLiteral("查询"));
    addView(templateId, reportTitle);
    enableClassTree(row.treeSQL, row.classTable, row.treeKind);

    // Class buttons above the tree.
    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("pleft"));
    sbaddclass = formkit::pushButton(left, "sbaddclass", row.addTopButton);
    sbaddmodel = formkit::pushButton(left, "sbaddmodel", row.addSubButton);
    sbedit = formkit::pushButton(left, "sbedit", row.renameButton);
    sbdelete = formkit::pushButton(left, "sbdelete", row.deleteClassButton);
    sbtvce = formkit::pushButton(left, "sbtvce", kCollapse);
    auto *grid = new QGridLayout;
    grid->addWidget(sbaddclass, 0, 0);
    grid->addWidget(sbaddmodel, 0, 1);
    grid->addWidget(sbedit, 1, 0);
    grid->addWidget(sbdelete, 1, 1);
    grid->addWidget(sbtvce, 2, 0, 1, 2);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(grid);
    leftLayout->addWidget(tvclass, 1);
    body->insertWidget(0, left);
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    body->setSizes({240, 900});

    // Member buttons on the caption panel.
    sbAdd = formkit::pushButton(PTOOLS, "sbAdd", QStringLiteral("新增"));
    sbDeleteMembers = formkit::pushButton(PTOOLS, "sbDeleteMembers", QStringLiteral("删除"));
    spImport = formkit::pushButton(PTOOLS, "spImport", QStringLiteral("导入TODO"));
    spImport->setToolTip(QStringLiteral("批量导入"));
    if (auto *tools = qobject_cast<QHBoxLayout *>(PTOOLS->layout())) {
        tools->addWidget(sbAdd);
        tools->addWidget(sbDeleteMembers);
        tools->addWidget(spImport);
    }
    NPrint = new QAction(row.printMenu, pmmore);
    NPrint->setObjectName(QStringLiteral("N3"));
    pmmore->insertAction(N2, NPrint);

    connect(sbaddclass, &QPushButton::clicked, this, [this] { sbaddclassClick(); });
    connect(sbaddmodel, &QPushButton::clicked, this, [this] { sbaddmodelClick(); });
    connect(sbedit, &QPushButton::clicked, this, [this] { sbeditClick(); });
    connect(sbdelete, &QPushButton::clicked, this, [this] { sbdeleteClick(); });
    connect(sbtvce, &QPushButton::clicked, this, [this] { sbtvceClick(); });
    connect(sbAdd, &QPushButton::clicked, this, [this] { sbAddClick(); });
    connect(sbDeleteMembers, &QPushButton::clicked, this, [this] { sbDeleteMembersClick(); });
    connect(spImport, &QPushButton::clicked, this, [this] { spImportClick(); });
    connect(NPrint, &QAction::triggered, this, [this] { PrintClick(); });
    connect(GRDV(), &TGRDisplayViewer::ContentCellDblClick, this, [this](const QString &) { EditCurrentRow(); });
    // No button presses itself on Enter: Enter moves between the boxes or runs the search.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
}

// ---- Queries -------------------------------------------------------------------------------------

QString TfrmClassListBase::SearchQuery(const SearchParts &parts)
{
    return MemberSearchSQL(m_row, parts.text);
}

QString TfrmClassListBase::ClassQuery(const TBases &node) { return ClassListSQL(m_row, node.FNumber); }

void TfrmClassListBase::FormShow()
{
    TfrmListBase::FormShow();
    setTreeExpanded(true);
}

std::optional<TBases> TfrmClassListBase::SelectedClass() const
{
    bool ok = false;
    const TBases b = NodeBase(tvclass->currentItem(), &ok);
    if (!ok)
        return std::nullopt;
    return b;
}

void TfrmClassListBase::ListSelectedClass()
{
    const auto cls = SelectedClass();
    if (!cls)
        return;
    const QString sql = ClassQuery(*cls);
    if (sql.isEmpty())
        return;
    edcs->setEditText(QString());
    ShowListWaiting(sql);
}

// The right first (refusal or read failure), then the selected class when the action needs one.
bool TfrmClassListBase::classAllowed(int code, bool needsClass, TBases *cls)
{
    if (!RequirePermission(code))
        return false;
    const auto selected = SelectedClass();
    if (needsClass && !selected) {
        ui::information(msg::caption(), m_row.msgSelectClass);
        return false;
    }
    if (cls && selected)
        *cls = *selected;
    return true;
}

bool TfrmClassListBase::sendBatch(const QStringList &statements)
{
    return msg::sendBatch(statements);
}

void TfrmClassListBase::setTreeExpanded(bool expanded)
{
    if (expanded)
        tvclass->expandAll();
    else
        tvclass->collapseAll();
    sbtvce->setText(expanded ? kCollapse : kExpand);
}

// ---- Classes -------------------------------------------------------------------------------------

void TfrmClassListBase::sbaddclassClick() { addClass(true); }
void TfrmClassListBase::sbaddmodelClick() { addClass(false); }

void TfrmClassListBase::addClass(bool top)
{
    if (!guarded("TfrmClassListBase::addClass", [&] {
        TBases parent;
        if (!classAllowed(m_row.addCode(), !top, &parent))
            return;
        TfrmAddClass dlg(this);
        dlg.l_IFNEW = true;
        dlg.l_ClassID = QStringLiteral("0");
        dlg.l_Caption = top ? m_row.topCaption : m_row.subCaption;
        dlg.l_Table = QLatin1Char(' ') + m_row.classTable + QLatin1Char(' ');
        ui::execModal(&dlg);
        if (!dlg.l_IFOK)
            return;
        const QString name = dlg.l_Name;
        const qint64 parentId = top ? 0 : parent.FClassID;
        qint64 idValue = 0, indexValue = 0;
        if (!NextId(m_row.classTable, QStringLiteral("FClassID"), QString(), idValue)
            || !NextId(m_row.classTable, QStringLiteral("FIndex"), ClassIndexWhere(parentId), indexValue)) {
            msg::showReadFailure();
            return;
        }
        TBases b;
        b.FClassID = int(idValue);
        b.FParentID = int(parentId);
        b.FIndex = int(indexValue);
        b.FName = name;
        b.FNumber = ClassNumber(top ? QString() : parent.FNumber, b.FClassID);
        b.TableName = m_row.classTable;
        if (!sendBatch({ClassInsertSQL(m_row, idValue, parentId, b.FNumber, name, indexValue),
                        BuildOperationLogSQL(m_caption, top ? m_row.logAddTop : m_row.logAddSub, name)}))
            return;
        lpBase = b;
        QTreeWidgetItem *node = AddClassNode(tvclass, top ? nullptr : tvclass->currentItem(), b);
        tvclass->setCurrentItem(node);
        setTreeExpanded(!top);
        if (m_row.reloadClassCache)
            m_row.reloadClassCache();
    }))
        msg::showWriteFailure();
}

void TfrmClassListBase::sbeditClick()
{
    if (!guarded("TfrmClassListBase::sbeditClick", [&] {
        TBases cls;
        if (!classAllowed(m_row.addCode(), true, &cls))
            return;
        TfrmAddClass dlg(this);
        dlg.l_IFNEW = false;
        dlg.l_Name = cls.FName;
        dlg.l_ClassID = QString::number(cls.FClassID);
        dlg.l_Caption = m_row.subCaption;
        dlg.l_Table = QLatin1Char(' ') + m_row.classTable + QLatin1Char(' ');
        ui::execModal(&dlg);
        if (!dlg.l_IFOK)
            return;
        const QString name = dlg.l_Name;
        if (!sendBatch({ClassRenameSQL(m_row, cls.FClassID, name), BuildOperationLogSQL(m_caption, m_row.logRename, name)}))
            return;
        cls.FName = name;
        if (QTreeWidgetItem *node = tvclass->currentItem()) {
            node->setText(0, name);
            node->setData(0, Qt::UserRole, QVariant::fromValue(cls));
        }
        if (m_row.reloadClassCache)
            m_row.reloadClassCache();
    }))
        msg::showWriteFailure();
}

void TfrmClassListBase::sbdeleteClick()
{
    if (!guarded("TfrmClassListBase::sbdeleteClick", [&] {
        TBases cls;
        if (!classAllowed(m_row.deleteCode(), true, &cls))
            return;
        if (cls.FClassID == 1) {
            ui::information(msg::caption(), QStringLiteral("本分类属于系统固定资料，不能删除该分类！"));
            return;
        }
        const auto subClasses = CountForDecision(SubClassCountSQL(m_row, cls.FClassID));
        if (!subClasses) {
            msg::showReadFailure();
            return;
        }
        if (*subClasses > 0) {
            ui::information(msg::caption(), QStringLiteral("分类【%1】下存在子层分类，不能删除该分类！").arg(cls.FName));
            return;
        }
        const auto members = CountForDecision(ClassMemberCountSQL(m_row, cls.FClassID));
        if (!members) {
            msg::showReadFailure();
            return;
        }
        if (*members > 0) {
            ui::information(msg::caption(), m_row.msgClassHasMembers.arg(cls.FName));
            return;
        }
        if (!askOk(QStringLiteral("您确定要删除分类【%1】吗？").arg(cls.FName)))
            return;
        if (!sendBatch({ClassDeleteSQL(m_row, cls.FClassID), BuildOperationLogSQL(m_caption, m_row.logDeleteClass, cls.FName)}))
            return;
        delete tvclass->currentItem();
        setTreeExpanded(true);
        if (m_row.reloadClassCache)
            m_row.reloadClassCache();
    }))
        msg::showWriteFailure();
}

void TfrmClassListBase::sbtvceClick() { setTreeExpanded(sbtvce->text() == kExpand); }

// ---- Members -------------------------------------------------------------------------------------

void TfrmClassListBase::sbAddClick()
{
    if (!guarded("TfrmClassListBase::sbAddClick", [&] {
        TBases cls;
        if (!classAllowed(m_row.addCode(), true, &cls))
            return;
        if (EditMember(true, 0, cls))
            ListSelectedClass();
    }))
        msg::showReadFailure();
}

void TfrmClassListBase::EditCurrentRow()
{
    if (!guarded("TfrmClassListBase::EditCurrentRow", [&] {
        TBases cls;
        if (!classAllowed(m_row.addCode(), true, &cls))
            return;
        TGridppReport *r = GR();
        if (!GRDV()->Running() || r->RecNo() < 0)
            return;
        const auto id = ParseInteger(r->FieldByName(m_row.memberId).AsString().trimmed(), EmptyText::IsError);
        if (!id || *id <= 0)
            return;
        if (EditMember(false, *id, cls))
            ListSelectedClass();
    }))
        msg::showReadFailure();
}

void TfrmClassListBase::sbDeleteMembersClick()
{
    if (!guarded("TfrmClassListBase::sbDeleteMembersClick", [&] {
        TBases cls;
        if (!classAllowed(m_row.deleteCode(), true, &cls))
            return;
        if (!GRDV()->Running())
            return;
        QStringList deletes;
        QString lastTitle;
        bool stop = false;
        const bool walked = ForEachTicked([&](TGridppReport *r) {
            if (stop)
                return;
            const auto id = ParseInteger(r->FieldByName(m_row.memberId).AsString().trimmed(), EmptyText::IsError);
            if (!id)
                return;
            const QString title =
                MemberTitle(m_row, r->FieldByName(m_row.memberName).AsString().trimmed(),
                            m_row.memberSpec.isEmpty() ? QString() : r->FieldByName(m_row.memberSpec).AsString().trimmed());
            if (m_row.usageSQL) {
                const auto used = CountForDecision(m_row.usageSQL(*id));
                if (!used) {
                    msg::showReadFailure();
                    stop = true;
                    return;
                }
                if (*used > 0) {
                    ui::information(msg::caption(), m_row.msgInUse.arg(title));
                    stop = true;
                    return;
                }
            }
            deletes << MemberDeleteSQL(m_row, *id);
            lastTitle = title;
        });
        if (!walked || stop)
            return;
        if (deletes.isEmpty()) {
            ui::information(msg::caption(), msg::kTickFirst);
            return;
        }
        const bool one = deletes.size() == 1;
        deletes << BuildOperationLogSQL(m_caption, m_row.logDeleteMembers, one ? lastTitle : m_row.logDeleteManyMemo);
        if (!askOk(one ? m_row.msgDeleteOne.arg(lastTitle) : m_row.msgDeleteMany))
            return;
        if (!sendBatch(deletes))
            return;
        if (m_row.reloadMemberCache)
            m_row.reloadMemberCache();
        ui::information(msg::caption(), m_row.msgDeleted);
        ListSelectedClass();
    }))
        msg::showWriteFailure();
}

void TfrmClassListBase::spImportClick()
{
    if (!guarded("TfrmClassListBase::spImportClick", [&] {
        if (!RequirePermission(m_row.addCode()))
            return;
        const auto cls = SelectedClass();
        if (!cls)
            return;
        if (ImportMembers(*cls))
            AddOperationLog(m_caption, m_row.logImport, QString());
    }))
        msg::showReadFailure();
}

void TfrmClassListBase::PrintClick()
{
    if (!guarded("TfrmClassListBase::PrintClick", [&] {
        if (!RequirePermission(m_row.printCode()))
            return;
        if (!GRDV()->Running())
            return;
        QList<qint64> ids;
        const bool walked = ForEachTicked([&](TGridppReport *r) {
            if (const auto id = ParseInteger(r->FieldByName(m_row.memberId).AsString().trimmed(), EmptyText::IsError))
                ids << *id;
        });
        if (!walked)
            return;
        if (ids.isEmpty()) {
            ui::information(msg::caption(), msg::kTickFirst);
            return;
        }
        auto *w = new Tfrmbillprintselect(this);
        w->l_GongnengID = m_row.printKind;
        w->l_InterID.clear();
        w->l_DATASQL = MemberPrintSQL(m_row, ids);
        w->l_IfPreview = 1;
        ui::execModal(w);
    }))
        msg::showReadFailure();
}

} // namespace tavrin
