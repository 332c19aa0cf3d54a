#pragma once
// The base of every list, picker, history, statement and report window that shows its rows in the
// display viewer through a display template (cq_show_template, cached as showtemplate/<id>.grf).
//
// The class is a QDialog so that pickers run it modally; a tab-page window is embedded with
// setWindowFlags(Qt::Widget) and placed in its page like any widget.
//
// A window is a ListSpec row (common/ui/ListSpec.h: caption, title, views, features, search columns,
// exact and date fields, names of the search box, toolbar switch, the query from its area's SQL
// builder) handed to the constructor; a subclass adds only what the row cannot say:
//
//   class TfrmOperationRecord : public TfrmListBase {
//   public:
//       explicit TfrmOperationRecord(QWidget *parent = nullptr) : TfrmListBase(OperationLogListSpec(), parent) {
//           ... its own buttons (delete, retention) in toolRow() ...
//       }
//   };
//
// Each view has its own report object GR and viewer GRDV; its template is fetched at once unless a
// usable cached file is there. The search ("搜索(刷新)" / "查询", Enter in the box) tests the
// current view's template, builds SearchParts from the controls (ListQuery.h: BuildSearchParts) and
// runs it (RunSearch): the row's query (or SearchQuery of a subclass) shown through ShowList, unless
// a window runs its whole search itself. Windows with a class tree
// give the row's classQuery (or ClassQuery). Batch actions walk the ticked rows with ForEachTicked().
#include "common/ListQuery.h"
#include "common/ui/ListSpec.h"
#include "server/uniType.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <functional>
#include <optional>
#include <memory>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavrin {

class DataSet;
class TGridppReport;
class TGRDisplayViewer;
class KeyedWriteRoad;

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

    // The row's settings under the names the windows use.
    using Feature = ListSpec::Feature;
    using enum ListSpec::Feature;
    using EmptySearch = ListSpec::EmptySearch;
    using ToolbarSwitch = ListSpec::ToolbarSwitch;
    using MerchantList = tavrin::MerchantList;
    using DateItem = tavrin::DateItem;
    using SearchParts = tavrin::SearchParts;

    // A window of the row: caption, title, views (templates fetched), features, search and toolbar.
    explicit TfrmListBase(const ListSpec &spec, QWidget *parent = nullptr);
    // A window without views yet; the subclass configures it with the setters below.
    explicit TfrmListBase(QWidget *parent = nullptr);
    ~TfrmListBase() override;

    const ListSpec &spec() const { return m_spec; }

    // The cached file exists and its size in whole kilobytes is not 0.
    static bool TemplatePresent(const QString &path);
    // The merchant picker that a double-click on "检索内容:" opens (installed by the master data):
    // called with the window and the box's trimmed text, it returns the chosen name (empty: none).
    using MerchantPickerFn = std::function<QString(QWidget *parent, const QString &searchText)>;
    static void setMerchantPicker(MerchantPickerFn picker);
    static MerchantPickerFn merchantPicker();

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
    // The display template the program ships for a list (a built-in resource); empty when none.
    static QString shippedShowTemplatePath(int templateId);
    // The same off the window thread (the waiting road, common/ui/WaitingCall.h): the rows show
    // when they came; the window waits meanwhile, a second search starts nothing. A server that did
    // not answer is named in a box. The base's search and class tree show their rows so.
    void ShowListWaiting(const QString &SQL, int view = -1);
    // Several views' rows in one call on the waiting road (each view's template tested and its rows
    // cleared first; a view refused for its template reads nothing): then(shown) runs on the window
    // thread once they came, with whether each view shows rows; nothing runs while the window
    // waits already or when no view is read.
    using ViewRead = std::pair<QString, int>;   // the statement and its view
    void ShowListsWaiting(const QList<ViewRead> &reads, std::function<void(const QList<bool> &shown)> then = {});
    // Forced download of every template of the window ("更新列表内容显示样式"), its rows read in one
    // call on the waiting road; success only when every one came. A call that failed says why and
    // leaves the templates as they were.
    void N2Click();
    // The window's opening reads (its templates, search names, class tree) failed: the note in the
    // window that says why and that the next search reads them again (null while they are read).
    QLabel *openingNote() const;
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
    // The field's text of every record on show, in record order; empty while the viewer is not
    // running (batch actions over the whole result, such as deleting the rows on show).
    QStringList ShownTexts(const QString &field, int view = -1) const;
    // Asks `question`, then deletes the records on show (their FItemID of view 0) with the statement
    // deleteSql gives and searches again (SendDelete); a failed write shows the write-failure text.
    void DeleteShownRows(const QString &question, const std::function<QString(const QStringList &ids)> &deleteSql);
    // The type-ahead completion and drop-down of the search box and of the boxes added with
    // addCompletionBox, switched together (a double-click on any of them flips it).
    bool completionOn() const { return m_completion; }
    void setCompletion(bool on);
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
    QLabel *lblRowLimit = nullptr;       // "查询返回记录:"
    QComboBox *edfanhuirow = nullptr;    // row limit
    QTreeWidget *tvclass = nullptr;
    QSplitter *body = nullptr;
    QStackedWidget *viewStack = nullptr;

protected:
    // ---- Configuration (in the subclass's constructor) ----------------------------------------
    void setFeatures(unsigned features);
    unsigned features() const { return m_spec.features; }
    void setEmptySearch(EmptySearch e) { m_spec.emptySearch = e; }
    void setSearchColumns(const QStringList &columns) { m_spec.searchColumns = columns; }
    void setFirstGroupWithoutAnd(bool on) { m_spec.firstGroupWithoutAnd = on; }
    void setExactField(const QString &field) { m_spec.exactField = field; }
    void setDateField(const QString &field) { m_spec.dateField = field; }
    void setToolbarSwitch(ToolbarSwitch s, int permissionCode);
    void setMerchantList(MerchantList m) { m_spec.merchants = m; }
    void setTitleText(const QString &title);
    // A further search box whose completion switches together with the search box's.
    void addCompletionBox(QComboBox *box);
    // A row under the search bar where a window puts its own buttons (after the row limit).
    QHBoxLayout *toolRow() const { return m_toolRow; }
    // Adds a view; fetches its template unless present. Returns its index, -1 past seven views.
    // An empty title sets none. resortable false for rows that carry a running balance.
    int addView(int templateId, const QString &reportTitle, bool resortable = true);
    // Off: the show step fills no report parameters (company fields, search values).
    void setFillParameters(bool on) { m_spec.fillParameters = on; }
    // A class tree beside the rows, loaded when the window is first shown; selecting a node lists
    // ClassQuery(node).
    void enableClassTree(const QString &loadSQL, const QString &tableName, int kind);

    // A delete of the list sent on the waiting road under its write key: then() runs when the server
    // ran it; a refusal shows its hint. A delete whose answer was lost is asked after by its key; when
    // that fails too its outcome is unknown: the user is told so, the delete is kept (in the data
    // folder too), the next press of 删除 sends it again (SendKeptDeleteAgain, stored once), and
    // closing the window asks after it. right: the delete's right; a batch that meets an ended
    // session goes again after the login in place only while the renewed session holds it (else the
    // rights text). target names what is deleted (a document's key), what names it for the user.
    void SendDelete(const QString &batch, int right, const QString &target, const QString &what,
                    std::function<void()> then)
    {
        SendListWrite(QStringLiteral("删除"), batch, right, target, what, std::move(then));
    }
    // The kept delete sent again; true when there was one (the press does nothing else). A press
    // meant for another target is told, once the kept delete's answer is known, to press again.
    bool SendKeptDeleteAgain(const QString &target) { return SendKeptWriteAgain(target, QStringLiteral("删除")); }
    // Any write of the list that goes as SendDelete sends a delete (a class added or renamed):
    // action names it for the user ("删除", or the button's text); the window waits with
    // "正在<action>…". One list keeps at most one write of unknown outcome, whatever its action.
    void SendListWrite(const QString &action, const QString &batch, int right, const QString &target,
                       const QString &what, std::function<void()> then);
    // The kept write sent again by a press of action on target (as SendKeptDeleteAgain); a press of
    // another action or target, or of a new row (an empty target: never the kept write), goes on
    // (press) once the kept write's answer is known (told it was not done while that stays unknown),
    // or without press is told then to press again.
    bool SendKeptWriteAgain(const QString &target, const QString &action, std::function<void()> press = {});
    // A write of the list decided on the waiting road: nothing starts while the window waits; a kept
    // write goes again first (SendKeptWriteAgain); else right (0: none) and then read() run off the
    // window thread, under the session they are decided under (after a login in place, again from
    // the top under the renewed one). read() fills what the caller decides from (captured state that
    // it sets anew each time, its failure left as a failed read). Then, on the window thread, a
    // refused right shows its refusal, else decide() runs (it asks, then calls SendListWrite).
    void DecideListWrite(int right, const QString &target, const QString &action, std::function<void()> read,
                         std::function<void()> decide);
    void closeEvent(QCloseEvent *event) override;
    // The work-table run: template test, stop and clear, then the batch and the read of its rows in
    // one call off the window thread (the waiting road: the window paints and says it waits), the
    // rows shown through the view's template; a refused batch shows the server's hint or the
    // write-failure text. An empty batch sends nothing. (Reports and statements rebuild their work
    // tables so.)
    void RunWorkTable(int view, const QString &batch, const QString &readSQL);
    // Reads texts in one call on the waiting road; then() runs on the window thread with their rows
    // read ahead, so that its reads of those texts take them (a failed call shows the read-failure
    // text, which names a silent server, and then does not run).
    void WithReadsAhead(const QStringList &texts, std::function<void()> then);
    // The show step's end for rows read elsewhere (null: the read failed), as ShowList shows them.
    bool ShowRows(const QString &SQL, int view, DataSet *rows) { return presentRows(SQL, view, rows); }

    // ---- Hooks --------------------------------------------------------------------------------
    // Puts a new view's viewer into the window: the view stack unless a window with several
    // viewers on show at once (reports with a summary and a detail) places it itself.
    virtual void placeView(int view, QWidget *viewer);
    // The statement of a search (dialect 1); empty shows nothing. The row's query unless overridden.
    virtual QString SearchQuery(const SearchParts &parts);
    // The search itself: SearchQuery's statement shown through ShowList. A window that runs its
    // whole search itself (a report that rebuilds its work tables and shows a summary and a
    // detail) overrides this instead of SearchQuery.
    virtual void RunSearch(const SearchParts &parts);
    // The statement of a class node; empty shows nothing. The row's classQuery unless overridden.
    virtual QString ClassQuery(const TBases &node);
    // Runs first in every search, before the template test (report windows clear their rows here).
    virtual void SearchStarting() {}
    // Parameters a window sets beyond the common ones (the report holds the rows already).
    virtual void SetReportParameters(int view);
    // Opening state: the search box's names, the row's opening dates, the status items, the first
    // row limit; then the class tree when there is one. Runs once, when the window is first shown,
    // after the opening's reads came (off the window thread, in one call); when they failed, its
    // data calls fail at once and the next search reads them again.
    virtual void FormShow();
    // Further reads of a subclass's FormShow (DATASRV_OpenDataSet texts), read with the base's in
    // the opening's one call.
    virtual QStringList OpeningReads() const { return {}; }
    // The right a window opened from a press needs (0: none): when a login in place renewed the
    // session while the window opened, it stays open only while the renewed session's user holds it.
    virtual int OpenRight() const { return 0; }

    void showEvent(QShowEvent *event) override;
    // Esc closes the window only when it is one: a tab page stays.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct View {
        int templateId = 0;
        QString title;
        QString path;
        bool resortable = true;
        TGridppReport *GR = nullptr;
        TGRDisplayViewer *GRDV = nullptr;
        bool brokenShown = false;   // the box about a broken template was shown
    };
    // The box that says a display template cannot be used and why (reason, then tail), naming the
    // template by its name read on the waiting road.
    void sayBrokenTemplate(int templateId, const QString &reason, const QString &tail = QString());
    // The show step's start: the view's template test, then its rows stopped and cleared.
    bool clearView(int view);
    // The show step's end: the rows read (null: the read failed) laid out with the view's template.
    bool presentRows(const QString &SQL, int view, DataSet *rows);
    int resolveView(int view) const;
    void applyFeatures();
    void tvclassChange(QTreeWidgetItem *node);
    void setAllTicks(int value);
    void onBeforePost(TGridppReport *report);
    void fillSearchNames();
    // The opening's reads in one call on the waiting road; then, with their rows read ahead, the
    // templates stored and FormShow (first) or the reads of a later search; then() once they came.
    void readOpening(bool first, std::function<void()> then);
    QStringList openingTexts() const;
    void downloadTemplates();

    ListSpec m_spec;
    QList<View> m_views;
    int m_currentView = 0;
    QHBoxLayout *m_toolRow = nullptr;
    bool m_shown = false;
    bool m_openingRead = false;   // the opening's reads came
    bool m_opening = false;       // the opening's answer is being shown
    // Whether the user sees other users' rows (ownRowsUnlessPermission), read with the opening, and
    // the user it was read for (a search under another reads it again); none until an opening's
    // reads came.
    std::optional<bool> m_seesOthers;
    QString m_seesOthersUser;
    QLabel *m_openingNote = nullptr;
    bool m_completion = true;
    QList<QComboBox *> m_completionBoxes;
    std::unique_ptr<KeyedWriteRoad> m_deletes;
    QString m_keptTarget;
    QString m_pressAgain;   // the press a kept write met instead of its own target, told to press again
    bool m_sentAgain = false;   // the kept write is on its way again: found done, the user is told so
};

} // namespace tavrin
