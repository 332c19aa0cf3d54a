#pragma once
// A list window described as data: a list, picker, history, statement or report window over display
// templates is one ListSpec row, handed to TfrmListBase (common/ui/uniListBase.h). A subclass adds
// only what the row cannot say (its own buttons and their actions).
//
//   ListSpec OperationLogList()
//   {
//       ListSpec s;
//       s.objectName = "frmOperationRecord";
//       s.caption = "系统操作日志";
//       s.title = "   操作日志列表";
//       s.views = {{111, "ZELMOR - 功能操作日志"}};
//       s.features = ListSpec::SearchBox | ListSpec::DateRange | ListSpec::DateMenu | ListSpec::RowLimit;
//       s.openingRange = DateItem::Week;
//       s.emptySearch = ListSpec::EmptySearch::SearchesAll;
//       s.toolbar = ListSpec::ToolbarSwitch::NoTest;
//       s.searchColumns = {"FUserName", "FModule", "FOperation", "FDeviceName", "FDeviceIP", "FMemo"};
//       s.query = [](const SearchParts &p) {   // the statement from the area's SQL builder
//           return OperationLogSearchSQL(p.fromDate, p.toDate, p.text, p.limit);
//       };
//       return s;
//   }
//
// The query comes from a builder file of the window's area (never SQL text in the window), so the
// row and its statements are tested without a window.
#include "common/ListQuery.h"
#include "server/uniType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavrin {

struct ListView {
    int templateId = 0;         // cq_show_template id, cached as showtemplate/<id>.grf
    QString reportTitle;        // "ZELMOR - ..." (empty: the report keeps its own)
    bool resortable = true;     // false for rows that carry a running balance
};

struct ListSpec {
    enum Feature : unsigned {
        SearchBox = 0x1,         // edcs and the search button
        FuzzyBox = 0x2,          // "模糊" (ticked at start): off means exact match on the exact field
        DateRange = 0x4,         // dtpfrom, dtpto
        DateMenu = 0x8,          // "快捷日期" with today ... this year
        LastPeriods = 0x10,      // the date menu also has "上月" and "去年"
        StatusFilter = 0x20,     // edStatus
        TickColumn = 0x40,       // FCHECK ticks, "全部选择" / "取消选择"
        MerchantPicker = 0x80,   // double-click on "检索内容:" opens the merchant picker
        SortToggle = 0x100,      // double-click on the title flips f_PAIXU
        EnterInDateTo = 0x200,   // Enter in the second date picker runs the search
        RowLimit = 0x400,        // the row-limit box (100 ... 全部), "100" at opening
    };
    // What an empty search box does: nothing (master-data lists) or a search without a text
    // condition (document lists and reports).
    enum class EmptySearch { DoesNothing, SearchesAll };
    // The toolbar switch on the tool panel: none, without a test, behind the permission with the
    // refusal box, or behind it silently.
    enum class ToolbarSwitch { None, NoTest, Checked, CheckedSilent };

    QString objectName;                 // "frmOperationRecord"
    QString caption;                    // window title
    QString title;                      // title label ltitle
    QList<ListView> views;              // one per template, at most seven; the first shows at opening
    unsigned features = SearchBox;
    EmptySearch emptySearch = EmptySearch::DoesNothing;

    // The search.
    QStringList searchColumns;          // word-search columns, first column first
    bool firstGroupWithoutAnd = false;  // the base statement ends in " and "
    QString exactField = QStringLiteral("FCSName");
    QString dateField = QStringLiteral("fdate");
    // Document lists: a user without this right sees only the rows he made (SearchParts::user on
    // ownRowsField); 0 lists every user's rows.
    int ownRowsUnlessPermission = 0;
    QString ownRowsField = QStringLiteral("FZHIDAN");
    DateItem openingRange = DateItem::Month;   // the dates set when the window is first shown
    MerchantList merchants = MerchantList::None;
    // A statement whose first column fills the search box's list instead of the merchants (the
    // operation log offers user names); empty: the merchant list.
    QString searchNamesSQL;
    // The statement of a search (dialect 1); an empty statement shows nothing.
    std::function<QString(const SearchParts &)> query;
    // Search once when the window is first shown (histories and pickers that open with their rows).
    bool searchOnOpen = false;
    // The search box's type-ahead completion and drop-down when the window opens; a double-click
    // on the box switches them.
    bool completionAtStart = true;

    // The toolbar switch and its right.
    ToolbarSwitch toolbar = ToolbarSwitch::None;
    int toolbarPermission = 0;
    // Off: the show step fills no report parameters (company fields, search values).
    bool fillParameters = true;

    // A class tree beside the rows: its load statement, class table and kind (ClassTree.h), and
    // the statement of a selected node. No tree without a load statement.
    QString classTreeSQL;
    QString classTable;
    int classKind = 0;
    std::function<QString(const TBases &)> classQuery;

    // Texts and looks where a window departs from the standard controls (empty: the standard).
    QString searchLabel;                // "检索内容:"
    QString searchHint;                 // tool tip of the search box
    QString fuzzyHint;                  // tool tip of "模糊" (what the exact match compares)
    QString searchButtonText;           // "搜索(刷新)"
    QString dateLabel;                  // "日期:"
    QString dateToLabel;                // between the two dates; none when empty
    QString rowLimitLabel;              // "查询返回记录:"
    bool moreButton = true;             // "更多" with "更新列表内容显示样式"
    int minimumWidth = 0;               // the window is not narrower (resizing widens it back)
};

} // namespace tavrin
