#pragma once
// A master-data list with its class tree: the list base's tree and rows, plus class editing (new
// top class, sub-class, rename, delete with its refusals, "收起"/"展开") and the member actions every
// such list shares (new, edit on a double-click, delete of the ticked rows after the usage test,
// print of the ticked rows). What differs between the merchant, product and staff lists is a
// ClassRow (masterdata/ClassSql.h); a list subclass only opens its edit dialog:
//
//   class TfrmCustomer : public TfrmClassListBase {
//   public:
//       explicit TfrmCustomer(QWidget *parent = nullptr);   // row, caption, template, title
//   protected:
//       bool EditMember(bool isNew, qint64 id, const TBases &cls) override;   // the dialog's l_IFOK
//   };
//
// Class and member changes go as one batch with their operation-log line. Every count that decides
// (sub-classes, members, usage) is read from the data server; a failed read refuses the action with
// the read-failure text. Nothing is read or written on the window thread: the right and what decides
// are read in one step on the waiting road (DecideListWrite), and the batch goes under its write key
// as the list base sends a delete (SendListWrite: a lost answer is asked after, and a write whose
// outcome stays unknown is kept and sent again by the next class or delete press); the caches are
// read again after it, off the window thread.
#include "common/ui/uniListBase.h"
#include "masterdata/ClassSql.h"

#include <functional>
#include <optional>

class QAction;
class QPushButton;
class QTreeWidgetItem;
class QWidget;

namespace tavrin {

class TfrmClassListBase : public TfrmListBase {
    Q_OBJECT
public:
    // caption: the window's caption (also the log's module); title: the caption panel's text.
    TfrmClassListBase(const masterdatasql::ClassRow &row, const QString &caption, int templateId,
                      const QString &reportTitle, const QString &title, QWidget *parent = nullptr);

    const masterdatasql::ClassRow &row() const { return m_row; }

    // The class buttons beside the tree.
    QPushButton *sbaddclass = nullptr;
    QPushButton *sbaddmodel = nullptr;
    QPushButton *sbedit = nullptr;
    QPushButton *sbdelete = nullptr;
    QPushButton *sbtvce = nullptr;       // "收起" / "展开"
    // The member buttons on the caption panel, and the print entry of the "更多" menu.
    QPushButton *sbAdd = nullptr;        // "新增"
    QPushButton *sbDeleteMembers = nullptr;   // "删除"
    QPushButton *spImport = nullptr;     // "导入TODO"
    QAction *NPrint = nullptr;

    // ---- Handlers ----
    void sbaddclassClick();
    void sbaddmodelClick();
    void sbeditClick();
    void sbdeleteClick();
    void sbtvceClick();
    void sbAddClick();
    // Edits the member of the current row (a double-click on the rows).
    void EditCurrentRow();
    void sbDeleteMembersClick();
    void spImportClick();
    void PrintClick();

    // The selected class, when a node is selected.
    std::optional<TBases> SelectedClass() const;
    // Lists the selected class again (after a change of its members).
    void ListSelectedClass();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    QString ClassQuery(const TBases &node) override;
    // The tree opens expanded, as its button "收起" says.
    void FormShow() override;
    // Opens the member's edit dialog modally (isNew: id is 0) in class cls; true when it saved.
    virtual bool EditMember(bool isNew, qint64 id, const TBases &cls) = 0;
    // Opens the import into cls; false when the list has no import yet (the button does nothing).
    virtual bool ImportMembers(const TBases &cls) { return false; }

private:
    void whenAllowed(int code, bool needsClass, std::function<void(const TBases &cls)> then);
    void addClass(bool top);
    // The tree's node of a class (null: none).
    QTreeWidgetItem *classNode(int classId) const;
    // A cache read again after a change (off the window thread), then then().
    void readCacheAgain(std::optional<MasterCache> which, std::function<void()> then = {});
    // A write as the user reads it when its outcome is unknown: "删除商户资料“甲商行”".
    static QString writeName(const QString &operation, const QString &memo);
    void setTreeExpanded(bool expanded);

    masterdatasql::ClassRow m_row;
    QString m_caption;
};

} // namespace tavrin
