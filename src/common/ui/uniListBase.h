#pragma once
// The base of every list, picker, history, statement and report window that shows its rows in the
// display viewer through a display template (cq_show_template, cached as showtemplate/<id>.grf).
//
// The class is a QDialog so that pickers run it modally; a tab-page window is embedded with
// setWindowFlags(Qt::Widget) and placed in its page like any widget.
//
// A window is a thin subclass: in its constructor it sets its caption, chooses its features, adds
// one view per template id (up to seven; each view has its own report object GR and viewer GRDV,
// and the template is fetched at once unless a usable cached file is there), and gives its query.
//
//   class TfrmOperationRecord : public TfrmListBase {
//   public:
//       explicit TfrmOperationRecord(QWidget *parent = nullptr) : TfrmListBase(parent) {
//           setWindowTitle("系统操作日志");
//           setFeatures(SearchBox | DateRange | DateMenu);
//           setToolbarSwitch(ToolbarSwitch::NoTest, 0);
//           setSearchColumns({"FUserName", "FModule", "FOperation", "FDeviceName", "FDeviceIP", "FMemo"});
//           addView(111, "ZELMOR - 功能操作日志");
//       }
//   protected:
//       QString SearchQuery(const SearchParts &p) override {
//           return " select * from piOperation where 1=1 " + p.dates + p.text + " order by FDateTime desc";
//       }
//   };
//
// The search ("搜索(刷新)" / "查询", Enter in the box) tests the current view's template, builds
// SearchParts (text condition from the box: several words, each quoted through SqlQuote and OR-ed
// over the search columns, the words AND-ed; or exact match on the exact field when "模糊" is off;
// status condition; date range) and shows SearchQuery(parts) through ShowList. Windows with a
// class tree give ClassQuery(). Batch actions walk the ticked rows with ForEachTicked().
#include "server/uniType.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <functional>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavrin {

class TGridppReport;
class TGRDisplayViewer;

// The status check list "状态选择:": items "未审核" and "已审核"; shows "[所有]" when nothing is
// ticked, else the ticked items between "[" and "]" separated by ",".
class TStatusCheckList : public QToolButton {
    Q_OBJECT
public:
    explicit TStatusCheckList(QWidget *parent = nullptr);
    void setItems(const QStringList &items);      // none ticked
    QStringList items() const;
    void setItemChecked(int index, bool checked);
    bool isItemChecked(int index) const;
    QStringList checkedItems() const;              // in list order
    void showAll();                                // text "[所有]"
private:
    void refreshText();
    QMenu *m_menu;
};

class TfrmListBase : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxViews = 7;

    enum Feature : unsigned {
        SearchBox = 0x1,         // edcs and the search button
        FuzzyBox = 0x2,          // "模糊" (ticked at start): off means exact match on the exact field
        DateRange = 0x4,         // dtpfrom, dtpto (current month at opening)
        DateMenu = 0x8,          // "快捷日期" with today ... this year
        LastPeriods = 0x10,      // the date menu also has "上月" and "去年"
        StatusFilter = 0x20,     // edStatus
        TickColumn = 0x40,       // FCHECK ticks, "全部选择" / "取消选择"
        MerchantPicker = 0x80,   // double-click on "检索内容:" opens the merchant picker
        SortToggle = 0x100,      // double-click on the title flips f_PAIXU
        EnterInDateTo = 0x200,   // Enter in the second date picker runs the search
    };
    // What an empty search box does: nothing (master-data lists) or a search without a text
    // condition (document lists and reports).
    enum class EmptySearch { DoesNothing, SearchesAll };
    // The toolbar switch on the tool panel: none, without a test, behind the window's permission
    // with the refusal box, or behind it silently.
    enum class ToolbarSwitch { None, NoTest, Checked, CheckedSilent };
    // The names offered in the search box.
    enum class MerchantList { None, Both, Customers, Suppliers };
    enum class DateItem { Today, Yesterday, TwoDays, ThreeDays, Week, Month, Year, LastMonth, LastYear };

    // The pieces of a search, each ready to append to a statement.
    struct SearchParts {
        QString text;      // " and (c1 like '%w%' or c2 like '%w%') and (...)", " and F=..." or empty
        QString status;    // " IfNull(FBILLSTATUS,'INCLUDE') in(...)" or " 1=1 " (empty without the filter)
        QString dates;     // " and fdate between 'yyyy-MM-dd' and 'yyyy-MM-dd'" (empty without dates)
        QString from, to;  // the two dates as yyyy-MM-dd
        QString searchText;   // the box's trimmed text
    };

    explicit TfrmListBase(QWidget *parent = nullptr);
    ~TfrmListBase() override;

    // ---- Rules, without a window -------------------------------------------------------------
    // Word groups: the text split at blanks (no empty words); for each word
    // " and (" + c1 + " like " + SqlQuote("%" + w + "%") + " or " + c2 + " like " + ... + ")".
    // Without leadingAnd the first group starts with " (" (base statements ending in " and ").
    static QString WordConditions(const QString &text, const QStringList &columns, bool leadingAnd = true);
    // " IfNull(FBILLSTATUS,'INCLUDE') in('a','b','INCLUDE')", or " 1=1 " when nothing is ticked.
    static QString StatusCondition(const QStringList &ticked);
    static QString DateCondition(const QDate &from, const QDate &to, const QString &field = QStringLiteral("fdate"));
    static std::pair<QDate, QDate> DateRangeOf(DateItem item, const QDate &today);
    // The cached file exists and its size in whole kilobytes is not 0.
    static bool TemplatePresent(const QString &path);
    // The merchant picker that a double-click on "检索内容:" opens (installed by the master data):
    // called with the window and the box's trimmed text, it returns the chosen name (empty: none).
    using MerchantPickerFn = std::function<QString(QWidget *parent, const QString &searchText)>;
    static void setMerchantPicker(MerchantPickerFn picker);

    // ---- Views --------------------------------------------------------------------------------
    int viewCount() const { return int(m_views.size()); }
    TGridppReport *GR(int view = 0) const;
    TGRDisplayViewer *GRDV(int view = 0) const;
    int TemplateId(int view = 0) const;
    // lv_showtemplatepath (lv_showtemplatepath_1 .. _7 in windows with several views).
    QString TemplatePath(int view = 0) const;
    int currentView() const { return m_currentView; }
    void setCurrentView(int view);

    // ---- Operations ---------------------------------------------------------------------------
    // The template test with its warning box.
    bool TemplateCheck(int view);
    // The show step: template test, stop and clear, run SQL, and only with rows: template, title,
    // data, company fields, "检索内容" / "开始日期" / "结束日期", SetReportParameters, viewer
    // settings, start. True when rows are on show.
    bool ShowList(const QString &SQL, int view = -1);
    // Forced download of every template of the window, then the outcome of the last one.
    void N2Click();
    // Search button / Enter.
    void sbsearchClick();
    // Date menu item: sets both pickers, then searches.
    void DateMenuClick(DateItem item);
    // Toolbar switch (double-click on the tool panel).
    void PTOOLSDblClick();
    // Tick handling on the current view.
    void GRDVContentCellClick(const QString &columnName);
    void N7Click();   // 全部选择
    void N8Click();   // 取消选择
    // Records whose FCHECK is -3, in record order.
    QList<int> TickedRecords(int view = -1) const;
    // Walks the ticked records in record order with the report positioned on each; nothing while
    // the viewer is not running; "请在列表中打勾选择！" when none is ticked. True when the walk ran.
    bool ForEachTicked(const std::function<void(TGridppReport *)> &action, int view = -1);

    // The remembered query of the rows on show (printing lists).
    QString ls_PrintSQL;
    // The sort flag that a double-click on the title flips (used by SearchQuery of the window).
    bool f_PAIXU = false;
    // The last class record made by the class tree.
    TBases lpBase;

    // ---- Standard controls (all exist; the features decide which are shown) ------------------
    QLabel *Label3 = nullptr;            // "检索内容:"
    QComboBox *edcs = nullptr;
    QCheckBox *cbmohu = nullptr;         // "模糊"
    QLabel *lblDate = nullptr;
    QDateEdit *dtpfrom = nullptr;
    QLabel *lblDateTo = nullptr;         // empty unless the window names it
    QDateEdit *dtpto = nullptr;
    QPushButton *spkuaijie = nullptr;    // "快捷日期"
    QMenu *pmdate = nullptr;
    QLabel *lblStatus = nullptr;         // "状态选择:"
    TStatusCheckList *edStatus = nullptr;
    QPushButton *sbsearch = nullptr;     // "搜索(刷新)"
    QPushButton *sbmore = nullptr;       // "更多"
    QMenu *pmmore = nullptr;
    QAction *N2 = nullptr;               // "更新列表内容显示样式"
    QFrame *PTOOLS = nullptr;            // tool panel with the title
    QLabel *ltitle = nullptr;
    QMenu *pmgrid = nullptr;
    QAction *N7 = nullptr;
    QAction *N8 = nullptr;
    QTreeWidget *tvclass = nullptr;
    QSplitter *body = nullptr;
    QStackedWidget *viewStack = nullptr;

protected:
    // ---- Configuration (in the subclass's constructor) ----------------------------------------
    void setFeatures(unsigned features);
    unsigned features() const { return m_features; }
    void setEmptySearch(EmptySearch e) { m_emptySearch = e; }
    void setSearchColumns(const QStringList &columns) { m_searchColumns = columns; }
    void setFirstGroupWithoutAnd(bool on) { m_leadingAnd = !on; }
    void setExactField(const QString &field) { m_exactField = field; }
    void setDateField(const QString &field) { m_dateField = field; }
    void setToolbarSwitch(ToolbarSwitch s, int permissionCode);
    void setMerchantList(MerchantList m) { m_merchantList = m; }
    void setTitleText(const QString &title);
    // Adds a view; fetches its template unless present. Returns its index, -1 past seven views.
    // An empty title sets none. resortable false for rows that carry a running balance.
    int addView(int templateId, const QString &reportTitle, bool resortable = true);
    // Off: the show step fills no report parameters (company fields, search values).
    void setFillParameters(bool on) { m_fillParameters = on; }
    // A class tree beside the rows, loaded when the window is first shown; selecting a node lists
    // ClassQuery(node).
    void enableClassTree(const QString &loadSQL, const QString &tableName, int kind);

    // ---- Hooks --------------------------------------------------------------------------------
    // The statement of a search (dialect 1); empty shows nothing.
    virtual QString SearchQuery(const SearchParts &parts);
    // The statement of a class node; empty shows nothing.
    virtual QString ClassQuery(const TBases &node);
    // Parameters a window sets beyond the common ones (the report holds the rows already).
    virtual void SetReportParameters(int view);
    // Opening state: the search box's names, the current month, the status items; then the class
    // tree when there is one. Runs once, when the window is first shown.
    virtual void FormShow();

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct View {
        int templateId = 0;
        QString title;
        QString path;
        bool resortable = true;
        TGridppReport *GR = nullptr;
        TGRDisplayViewer *GRDV = nullptr;
    };
    int resolveView(int view) const;
    void applyFeatures();
    void fillMerchantNames();
    void tvclassChange(QTreeWidgetItem *node);
    void setAllTicks(int value);
    void onBeforePost(TGridppReport *report);

    QList<View> m_views;
    int m_currentView = 0;
    unsigned m_features = SearchBox;
    EmptySearch m_emptySearch = EmptySearch::DoesNothing;
    QStringList m_searchColumns;
    bool m_leadingAnd = true;
    QString m_exactField = QStringLiteral("FCSName");
    QString m_dateField = QStringLiteral("fdate");
    ToolbarSwitch m_toolbarSwitch = ToolbarSwitch::None;
    int m_toolbarCode = 0;
    MerchantList m_merchantList = MerchantList::None;
    QString m_classSQL, m_classTable;
    int m_classKind = 0;
    bool m_shown = false;
    bool m_fillParameters = true;
    bool m_completion = true;
};

} // namespace tavrin
