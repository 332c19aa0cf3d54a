/*
 * A list window for a two-level master table: a class tree on the left, with buttons to add a top
 * class or sub-class, rename, delete and expand or collapse, and a grid of the selected class's
 * members, with add, double-click edit, delete of ticked rows, import and print. All tables, SQL
 * builders, rights codes, captions and messages come from the ClassRow kept in m_row. The class
 * and member actions first check a right off the window thread, through RequirePermissionWaiting
 * or DecideListWrite, with any reads they need done in the same step. Back on the window thread
 * they ask, build one CRLF-joined batch ending in an operation-log row, and send it. On success
 * they update the tree or the list and re-read the affected cache through readCacheAgain. The
 * tree's current item is the selected class that every class action reads.
 */
#include "masterdata/uniClassListBase.h"
#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/SqlText.h"
#include "common/ui/ClassTree.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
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
#include "server/uniType.h"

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
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <memory>

namespace tavrin {

using namespace masterdatasql;

namespace {

// The toggle button's text doubles as the tree state: sbtvceClick expands when the button shows
// kExpand.
const QString kExpand = QStringLiteral("展开");
const QString kCollapse = QStringLiteral("收起");

// True only when the answer is Ok; Ok is also the default button.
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
    // The class tree is set up here, before the left panel below takes tvclass into its layout.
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
    // The splitter's first pane becomes the button-and-tree panel with stretch 0, so resizing the
    // window widens only the list; it starts at 240 against 900 pixels.
    body->insertWidget(0, left);
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    body->setSizes({240, 900});

    // Member buttons on the caption panel.
    sbAdd = formkit::pushButton(PTOOLS, "sbAdd", QStringLiteral("新增"));
    sbDeleteMembers = formkit::pushButton(PTOOLS, "sbDeleteMembers", QStringLiteral("删除"));
    spImport = formkit::pushButton(PTOOLS, "spImport", QStringLiteral("导入TODO"));
    spImport->setToolTip(QStringLiteral("批量导入"));
    // The member buttons are placed only when the caption panel's layout is a QHBoxLayout;
    // otherwise they are created but not laid out.
    if (auto *tools = qobject_cast<QHBoxLayout *>(PTOOLS->layout())) {
        tools->addWidget(sbAdd);
        tools->addWidget(sbDeleteMembers);
        tools->addWidget(spImport);
    }
    // The print entry goes into the "more" menu just before N2.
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
    // Double-clicking any content cell edits the grid's current record; the cell text is ignored.
    connect(GRDV(), &TGRDisplayViewer::ContentCellDblClick, this, [this](const QString &) { EditCurrentRow(); });
    // No button presses itself on Enter: Enter moves between the boxes or runs the search.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
}

// ---- Queries -------------------------------------------------------------------------------------

QString TfrmClassListBase::SearchQuery(const SearchParts &parts)
{
    // Only the typed text reaches the member search; the class selection plays no part in it.
    return MemberSearchSQL(m_row, parts.text);
}

// Members are listed by the class's FNumber, the number that addClass builds from the parent's
// number and the class id.
QString TfrmClassListBase::ClassQuery(const TBases &node) { return ClassListSQL(m_row, node.FNumber); }

void TfrmClassListBase::FormShow()
{
    TfrmListBase::FormShow();
    // The tree is fully expanded at each show, and the toggle then reads kCollapse.
    setTreeExpanded(true);
}

// Empty when there is no current item or when its data cannot be read as a class.
std::optional<TBases> TfrmClassListBase::SelectedClass() const
{
    bool ok = false;
    const TBases b = NodeBase(tvclass->currentItem(), &ok);
    if (!ok)
        return std::nullopt;
    return b;
}

// The search box is cleared so it does not suggest that the class list is a search result; an
// empty query lists nothing.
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

// The right read off the window thread (refusal or read failure shown), then the selected class
// when the action needs one; then runs with it.
void TfrmClassListBase::whenAllowed(int code, bool needsClass, std::function<void(const TBases &cls)> then)
{
    RequirePermissionWaiting(this, code, [this, needsClass, then = std::move(then)] {
        const auto selected = SelectedClass();
        if (needsClass && !selected) {
            ui::information(msg::caption(), m_row.msgSelectClass);
            return;
        }
        // When no class is needed and none is selected, the action gets a default TBases.
        then(selected.value_or(TBases{}));
    });
}

// A linear walk over every item in the tree; it returns the first item whose data reads as a class
// with this id, or nullptr.
QTreeWidgetItem *TfrmClassListBase::classNode(int classId) const
{
    for (QTreeWidgetItemIterator it(tvclass); *it; ++it) {
        bool ok = false;
        if (NodeBase(*it, &ok).FClassID == classId && ok)
            return *it;
    }
    return nullptr;
}

void TfrmClassListBase::readCacheAgain(std::optional<MasterCache> which, std::function<void()> then)
{
    // With no cache to re-read, `then` runs at once on the calling thread.
    if (!which) {
        if (then)
            then();
        return;
    }
    // Read off the window thread, installed on it: only the window thread changes the caches.
    const bool wanted = !gSysParas.DOWNLOADZILIAO().off();
    using Rows = std::optional<DataSet>;
    RunWaitingCall<Rows>(
        this, QStringLiteral("正在读取…"), [cache = *which, wanted] { return DATASRV_FetchCache(cache, wanted); },
        [cache = *which, then = std::move(then)](Rows &rows, bool) {
            // The fetched rows are installed even when empty (read failed); the done flag is
            // ignored and `then` always follows.
            DATASRV_InstallCache(cache, std::move(rows));
            if (then)
                then();
        });
}

QString TfrmClassListBase::writeName(const QString &operation, const QString &memo)
{
    // For example, operation 新增 and memo A give 新增“A”, the name shown for the write.
    return QStringLiteral("%1“%2”").arg(operation, memo);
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

// The right, then the class and its name; then the new ids read and the class written with its log
// row, each off the window thread (a class write of unknown outcome goes again first).
void TfrmClassListBase::addClass(bool top)
{
    // The button text serves both as the title of the right check and as the action name of the
    // write.
    const QString action = top ? m_row.addTopButton : m_row.addSubButton;
    DecideListWrite(m_row.addCode(), QString(), action, {}, [this, top, action] {
        const auto selected = SelectedClass();
        // A sub-class needs a selected parent; a top class ignores the selection.
        if (!top && !selected) {
            ui::information(msg::caption(), m_row.msgSelectClass);
            return;
        }
        TfrmAddClass dlg(this);
        dlg.l_IFNEW = true;
        dlg.l_ClassID = QStringLiteral("0");
        dlg.l_Caption = top ? m_row.topCaption : m_row.subCaption;
        dlg.l_Table = QLatin1Char(' ') + m_row.classTable + QLatin1Char(' ');
        ui::execModal(&dlg);
        if (!dlg.l_IFOK)
            return;
        const QString name = dlg.l_Name;
        const TBases parent = selected.value_or(TBases{});
        // A top class has parent 0; FIndex is the next number among siblings of the same parent,
        // as restricted by ClassIndexWhere.
        const qint64 parentId = top ? 0 : parent.FClassID;
        const QString indexWhere = ClassIndexWhere(parentId);
        // Both max-plus-one reads run ahead off the window thread; NextId then takes their
        // results, and if either fails nothing is written.
        WithReadsAhead(
            {MaxPlusOneSQL(m_row.classTable, QStringLiteral("FClassID"), QString()),
             MaxPlusOneSQL(m_row.classTable, QStringLiteral("FIndex"), indexWhere)},
            [this, top, action, name, parent, parentId, indexWhere] {
                qint64 idValue = 0, indexValue = 0;
                if (!NextId(m_row.classTable, QStringLiteral("FClassID"), QString(), idValue)
                    || !NextId(m_row.classTable, QStringLiteral("FIndex"), indexWhere, indexValue)) {
                    msg::showReadFailure();
                    return;
                }
                TBases b;
                b.FClassID = int(idValue);
                b.FParentID = int(parentId);
                b.FIndex = int(indexValue);
                b.FName = name;
                // A top class builds its number from an empty parent number; a sub-class extends
                // the parent's FNumber with the new id.
                b.FNumber = ClassNumber(top ? QString() : parent.FNumber, b.FClassID);
                b.TableName = m_row.classTable;
                const QString operation = top ? m_row.logAddTop : m_row.logAddSub;
                const QString batch = QStringList{ClassInsertSQL(m_row, idValue, parentId, b.FNumber, name, indexValue),
                                                  BuildOperationLogSQL(m_caption, operation, name)}
                                          .join(QStringLiteral("\r\n"));
                // The insert and its log row go as one batch, so the class and the log row are
                // sent together.
                SendListWrite(action, batch, m_row.addCode(), QString(), writeName(operation, name), [this, top, b] {
                    // On success the new class is remembered in lpBase and added under the parent
                    // node found by id. For a top class, and when no parent node is found, the
                    // call gets nullptr. A sub-class expands the tree so the new node shows; a top
                    // class collapses it.
                    lpBase = b;
                    QTreeWidgetItem *node = AddClassNode(tvclass, top ? nullptr : classNode(b.FParentID), b);
                    tvclass->setCurrentItem(node);
                    setTreeExpanded(!top);
                    readCacheAgain(m_row.classCache);
                });
            });
    });
}

void TfrmClassListBase::sbeditClick()
{
    const auto selected = SelectedClass();
    // The target is taken from the selection before the right check and stays the one sent with
    // the write; the selection is read again afterwards for the dialog.
    const QString target = selected ? QString::number(selected->FClassID) : QString();
    const QString action = m_row.renameButton;
    DecideListWrite(m_row.addCode(), target, action, {}, [this, action, target] {
        const auto selected = SelectedClass();
        if (!selected) {
            ui::information(msg::caption(), m_row.msgSelectClass);
            return;
        }
        TBases cls = *selected;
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
        const QString batch = QStringList{ClassRenameSQL(m_row, cls.FClassID, name),
                                          BuildOperationLogSQL(m_caption, m_row.logRename, name)}
                                  .join(QStringLiteral("\r\n"));
        // The new name is stored before sending, so the success step can update both the node text
        // and the class stored in the node.
        cls.FName = name;
        SendListWrite(action, batch, m_row.addCode(), target, writeName(m_row.logRename, name), [this, cls] {
            // If the node is no longer in the tree, only the cache is re-read.
            if (QTreeWidgetItem *node = classNode(cls.FClassID)) {
                node->setText(0, cls.FName);
                node->setData(0, Qt::UserRole, QVariant::fromValue(cls));
            }
            readCacheAgain(m_row.classCache);
        });
    });
}

// The right and the class's sub-classes and members in one step off the window thread, then the
// refusals, the question and the delete.
void TfrmClassListBase::sbdeleteClick()
{
    const auto selected = SelectedClass();
    // The off-window step gets only the id and a copy of m_row, never the tree itself.
    const std::optional<int> classId = selected ? std::optional<int>(selected->FClassID) : std::nullopt;
    struct Counts {
        std::optional<int> subClasses, members;
    };
    // The counts are shared between the off-window read and the window-thread step. They are reset
    // at each read, so a failed or skipped read leaves both empty.
    auto counts = std::make_shared<Counts>();
    DecideListWrite(
        m_row.deleteCode(), QStringLiteral("class:") + (classId ? QString::number(*classId) : QString()),
        QStringLiteral("删除"),
        [row = m_row, classId, counts] {
            *counts = Counts{};
            // Nothing is read for no selection or for class 1; the window-thread step refuses
            // those before it looks at the counts.
            if (!classId || *classId == 1)
                return;
            const QStringList sqls{SubClassCountSQL(row, *classId), ClassMemberCountSQL(row, *classId)};
            QList<DataSet> rows;
            // A failed open, or a different number of result sets, leaves both counts empty, which
            // shows as a read failure.
            if (!DATASRV_OpenDataSets(sqls, rows) || rows.size() != sqls.size())
                return;
            // The counts are record counts of the returned sets, so any row means sub-classes or
            // members exist.
            counts->subClasses = rows[0].recordCount();
            counts->members = rows[1].recordCount();
        },
        [this, selected, counts] {
            if (!selected) {
                ui::information(msg::caption(), m_row.msgSelectClass);
                return;
            }
            const TBases cls = *selected;
            if (cls.FClassID == 1) {
                ui::information(msg::caption(), QStringLiteral("本分类属于系统固定资料，不能删除该分类！"));
                return;
            }
            if (!counts->subClasses || !counts->members) {
                msg::showReadFailure();
                return;
            }
            if (*counts->subClasses > 0) {
                ui::information(msg::caption(), QStringLiteral("分类【%1】下存在子层分类，不能删除该分类！").arg(cls.FName));
                return;
            }
            if (*counts->members > 0) {
                ui::information(msg::caption(), m_row.msgClassHasMembers.arg(cls.FName));
                return;
            }
            if (!askOk(QStringLiteral("您确定要删除分类【%1】吗？").arg(cls.FName)))
                return;
            const QString batch = QStringList{ClassDeleteSQL(m_row, cls.FClassID),
                                              BuildOperationLogSQL(m_caption, m_row.logDeleteClass, cls.FName)}
                                      .join(QStringLiteral("\r\n"));
            SendDelete(batch, m_row.deleteCode(), QStringLiteral("class:") + QString::number(cls.FClassID),
                       writeName(m_row.logDeleteClass, cls.FName), [this, id = cls.FClassID] {
                           // Deleting the tree item also takes it out of the tree; when no node is
                           // found, deleting nullptr does nothing.
                           delete classNode(id);
                           setTreeExpanded(true);
                           readCacheAgain(m_row.classCache);
                       });
        });
}

// The button shows kExpand while collapsed, so a click expands; otherwise it collapses.
void TfrmClassListBase::sbtvceClick() { setTreeExpanded(sbtvce->text() == kExpand); }

// ---- Members -------------------------------------------------------------------------------------

void TfrmClassListBase::sbAddClick()
{
    // Adding needs the right and a selected class; the list is refreshed only when EditMember
    // reports a save.
    whenAllowed(m_row.addCode(), true, [this](const TBases &cls) {
        formkit::guarded("TfrmClassListBase::sbAddClick", [&] {
            if (EditMember(true, 0, cls))
                ListSelectedClass();
        }, msg::kReadFailed);
    });
}

void TfrmClassListBase::EditCurrentRow()
{
    whenAllowed(m_row.addCode(), true, [this](const TBases &cls) {
        formkit::guarded("TfrmClassListBase::EditCurrentRow", [&] {
            TGridppReport *r = GR();
            // There is no edit while the viewer is not running or has no current record; an empty,
            // unparsable or non-positive id also stops it.
            if (!GRDV()->Running() || r->RecNo() < 0)
                return;
            const auto id = ParseInteger(r->FieldByName(m_row.memberId).AsString().trimmed(), EmptyText::IsError);
            if (!id || *id <= 0)
                return;
            if (EditMember(false, *id, cls))
                ListSelectedClass();
        }, msg::kReadFailed);
    });
}

// The ticked rows as shown, then the right and every one's usage in one step off the window thread;
// then, in row order, the first in use (or whose usage could not be read) stops the delete.
void TfrmClassListBase::sbDeleteMembersClick()
{
    struct Member {
        qint64 id = 0;
        QString title;
    };
    QList<Member> members;
    // The ticked rows and their ids and titles are taken now, before the wait, so the delete acts
    // on the rows shown at the click. Rows that cannot be reached, or whose id does not parse, are
    // skipped.
    const bool running = GRDV()->Running();
    const QList<int> ticked = running ? TickedRecords() : QList<int>();
    TGridppReport *r = GR();
    for (int rec : ticked) {
        if (!r->SetRecNo(rec))
            continue;
        const auto id = ParseInteger(r->FieldByName(m_row.memberId).AsString().trimmed(), EmptyText::IsError);
        if (!id)
            continue;
        // The spec column is read only when the row defines one; otherwise MemberTitle gets an
        // empty spec.
        members << Member{*id, MemberTitle(m_row, r->FieldByName(m_row.memberName).AsString().trimmed(),
                                           m_row.memberSpec.isEmpty()
                                               ? QString()
                                               : r->FieldByName(m_row.memberSpec).AsString().trimmed())};
    }
    QStringList ids, usage;
    for (const Member &m : std::as_const(members)) {
        ids << QString::number(m.id);
        // There is one usage query per member, in member order, so the i-th count belongs to
        // members[i].
        if (m_row.usageSQL)
            usage << m_row.usageSQL(m.id);
    }
    const QString target = QStringLiteral("members:") + ids.join(QLatin1Char(','));
    // Empty means the usage read failed; an empty list means there was nothing to check.
    auto used = std::make_shared<std::optional<QList<int>>>();
    DecideListWrite(
        m_row.deleteCode(), target, QStringLiteral("删除"),
        [usage, used] {
            used->reset();
            if (usage.isEmpty()) {
                *used = QList<int>();
                return;
            }
            QList<DataSet> rows;
            // Any failure or a mismatch in the number of sets leaves `used` empty.
            if (!DATASRV_OpenDataSets(usage, rows) || rows.size() != usage.size())
                return;
            QList<int> counts;
            for (const DataSet &d : std::as_const(rows))
                counts << d.recordCount();
            *used = counts;
        },
        [this, running, ticked, members, used, target] {
            // A selected class is required even though the deleted members come from the ticks.
            if (!SelectedClass()) {
                ui::information(msg::caption(), m_row.msgSelectClass);
                return;
            }
            // When the viewer was not running at the click, nothing happens and no message is
            // shown.
            if (!running)
                return;
            if (ticked.isEmpty() || members.isEmpty()) {
                ui::information(msg::caption(), msg::kTickFirst);
                return;
            }
            if (m_row.usageSQL) {
                if (!*used) {
                    msg::showReadFailure();
                    return;
                }
                for (int i = 0; i < members.size(); ++i)
                    if ((*used)->value(i) > 0) {
                        ui::information(msg::caption(), m_row.msgInUse.arg(members[i].title));
                        return;
                    }
            }
            QStringList deletes;
            for (const Member &m : members)
                deletes << MemberDeleteSQL(m_row, m.id);
            // One member puts its title in the log memo and the question; several use the fixed
            // memo and message. The log row follows the deletes in the same batch.
            const bool one = members.size() == 1;
            const QString memo = one ? members.first().title : m_row.logDeleteManyMemo;
            deletes << BuildOperationLogSQL(m_caption, m_row.logDeleteMembers, memo);
            if (!askOk(one ? m_row.msgDeleteOne.arg(memo) : m_row.msgDeleteMany))
                return;
            SendDelete(deletes.join(QStringLiteral("\r\n")), m_row.deleteCode(), target,
                       writeName(m_row.logDeleteMembers, memo), [this] {
                           // The member cache is re-read before the message and the list refresh.
                           readCacheAgain(m_row.memberCache, [this] {
                               ui::information(msg::caption(), m_row.msgDeleted);
                               ListSelectedClass();
                           });
                       });
        });
}

void TfrmClassListBase::spImportClick()
{
    RequirePermissionWaiting(this, m_row.addCode(), [this] {
        formkit::guarded("TfrmClassListBase::spImportClick", [&] {
            const auto cls = SelectedClass();
            // With no selected class the import silently does nothing.
            if (!cls)
                return;
            // The log row is deferred and written only when the import reports success, with an
            // empty memo.
            if (ImportMembers(*cls))
                DeferOperationLog(m_caption, m_row.logImport, QString());
        }, msg::kReadFailed);
    });
}

void TfrmClassListBase::PrintClick()
{
    RequirePermissionWaiting(this, m_row.printCode(), [this] {
        formkit::guarded("TfrmClassListBase::PrintClick", [&] {
            if (!GRDV()->Running())
                return;
            QList<qint64> ids;
            const bool walked = ForEachTicked([&](TGridppReport *r) {
                if (const auto id = ParseInteger(r->FieldByName(m_row.memberId).AsString().trimmed(), EmptyText::IsError))
                    ids << *id;
            });
            // If the walk over the ticked rows fails, nothing is printed and no message is shown.
            if (!walked)
                return;
            if (ids.isEmpty()) {
                ui::information(msg::caption(), msg::kTickFirst);
                return;
            }
            // The print dialog gets the print kind, no inter id, the SQL for the ticked member ids
            // and a preview flag of 1.
            auto *w = new Tfrmbillprintselect(this);
            w->l_GongnengID = m_row.printKind;
            w->l_InterID.clear();
            w->l_DATASQL = MemberPrintSQL(m_row, ids);
            w->l_IfPreview = 1;
            ui::execModal(w);
        }, msg::kReadFailed);
    });
}

} // namespace tavrin
