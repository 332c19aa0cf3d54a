// The list base over display templates: template fetch and refusal, the show step with its
// parameters, word search, exact match, empty search modes, date range and menu, status filter,
// ticks and the batch walk, toolbar switch, several views.
#include "ListsFixture.h"
#include "report/XlsxReadBack.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "common/ui/uniListBase.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTreeWidget>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QString kNoTemplate = "显示格式文件不存在！无法显示数据！";

// Customer list in the manner of the master-data lists: empty search does nothing, ticks, a class tree.
class CustomerList : public TfrmListBase {
public:
    explicit CustomerList(int templateId = 3)
    {
        setWindowTitle("商户资料");
        setFeatures(SearchBox | TickColumn);
        setSearchColumns({"fCSname", "fCSphone", "FCSBianma", "fCSaddress", "fCSlinker", "fCSfax", "FCSNAME_QUANPIN",
                          "FCSNAME_JIANPIN", "FCSEmail"});
        setToolbarSwitch(ToolbarSwitch::Checked, 100313);
        addView(templateId, "ZELMOR - 商户管理");
    }
    void withClassTree()
    {
        enableClassTree(" select * from picuslinkclass where IfNull(FHide,0)=0 order by FIndex ", "picuslinkclass", 2);
    }
    int searches = 0;

protected:
    QString SearchQuery(const SearchParts &p) override
    {
        ++searches;
        return " select NULL as FCHECK,* from picuslink  where IfNull(FHide,0)=0 " + p.text +
               " order by FCSName asc,FItemID asc ";
    }
    QString ClassQuery(const TBases &node) override
    {
        return " select NULL as FCHECK,* from picuslink  where IfNull(FHide,0)=0" +
               ClassNumberFilter(node.FNumber) + " order by FIndex,FItemID asc ";
    }
    static QString ClassNumberFilter(const QString &number)
    {
        return " and FCSNumber like " + SqlQuote(number + "%");
    }
};

// Order list in the manner of the document lists: empty search searches, dates, status, fuzzy box.
class OrderList : public TfrmListBase {
public:
    OrderList()
    {
        setFeatures(SearchBox | FuzzyBox | DateRange | DateMenu | StatusFilter | TickColumn | EnterInDateTo);
        setEmptySearch(EmptySearch::SearchesAll);
        setSearchColumns({"FBillNo", "FYewuyuan", "FMemo"});
        setExactField("FBillNo");
        setDateField("FDate");
        setToolbarSwitch(ToolbarSwitch::NoTest, 0);
        addView(51, "ZELMOR - 客户订货单查询");
    }
    QString lastSQL;

protected:
    QString SearchQuery(const SearchParts &p) override
    {
        lastSQL = " select NULL as FCHECK,* from cqOrderBill where 1=1 " + p.dates + " and" + p.status + p.text +
                  " order by FBillNo";
        return lastSQL;
    }
};

class ListBaseTest : public ListsTest {
protected:
    void SetUp() override
    {
        ListsTest::SetUp();
        seedMasterData();
        gPrintParamNames = QStringList{"打印公司名称", "打印公司地址", "打印公司联系方式"};
        gPrintParamValues = QStringList{"测试商店", "测试地址", "123"};
    }
    static void search(TfrmListBase &w, const QString &text)
    {
        w.edcs->setEditText(text);
        w.sbsearchClick();
    }
    static QStringList column(TfrmListBase &w, const QString &field)
    {
        QStringList out;
        TGridppReport *r = w.GR();
        const int f = r->FieldIndex(field);
        for (int i = 0; i < r->RecordCount(); ++i)
            out << DataSet::valueToText(r->RecordValue(i, f));
        return out;
    }
};

TEST_F(ListBaseTest, TemplateFetchedAtOpeningAndShownWithParameters)
{
    CustomerList w;
    w.show();
    EXPECT_TRUE(QFile::exists(w.TemplatePath())) << "fetched as the window opens";
    EXPECT_EQ(w.TemplatePath(), exePath() + "showtemplate/3.grf");
    search(w, "五金");
    EXPECT_TRUE(w.GRDV()->Running());
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"O'Neil 五金", "华南五金"}));
    EXPECT_EQ(w.GR()->Title(), "ZELMOR - 商户管理");
    EXPECT_EQ(w.GR()->ParameterByName("打印公司名称").AsString(), "测试商店");
    EXPECT_EQ(w.GR()->ParameterByName("打印公司联系方式").AsString(), "123");
    EXPECT_EQ(column(w, "FCHECK"), (QStringList{"-4", "-4"})) << "every list starts with nothing ticked";
    EXPECT_TRUE(w.ls_PrintSQL.contains("'%五金%'"));
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(ListBaseTest, WordSearch)
{
    CustomerList w;
    struct Case {
        QString text;
        QStringList names;
    };
    const QList<Case> cases = {
        {"O'Neil", {"O'Neil 五金"}},                      // a quote is searched literally
        {"五金   华南", {"华南五金"}},                       // several blanks: still two words, both must match
        {"五金 020", {"华南五金"}},                         // words may match different columns
        {"C00", {"O'Neil 五金", "华东贸易", "华南五金"}},     // hidden rows stay hidden
        {"'; drop table picuslink; --", {}},              // no rows, no harm
    };
    for (const Case &c : cases) {
        search(w, c.text);
        EXPECT_EQ(column(w, "FCSName"), c.names) << c.text.toStdString();
        EXPECT_EQ(w.GRDV()->Running(), !c.names.isEmpty());
    }
    EXPECT_EQ(value("select count(*) from picuslink"), "5");
    EXPECT_EQ(ui.count(), 0) << "an empty result shows no message";

    // After an empty result a search that finds rows fills the viewer again.
    search(w, "华东");
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"华东贸易"}));

    // Blanks only: nothing happens, the rows on show stay.
    const int before = w.searches;
    search(w, "   ");
    EXPECT_EQ(w.searches, before);
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"华东贸易"}));
}

TEST_F(ListBaseTest, WordConditionRules)
{
    EXPECT_EQ(WordConditions("a  b'c", {"F1", "F2"}),
              " and (F1 like '%a%' or F2 like '%a%') and (F1 like '%b''c%' or F2 like '%b''c%')");
    EXPECT_EQ(WordConditions("a", {"F1"}, false), " (F1 like '%a%')");
    EXPECT_EQ(WordConditions("   ", {"F1"}), "");
    EXPECT_EQ(StatusCondition({}), " 1=1 ");
    EXPECT_EQ(StatusCondition({"未审核", "已审核"}),
              " IfNull(FBILLSTATUS,'INCLUDE') in('未审核','已审核','INCLUDE')");
}

TEST_F(ListBaseTest, MissingOrTinyTemplateIsRefused)
{
    // No such template in the data set: nothing is fetched, the search refuses and queries nothing.
    CustomerList missing(998);
    EXPECT_FALSE(QFile::exists(missing.TemplatePath()));
    search(missing, "五金");
    EXPECT_EQ(ui.lastText(), kNoTemplate);
    EXPECT_EQ(ui.last().icon, ui::Icon::Warning);
    EXPECT_EQ(missing.searches, 0);
    EXPECT_EQ(missing.GR()->RecordCount(), 0);
    EXPECT_FALSE(missing.GRDV()->Running());
    missing.N2Click();
    EXPECT_EQ(ui.lastText(), "显示样式更新失败！请稍后再尝试！");

    // A damaged cached file under 512 bytes counts as missing; the rows on show stay.
    CustomerList w;
    search(w, "华东");
    ASSERT_EQ(w.GR()->RecordCount(), 1);
    {
        QFile f(w.TemplatePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(400, 'x'));
    }
    ui.clear();
    search(w, "五金");
    EXPECT_EQ(ui.lastText(), kNoTemplate);
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"华东贸易"}));
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_FALSE(w.ShowList("select NULL as FCHECK,* from picuslink"));
    }

    // A new window fetches it again; the refresh replaces it even when it is not empty.
    {
        CustomerList again;
        again.show();
        EXPECT_GT(QFileInfo(again.TemplatePath()).size(), 1000);
    }
    {
        QFile f(w.TemplatePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2000, 'x'));   // "present" but not a template
    }
    // A cached file that is no template: the list shows with the shipped template and says so.
    search(w, "五金");
    EXPECT_TRUE(ui.lastText().startsWith("显示模板“商户资料列表”（编号 3）有误，无法使用：")) << ui.lastText().toStdString();
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"O'Neil 五金", "华南五金"}));
    EXPECT_TRUE(w.GRDV()->Running());
    w.N2Click();
    EXPECT_EQ(ui.lastText(), "显示样式更新成功。");
    search(w, "五金");
    EXPECT_EQ(w.GR()->RecordCount(), 2);
}

TEST_F(ListBaseTest, TicksAndBatchWalkInRecordOrder)
{
    CustomerList w;
    QList<QString> walked;
    auto walk = [&] {
        walked.clear();
        return w.ForEachTicked([&](TGridppReport *r) { walked << r->FieldByName("FCSName").AsString(); });
    };
    // Nothing on show: the menu items and the batch do nothing, silently.
    w.N7Click();
    EXPECT_FALSE(walk());
    EXPECT_EQ(ui.count(), 0);

    search(w, "C00");
    ASSERT_EQ(w.GR()->RecordCount(), 3);
    EXPECT_FALSE(walk());
    EXPECT_EQ(ui.lastText(), "请在列表中打勾选择！");

    // A click on the check column of the third and then the first record (through the viewer's event).
    for (int rec : {2, 0}) {
        w.GR()->SetRecNo(rec);
        emit w.GRDV()->ContentCellClick("CheckBox");
    }
    w.GR()->SetRecNo(1);
    emit w.GRDV()->ContentCellClick("FCSName");   // other columns do nothing
    EXPECT_EQ(w.TickedRecords(), (QList<int>{0, 2}));
    ASSERT_TRUE(walk());
    EXPECT_EQ(walked, (QList<QString>{"O'Neil 五金", "华南五金"}));

    w.GR()->SetRecNo(2);
    emit w.GRDV()->ContentCellClick("CheckBox");   // untick
    EXPECT_EQ(w.TickedRecords(), (QList<int>{0}));

    w.N7Click();
    EXPECT_EQ(w.TickedRecords(), (QList<int>{0, 1, 2}));
    ASSERT_TRUE(walk());
    EXPECT_EQ(walked, (QList<QString>{"O'Neil 五金", "华东贸易", "华南五金"}));
    w.N8Click();
    EXPECT_TRUE(w.TickedRecords().isEmpty());
}

TEST_F(ListBaseTest, ToolbarSwitchBehindThePrintPermission)
{
    CustomerList w;
    search(w, "C00");
    const bool shown = w.GRDV()->ShowToolbar();
    w.PTOOLSDblClick();
    EXPECT_NE(w.GRDV()->ShowToolbar(), shown) << "the administrator passes";
    w.PTOOLSDblClick();

    exec("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(7,'007','店员','x',1,0)");
    gIfAdmin = "0";
    gUserID = "7";
    w.PTOOLSDblClick();
    EXPECT_EQ(w.GRDV()->ShowToolbar(), shown);
    EXPECT_EQ(ui.lastText(), "您没有权限进行此操作！请咨询系统管理员。");
    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(7,100313)");
    w.PTOOLSDblClick();
    EXPECT_NE(w.GRDV()->ShowToolbar(), shown);
}

TEST_F(ListBaseTest, DateRangeStatusAndExactMatch)
{
    exec("insert into cqOrderBill(FInterID,FBillNo,FDate,FBillStatus,FYewuyuan,FMemo) values"
         "(1,'DD-001','2026-03-02','未审核','张三',''),"
         "(2,'DD-002','2026-03-15','已审核','李四','加急'),"
         "(3,'DD-003','2026-03-31',NULL,'张三',''),"
         "(4,'DD-004','2026-04-01','已审核','张三','')");
    OrderList w;
    w.show();
    EXPECT_EQ(w.edStatus->text(), "[所有]");
    const auto month = DateRangeOf(TfrmListBase::DateItem::Month, QDate::currentDate());
    EXPECT_EQ(w.dtpfrom->date(), month.first) << "opens on the current month";
    EXPECT_EQ(w.dtpto->date(), month.second);
    EXPECT_TRUE(w.cbmohu->isChecked());

    w.dtpfrom->setDate(QDate(2026, 3, 1));
    w.dtpto->setDate(QDate(2026, 3, 31));
    search(w, "");   // an empty box searches without a text condition
    EXPECT_EQ(column(w, "FBillNo"), (QStringList{"DD-001", "DD-002", "DD-003"}));
    EXPECT_TRUE(w.lastSQL.contains(" and FDate between '2026-03-01' and '2026-03-31'"));
    EXPECT_EQ(w.GR()->ParameterByName("开始日期").Value().toDate(), QDate(2026, 3, 1));

    w.edStatus->setItemChecked(1, true);   // 已审核; rows without a status always pass
    search(w, "");
    EXPECT_EQ(column(w, "FBillNo"), (QStringList{"DD-002", "DD-003"}));
    EXPECT_EQ(w.edStatus->text(), "[已审核]");
    w.edStatus->setItemChecked(1, false);

    search(w, "张三");
    EXPECT_EQ(column(w, "FBillNo"), (QStringList{"DD-001", "DD-003"}));
    EXPECT_EQ(w.GR()->ParameterByName("检索内容").AsString(), "张三");

    w.cbmohu->setChecked(false);   // exact match on the exact field
    search(w, "DD-00");
    EXPECT_FALSE(w.GRDV()->Running());
    search(w, "DD-002");
    EXPECT_EQ(column(w, "FBillNo"), (QStringList{"DD-002"}));
    EXPECT_TRUE(w.lastSQL.contains(" and FBillNo='DD-002'"));
}

TEST_F(ListBaseTest, DateMenuRanges)
{
    using D = TfrmListBase::DateItem;
    struct Case {
        D item;
        QDate today, from, to;
    };
    const QList<Case> cases = {
        {D::Today, {2026, 3, 4}, {2026, 3, 4}, {2026, 3, 4}},
        {D::Yesterday, {2026, 3, 1}, {2026, 2, 28}, {2026, 2, 28}},
        {D::TwoDays, {2026, 3, 4}, {2026, 3, 3}, {2026, 3, 4}},
        {D::ThreeDays, {2026, 3, 4}, {2026, 3, 2}, {2026, 3, 4}},
        {D::Week, {2026, 3, 8}, {2026, 3, 2}, {2026, 3, 8}},   // a Sunday: the Monday six days earlier
        {D::Week, {2026, 3, 2}, {2026, 3, 2}, {2026, 3, 8}},
        {D::Month, {2024, 2, 10}, {2024, 2, 1}, {2024, 2, 29}},
        {D::Year, {2026, 7, 1}, {2026, 1, 1}, {2026, 12, 31}},
        {D::LastMonth, {2026, 3, 31}, {2026, 2, 1}, {2026, 2, 28}},
        {D::LastMonth, {2026, 1, 15}, {2025, 12, 1}, {2025, 12, 31}},
        {D::LastYear, {2026, 2, 29 - 1}, {2025, 1, 1}, {2025, 12, 31}},
    };
    for (const Case &c : cases) {
        const auto r = DateRangeOf(c.item, c.today);
        EXPECT_EQ(r.first, c.from) << int(c.item) << " " << c.today.toString().toStdString();
        EXPECT_EQ(r.second, c.to) << int(c.item) << " " << c.today.toString().toStdString();
    }

    // A menu item sets both pickers and runs the search.
    OrderList w;
    w.show();
    w.DateMenuClick(D::Today);
    EXPECT_EQ(w.dtpfrom->date(), QDate::currentDate());
    EXPECT_EQ(w.dtpto->date(), QDate::currentDate());
    EXPECT_TRUE(w.lastSQL.contains(FormatShortDate(QDate::currentDate())));
}

TEST_F(ListBaseTest, ClassTreeListsAClassWithItsSubClasses)
{
    exec("insert into picuslinkclass(FClassID,FParentID,FNumber,FName,FIndex,FHide) values"
         "(5,1,'1.5.','华南',2,0),(9,5,'1.5.9.','广州',3,0),(11,0,'11.','其他',4,0)\r\n"
         "update picuslink set FCSNumber='1.5.9.3' where FItemID=3\r\n"
         "update picuslink set FCSNumber='11.1' where FItemID=1");
    CustomerList w;
    w.withClassTree();
    w.show();
    ASSERT_EQ(w.tvclass->topLevelItemCount(), 2);
    // The top node is selected when shown and lists its class at once: 11.1 is not inside 1.
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"O'Neil 五金", "华南五金", "东方供应"}));
    w.tvclass->setCurrentItem(w.tvclass->topLevelItem(0)->child(0));   // 华南 (1.5.)
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"华南五金"}));
    EXPECT_EQ(w.edcs->currentText(), "");
}

// Up to seven views in one window, each with its own template, report and viewer.
class SevenViews : public TfrmListBase {
public:
    SevenViews()
    {
        for (int id : {1, 2, 3, 4, 5, 6, 8})
            added << addView(id, "ZELMOR - 视图");
        added << addView(9, "ZELMOR - 第八个");
    }
    QList<int> added;
};

TEST_F(ListBaseTest, SeveralViews)
{
    SevenViews w;
    EXPECT_EQ(w.added, (QList<int>{0, 1, 2, 3, 4, 5, 6, -1}));
    EXPECT_EQ(w.viewCount(), 7);
    EXPECT_EQ(w.TemplatePath(6), exePath() + "showtemplate/8.grf");
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_TRUE(w.ShowList("select NULL as FCHECK,* from picuslink where FHide=0", 2));
    }
    {
        const ::tavrin::test::FixtureCalls own;
        EXPECT_TRUE(w.ShowList("select * from cqproduct where FHide=0", 0));
    }
    EXPECT_EQ(w.GR(2)->RecordCount(), 4);
    EXPECT_EQ(w.GR(0)->RecordCount(), 3);
    EXPECT_TRUE(w.GRDV(2)->Running());
    EXPECT_NE(w.GRDV(0), w.GRDV(2));
}

} // namespace

namespace {

class PickerList : public TfrmListBase {
public:
    PickerList()
    {
        setFeatures(SearchBox | MerchantPicker | TickColumn);
        setFillParameters(false);
        setSearchColumns({"FCSName"});
        addView(3, "");
    }

protected:
    QString SearchQuery(const SearchParts &p) override
    {
        return " select NULL as FCHECK,* from picuslink where IfNull(FHide,0)=0 " + p.text;
    }
};

TEST_F(ListBaseTest, PickerAndWindowsWithoutParameters)
{
    QString asked;
    TfrmListBase::setMerchantPicker([&](QWidget *, const QString &text) {
        asked = text;
        return QStringLiteral("华南五金");
    });
    PickerList w;
    w.edcs->setEditText(" 华 ");
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(w.Label3, &dbl);
    TfrmListBase::setMerchantPicker({});
    EXPECT_EQ(asked, "华");
    EXPECT_EQ(w.edcs->currentText(), "华南五金") << "the chosen name replaces the text; no search runs";
    EXPECT_FALSE(w.GRDV()->Running());
    w.sbsearchClick();
    ASSERT_TRUE(w.GRDV()->Running());
    EXPECT_EQ(w.GR()->ParameterByName("打印公司名称").AsString(), "") << "this window fills no parameters";
    EXPECT_EQ(w.GR()->Title(), "");
}

} // namespace

namespace {

TEST_F(ListBaseTest, ClassTreeWithoutTemplateWarnsOnceWhenShown)
{
    CustomerList w(998);
    w.withClassTree();
    w.show();
    EXPECT_EQ(ui.texts(), (QStringList{kNoTemplate}));
    EXPECT_EQ(w.searches, 0);
}

} // namespace

namespace {

// A display template that a shop stored broken (a syntax error in a text) reaches every computer:
// the list still shows its rows, with the template shipped for that list, and says which template
// is broken and why, once per window.
TEST_F(ListBaseTest, BrokenStoredTemplateShowsTheRowsWithTheShippedOne)
{
    ASSERT_FALSE(TfrmListBase::shippedShowTemplatePath(3).isEmpty());
    EXPECT_TRUE(TfrmListBase::shippedShowTemplatePath(998).isEmpty());
    QFile shipped(TfrmListBase::shippedShowTemplatePath(3));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // The title gets an expression that does not parse.
    QJsonObject t = QJsonDocument::fromJson(shipped.readAll()).object();
    ASSERT_FALSE(t.isEmpty());
    t.insert("title", "商户 [#Sum(FAmount#]");
    const QByteArray broken = QJsonDocument(t).toJson();
    exec("update cq_show_template set FTemplate=X'" + QString::fromLatin1(broken.toHex()) + "' where FItemID=3");

    CustomerList w;
    search(w, "五金");
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"O'Neil 五金", "华南五金"}));
    EXPECT_TRUE(w.GRDV()->Running());
    EXPECT_EQ(w.GR()->Title(), "ZELMOR - 商户管理");
    ASSERT_EQ(ui.count(), 1) << ui.texts().join("|").toStdString();
    EXPECT_EQ(ui.last().icon, ui::Icon::Warning);
    EXPECT_TRUE(ui.lastText().startsWith("显示模板“商户资料列表”（编号 3）有误，无法使用：标题：表达式“Sum(FAmount”有误"))
        << ui.lastText().toStdString();
    EXPECT_TRUE(ui.lastText().contains("列表暂以系统自带的模板显示"));
    search(w, "华东");
    EXPECT_EQ(column(w, "FCSName"), (QStringList{"华东贸易"}));
    EXPECT_EQ(ui.count(), 1) << "said once per window";
}

// The delivery-note list exported to Excel: 数量, 单价 and 金额 are number cells in the column's
// format (amounts the data server sends as reals among them), their sum is the note's total, and
// the dates are date cells.
TEST_F(ListBaseTest, ExportedListHasNumberAndDateCells)
{
    exec("insert into cqStockBill (FInterID, FType, FBillNo, FDate, FCSID) values (900, 103, 'XS900', '2024-05-01', 1)");
    exec("insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT) values"
         "(900,1,1,3,13.67,3*13.67),(900,2,2,2,7.5,2*7.5),(900,3,3,1.5,2141.7,1.5*2141.7)");
    struct NoteList : TfrmListBase {
        NoteList() { addView(56, "ZELMOR - 发货单查询"); }
    } w;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(w.ShowList(" select * from V_STOCKBILL where FTYPE=103 order by FEntryID"));
    }
    const QString file = exePath() + "notes.xlsx";
    QString error;
    ASSERT_TRUE(w.GRDV()->ExportExcel(file, &error)) << error.toStdString();
    const QList<QList<XlsxCell>> rows = readXlsxCells(file);
    ASSERT_EQ(rows.size(), 5);   // titles, three lines, 合计
    const QStringList titles = [&] {
        QStringList t;
        for (const XlsxCell &c : rows[0])
            t << c.text;
        return t;
    }();
    const int date = int(titles.indexOf("日期")), price = int(titles.indexOf("单价")), amount = int(titles.indexOf("金额"));
    ASSERT_GE(date, 0);
    ASSERT_GE(price, 0);
    ASSERT_GE(amount, 0);
    double sum = 0;
    for (int r = 1; r <= 3; ++r) {
        EXPECT_TRUE(rows[r][price].number) << r << " " << rows[r][price].text.toStdString();
        EXPECT_TRUE(rows[r][amount].number) << r << " " << rows[r][amount].text.toStdString();
        EXPECT_EQ(rows[r][amount].format, "#,##0.00");
        EXPECT_TRUE(rows[r][date].number) << "a date cell";
        EXPECT_EQ(rows[r][date].format, "yyyy-mm-dd");
        EXPECT_EQ(rows[r][date].text, "45413") << "2024-05-01 as Excel counts days";
        sum += rows[r][amount].text.toDouble();
    }
    EXPECT_EQ(QString::number(sum, 'f', 2), value("select round(sum(FAMOUNT),2) from cqStockBillEntry where FInterID=900"));
    EXPECT_EQ(QString::number(sum, 'f', 2), "3268.56");
    EXPECT_TRUE(rows[4][amount].number);
    EXPECT_DOUBLE_EQ(rows[4][amount].text.toDouble(), 3268.56);
}

} // namespace
