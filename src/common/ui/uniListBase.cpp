#include "common/ui/uniListBase.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/ClassTree.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/UiSeam.h"
#include "report/Report.h"
#include "report/ReportViewer.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "common/ui/FormKit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavrin {

namespace {

constexpr int kTicked = -3;
constexpr int kUnticked = -4;

TfrmListBase::MerchantPickerFn &pickerHook()
{
    static TfrmListBase::MerchantPickerFn hook;
    return hook;
}

// Restores the cursor and enables the button again however the search ends.
class BusyGuard {
public:
    explicit BusyGuard(QWidget *button) : m_button(button)
    {
        if (m_button)
            m_button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyGuard()
    {
        QApplication::restoreOverrideCursor();
        if (m_button)
            m_button->setEnabled(true);
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    QWidget *m_button;
};

} // namespace

// ---- Status check list -------------------------------------------------------------------------

TStatusCheckList::TStatusCheckList(QWidget *parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setItems({QStringLiteral("未审核"), QStringLiteral("已审核")});
}

void TStatusCheckList::setItems(const QStringList &items)
{
    m_menu->clear();
    for (const QString &t : items) {
        QAction *a = m_menu->addAction(t);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this] { refreshText(); });
    }
    refreshText();
}

QStringList TStatusCheckList::items() const
{
    QStringList out;
    for (const QAction *a : m_menu->actions())
        out << a->text();
    return out;
}

void TStatusCheckList::setItemChecked(int index, bool checked)
{
    const auto actions = m_menu->actions();
    if (index >= 0 && index < actions.size())
        actions.at(index)->setChecked(checked);
}

bool TStatusCheckList::isItemChecked(int index) const
{
    const auto actions = m_menu->actions();
    return index >= 0 && index < actions.size() && actions.at(index)->isChecked();
}

QStringList TStatusCheckList::checkedItems() const
{
    QStringList out;
    for (const QAction *a : m_menu->actions())
        if (a->isChecked())
            out << a->text();
    return out;
}

void TStatusCheckList::showAll() { setText(QStringLiteral("[所有]")); }

void TStatusCheckList::refreshText()
{
    const QStringList ticked = checkedItems();
    if (ticked.isEmpty())
        showAll();
    else
        setText(QLatin1Char('[') + ticked.join(QLatin1Char(',')) + QLatin1Char(']'));
}

// ---- Rules -------------------------------------------------------------------------------------

QString TfrmListBase::WordConditions(const QString &text, const QStringList &columns, bool leadingAnd)
{
    QString out;
    if (columns.isEmpty())
        return out;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return out;
    bool first = true;
    for (const QString &word : SplitToList(trimmed, QStringLiteral(" "))) {
        if (word.isEmpty())
            continue;
        const QString pattern = SqlQuote(QLatin1Char('%') + word + QLatin1Char('%'));
        out += (first && !leadingAnd) ? QStringLiteral(" (") : QStringLiteral(" and (");
        first = false;
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += QStringLiteral(" or ");
            out += columns.at(i) + QStringLiteral(" like ") + pattern;
        }
        out += QLatin1Char(')');
    }
    return out;
}

QString TfrmListBase::StatusCondition(const QStringList &ticked)
{
    if (ticked.isEmpty())
        return QStringLiteral(" 1=1 ");
    QString items;
    for (const QString &t : ticked)
        items += SqlQuote(t) + QLatin1Char(',');
    return QStringLiteral(" IfNull(FBILLSTATUS,'INCLUDE') in(") + items + QStringLiteral("'INCLUDE')");
}

QString TfrmListBase::DateCondition(const QDate &from, const QDate &to, const QString &field)
{
    return QStringLiteral(" and ") + field + QStringLiteral(" between ") + SqlQuote(FormatShortDate(from)) +
           QStringLiteral(" and ") + SqlQuote(FormatShortDate(to));
}

std::pair<QDate, QDate> TfrmListBase::DateRangeOf(DateItem item, const QDate &today)
{
    switch (item) {
    case DateItem::Today: return {today, today};
    case DateItem::Yesterday: return {today.addDays(-1), today.addDays(-1)};
    case DateItem::TwoDays: return {today.addDays(-1), today};
    case DateItem::ThreeDays: return {today.addDays(-2), today};
    case DateItem::Week: {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {monday, monday.addDays(6)};
    }
    case DateItem::Month: {
        const QDate first(today.year(), today.month(), 1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    case DateItem::Year: return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case DateItem::LastMonth: {
        const QDate d = today.addMonths(-1);
        const QDate first(d.year(), d.month(), 1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    case DateItem::LastYear: {
        const int y = today.addMonths(-12).year();
        return {QDate(y, 1, 1), QDate(y, 12, 31)};
    }
    }
    return {today, today};
}

bool TfrmListBase::TemplatePresent(const QString &path)
{
    return !path.isEmpty() && localFileSizeKB(path) != 0;
}

void TfrmListBase::setMerchantPicker(MerchantPickerFn picker) { pickerHook() = std::move(picker); }

// ---- Window ------------------------------------------------------------------------------------

TfrmListBase::TfrmListBase(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Label3 = new QLabel(QStringLiteral("检索内容:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    edcs = new QComboBox(this);
    edcs->setObjectName(QStringLiteral("edcs"));
    edcs->setEditable(true);
    edcs->setInsertPolicy(QComboBox::NoInsert);
    edcs->setMinimumWidth(200);
    edcs->lineEdit()->setPlaceholderText(QStringLiteral("可输入多个条件，以空格分隔"));
    cbmohu = new QCheckBox(QStringLiteral("模糊"), this);
    cbmohu->setObjectName(QStringLiteral("cbmohu"));
    cbmohu->setChecked(true);
    lblDate = new QLabel(QStringLiteral("日期:"), this);
    dtpfrom = new QDateEdit(this);
    dtpfrom->setObjectName(QStringLiteral("dtpfrom"));
    lblDateTo = new QLabel(this);   // between the two dates; shown only when a window gives it a text
    dtpto = new QDateEdit(this);
    dtpto->setObjectName(QStringLiteral("dtpto"));
    for (QDateEdit *d : {dtpfrom, dtpto}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
    }
    spkuaijie = new QPushButton(QStringLiteral("快捷日期"), this);
    spkuaijie->setObjectName(QStringLiteral("spkuaijie"));
    pmdate = new QMenu(this);
    pmdate->setObjectName(QStringLiteral("pmdate"));
    lblStatus = new QLabel(QStringLiteral("状态选择:"), this);
    edStatus = new TStatusCheckList(this);
    edStatus->setObjectName(QStringLiteral("edStatus"));
    sbsearch = new QPushButton(QStringLiteral("搜索(刷新)"), this);
    sbsearch->setObjectName(QStringLiteral("sbsearch"));
    sbsearch->setAutoDefault(false);
    sbmore = new QPushButton(QStringLiteral("更多"), this);
    sbmore->setObjectName(QStringLiteral("sbmore"));
    sbmore->setAutoDefault(false);
    pmmore = new QMenu(this);
    pmmore->setObjectName(QStringLiteral("pmmore"));
    N2 = pmmore->addAction(QStringLiteral("更新列表内容显示样式"));
    N2->setObjectName(QStringLiteral("N2"));

    PTOOLS = new QFrame(this);
    PTOOLS->setObjectName(QStringLiteral("PTOOLS"));
    PTOOLS->setFrameShape(QFrame::StyledPanel);
    ltitle = new QLabel(PTOOLS);
    ltitle->setObjectName(QStringLiteral("ltitle"));
    auto *toolsLayout = new QHBoxLayout(PTOOLS);
    toolsLayout->setContentsMargins(4, 2, 4, 2);
    toolsLayout->addWidget(ltitle, 1);

    pmgrid = new QMenu(this);
    pmgrid->setObjectName(QStringLiteral("pmgrid"));
    N7 = pmgrid->addAction(QStringLiteral("全部选择"));
    N7->setObjectName(QStringLiteral("N7"));
    N8 = pmgrid->addAction(QStringLiteral("取消选择"));
    N8->setObjectName(QStringLiteral("N8"));

    tvclass = new QTreeWidget(this);
    tvclass->setObjectName(QStringLiteral("tvclass"));
    tvclass->setHeaderHidden(true);
    tvclass->hide();
    viewStack = new QStackedWidget(this);
    body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(tvclass);
    body->addWidget(viewStack);
    body->setStretchFactor(1, 1);

    auto *bar = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, edcs, cbmohu, lblDate, dtpfrom, lblDateTo, dtpto, spkuaijie,
                                                        lblStatus, edStatus, sbsearch, sbmore})
        bar->addWidget(w);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(PTOOLS);
    layout->addWidget(body, 1);

    // Date menu.
    struct Item {
        const char *text;
        DateItem item;
    };
    const Item dateItems[] = {{"今日", DateItem::Today},     {"昨天", DateItem::Yesterday}, {"近两日", DateItem::TwoDays},
                              {"近三日", DateItem::ThreeDays}, {"今周", DateItem::Week},       {"今月", DateItem::Month},
                              {"今年", DateItem::Year},       {"上月", DateItem::LastMonth}, {"去年", DateItem::LastYear}};
    for (const Item &i : dateItems) {
        QAction *a = pmdate->addAction(QString::fromUtf8(i.text));
        a->setData(int(i.item));
        const DateItem di = i.item;
        connect(a, &QAction::triggered, this, [this, di] { DateMenuClick(di); });
    }

    connect(sbsearch, &QPushButton::clicked, this, [this] { sbsearchClick(); });
    connect(sbmore, &QPushButton::clicked, this, [this] { pmmore->popup(QCursor::pos()); });
    connect(spkuaijie, &QPushButton::clicked, this, [this] { pmdate->popup(QCursor::pos()); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N7, &QAction::triggered, this, [this] { N7Click(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(tvclass, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { tvclassChange(current); });

    edcs->lineEdit()->installEventFilter(this);
    dtpto->installEventFilter(this);
    Label3->installEventFilter(this);
    PTOOLS->installEventFilter(this);
    ltitle->installEventFilter(this);

    applyFeatures();
}

TfrmListBase::~TfrmListBase() = default;

void TfrmListBase::setFeatures(unsigned f)
{
    m_features = f;
    applyFeatures();
}

void TfrmListBase::applyFeatures()
{
    const bool search = m_features & SearchBox;
    Label3->setVisible(search);
    edcs->setVisible(search);
    cbmohu->setVisible(search && (m_features & FuzzyBox));
    const bool dates = m_features & DateRange;
    lblDate->setVisible(dates);
    dtpfrom->setVisible(dates);
    lblDateTo->setVisible(dates && !lblDateTo->text().isEmpty());
    dtpto->setVisible(dates);
    spkuaijie->setVisible(dates && (m_features & DateMenu));
    const auto actions = pmdate->actions();
    for (QAction *a : actions) {
        const auto item = DateItem(a->data().toInt());
        a->setVisible(item != DateItem::LastMonth && item != DateItem::LastYear ? true
                                                                                  : bool(m_features & LastPeriods));
    }
    const bool status = m_features & StatusFilter;
    lblStatus->setVisible(status);
    edStatus->setVisible(status);
    for (const View &v : m_views)
        v.GRDV->SetPopupMenu((m_features & TickColumn) ? pmgrid : nullptr);
}

void TfrmListBase::setToolbarSwitch(ToolbarSwitch s, int permissionCode)
{
    m_toolbarSwitch = s;
    m_toolbarCode = permissionCode;
}

void TfrmListBase::setTitleText(const QString &title) { ltitle->setText(title); }

int TfrmListBase::addView(int templateId, const QString &reportTitle, bool resortable)
{
    if (m_views.size() >= kMaxViews)
        return -1;
    View v;
    v.templateId = templateId;
    v.title = reportTitle;
    v.resortable = resortable;
    const QString id = QString::number(templateId);
    DATASRV_DownloadShowTemplate(QStringLiteral("select FName,FTemplate from cq_show_template where FItemID=") + id, id,
                                 false);
    v.path = showTemplatePath(id);
    v.GR = new TGridppReport(this);
    v.GR->setObjectName(m_views.isEmpty() ? QStringLiteral("GR") : QStringLiteral("GR_%1").arg(m_views.size() + 1));
    v.GRDV = new TGRDisplayViewer(viewStack);
    v.GRDV->setObjectName(m_views.isEmpty() ? QStringLiteral("GRDV")
                                            : QStringLiteral("GRDV_%1").arg(m_views.size() + 1));
    viewStack->addWidget(v.GRDV);
    TGridppReport *report = v.GR;
    TGRDisplayViewer *viewer = v.GRDV;
    connect(report, &TGridppReport::BeforePostRecord, this, [this, report] { onBeforePost(report); });
    connect(viewer, &TGRDisplayViewer::ContentCellClick, this, [this, viewer](const QString &column) {
        for (int i = 0; i < m_views.size(); ++i)
            if (m_views.at(i).GRDV == viewer) {
                const int keep = m_currentView;
                m_currentView = i;
                GRDVContentCellClick(column);
                m_currentView = keep;
            }
    });
    m_views << v;
    applyFeatures();
    return int(m_views.size()) - 1;
}

void TfrmListBase::enableClassTree(const QString &loadSQL, const QString &tableName, int kind)
{
    m_classSQL = loadSQL;
    m_classTable = tableName;
    m_classKind = kind;
    tvclass->show();
}

int TfrmListBase::resolveView(int view) const { return view < 0 ? m_currentView : view; }

TGridppReport *TfrmListBase::GR(int view) const
{
    return view >= 0 && view < m_views.size() ? m_views.at(view).GR : nullptr;
}

TGRDisplayViewer *TfrmListBase::GRDV(int view) const
{
    return view >= 0 && view < m_views.size() ? m_views.at(view).GRDV : nullptr;
}

int TfrmListBase::TemplateId(int view) const
{
    return view >= 0 && view < m_views.size() ? m_views.at(view).templateId : 0;
}

QString TfrmListBase::TemplatePath(int view) const
{
    return view >= 0 && view < m_views.size() ? m_views.at(view).path : QString();
}

void TfrmListBase::setCurrentView(int view)
{
    if (view < 0 || view >= m_views.size())
        return;
    m_currentView = view;
    viewStack->setCurrentWidget(m_views.at(view).GRDV);
}

// ---- Show step ---------------------------------------------------------------------------------

bool TfrmListBase::TemplateCheck(int view)
{
    if (TemplatePresent(TemplatePath(resolveView(view))))
        return true;
    ui::warning(msg::caption(), msg::kNoTemplate);
    return false;
}

bool TfrmListBase::ShowList(const QString &SQL, int view)
{
    view = resolveView(view);
    if (view < 0 || view >= m_views.size())
        return false;
    if (!TemplateCheck(view))
        return false;
    const View &v = m_views.at(view);
    try {
        ls_PrintSQL.clear();
        v.GRDV->Stop();
        v.GR->Clear();
        if (SQL.trimmed().isEmpty())
            return false;
        DataSet *rows = nullptr;
        if (!DATASRV_OpenDataSet(SQL, rows) || !rows || rows->isEmpty())
            return false;
        const DataSet data = *rows;   // the shared result set is read before any other query
        if (!v.GR->LoadFromFile(v.path)) {
            v.GR->Clear();
            ui::warning(msg::caption(), msg::kReadFailed);
            return false;
        }
        v.GR->SetTitle(v.title);
        v.GR->SetDataSet(data);
        if (m_fillParameters) {
            for (int i = 0; i < gPrintParamNames.size(); ++i)
                if (v.GR->ParameterIndex(gPrintParamNames.at(i)) > 0)
                    v.GR->ParameterByName(gPrintParamNames.at(i)).SetAsString(gPrintParamValues.value(i));
            if (v.GR->ParameterIndex(QStringLiteral("检索内容")) > 0)
                v.GR->ParameterByName(QStringLiteral("检索内容")).SetAsString(edcs->currentText().trimmed());
            if (v.GR->ParameterIndex(QStringLiteral("开始日期")) > 0)
                v.GR->ParameterByName(QStringLiteral("开始日期")).SetAsDate(dtpfrom->date());
            if (v.GR->ParameterIndex(QStringLiteral("结束日期")) > 0)
                v.GR->ParameterByName(QStringLiteral("结束日期")).SetAsDate(dtpto->date());
            SetReportParameters(view);
        }
        v.GRDV->SetShowPreviewLine(false);
        v.GRDV->SetGridCenterView(false);
        v.GRDV->SetResortable(v.resortable);
        v.GRDV->SetReport(v.GR);
        v.GRDV->Start();
        ls_PrintSQL = SQL;
        return true;
    } catch (...) {
        ui::warning(msg::caption(), msg::kReadFailed);
        return false;
    }
}

void TfrmListBase::onBeforePost(TGridppReport *report)
{
    if (!(m_features & TickColumn))
        return;
    ReportField f = report->FieldByName(QStringLiteral("FCHECK"));
    if (f.IsValid() && f.Value().isNull())
        f.SetAsInteger(kUnticked);
}

// ---- Handlers ----------------------------------------------------------------------------------

void TfrmListBase::N2Click()
{
    try {
        bool ok = false;
        for (View &v : m_views) {
            const QString id = QString::number(v.templateId);
            ok = DATASRV_DownloadShowTemplate(
                QStringLiteral("select FName,FTemplate from cq_show_template where FItemID=") + id, id, true);
            v.path = showTemplatePath(id);
        }
        if (ok)
            ui::information(msg::caption(), msg::kTemplateRefreshed);
        else
            ui::error(msg::caption(), msg::kTemplateRefreshFailed);
    } catch (...) {
        ui::error(msg::caption(), msg::kTemplateRefreshFailed);
    }
}

void TfrmListBase::sbsearchClick()
{
    try {
        if (!TemplateCheck(m_currentView))
            return;
        SearchParts p;
        p.searchText = edcs->currentText().trimmed();
        if ((m_features & SearchBox) && p.searchText.isEmpty() && m_emptySearch == EmptySearch::DoesNothing)
            return;
        BusyGuard busy(sbsearch);
        if (gSqlDialect != 1)
            return;
        if (m_features & StatusFilter) {
            const QStringList ticked = edStatus->checkedItems();
            p.status = StatusCondition(ticked);
            if (ticked.isEmpty())
                edStatus->showAll();
        }
        if (!p.searchText.isEmpty()) {
            if (!(m_features & FuzzyBox) || cbmohu->isChecked())
                p.text = WordConditions(p.searchText, m_searchColumns, m_leadingAnd);
            else
                p.text = QStringLiteral(" and ") + m_exactField + QLatin1Char('=') + SqlQuote(p.searchText);
        }
        if (m_features & DateRange) {
            p.from = FormatShortDate(dtpfrom->date());
            p.to = FormatShortDate(dtpto->date());
            p.dates = DateCondition(dtpfrom->date(), dtpto->date(), m_dateField);
        }
        const QString sql = SearchQuery(p);
        if (!sql.trimmed().isEmpty())
            ShowList(sql, m_currentView);
    } catch (...) {
        ui::warning(msg::caption(), msg::kReadFailed);
    }
}

void TfrmListBase::DateMenuClick(DateItem item)
{
    const auto range = DateRangeOf(item, QDate::currentDate());
    dtpfrom->setDate(range.first);
    dtpto->setDate(range.second);
    sbsearchClick();
}

void TfrmListBase::PTOOLSDblClick()
{
    formkit::guarded("TfrmListBase::PTOOLSDblClick", [&] {
        switch (m_toolbarSwitch) {
        case ToolbarSwitch::None:
            return;
        case ToolbarSwitch::NoTest:
            break;
        case ToolbarSwitch::Checked:
            if (!CheckPermission(m_toolbarCode, PermRight)) {
                msg::showNoPermission();
                return;
            }
            break;
        case ToolbarSwitch::CheckedSilent:
            if (!CheckPermission(m_toolbarCode, PermRight))
                return;
            break;
        }
        for (const View &v : m_views)
            v.GRDV->SetShowToolbar(!v.GRDV->ShowToolbar());
    });
}

void TfrmListBase::GRDVContentCellClick(const QString &columnName)
{
    if (!(m_features & TickColumn) || columnName != QLatin1String("CheckBox"))
        return;
    const View *v = m_currentView < m_views.size() ? &m_views.at(m_currentView) : nullptr;
    if (!v || !v->GRDV->Running())
        return;
    TGridppReport *r = v->GR;
    if (r->RecNo() < 0)
        return;
    r->Edit();
    ReportField f = r->FieldByName(QStringLiteral("FCHECK"));
    f.SetAsInteger(f.AsInteger() == kUnticked ? kTicked : kUnticked);
    r->Post();
    v->GRDV->UpdateSelCell();
}

void TfrmListBase::setAllTicks(int value)
{
    if (!(m_features & TickColumn) || m_currentView >= m_views.size())
        return;
    const View &v = m_views.at(m_currentView);
    if (!v.GRDV->Running())
        return;
    TGridppReport *r = v.GR;
    for (r->First(); !r->Eof(); r->Next()) {
        r->Edit();
        r->FieldByName(QStringLiteral("FCHECK")).SetAsInteger(value);
        r->Post();
    }
    v.GRDV->UpdateViewer();
}

void TfrmListBase::N7Click() { setAllTicks(kTicked); }
void TfrmListBase::N8Click() { setAllTicks(kUnticked); }

QList<int> TfrmListBase::TickedRecords(int view) const
{
    QList<int> out;
    view = resolveView(view);
    if (view < 0 || view >= m_views.size())
        return out;
    const TGridppReport *r = m_views.at(view).GR;
    const int field = r->FieldIndex(QStringLiteral("FCHECK"));
    if (field < 0)
        return out;
    for (int i = 0; i < r->RecordCount(); ++i)
        if (DataSet::valueToText(r->RecordValue(i, field)).trimmed() == QLatin1String("-3"))
            out << i;
    return out;
}

bool TfrmListBase::ForEachTicked(const std::function<void(TGridppReport *)> &action, int view)
{
    view = resolveView(view);
    if (view < 0 || view >= m_views.size() || !m_views.at(view).GRDV->Running())
        return false;
    const QList<int> ticked = TickedRecords(view);
    if (ticked.isEmpty()) {
        ui::information(msg::caption(), msg::kTickFirst);
        return false;
    }
    TGridppReport *r = m_views.at(view).GR;
    for (int rec : ticked)
        if (r->SetRecNo(rec))
            action(r);
    return true;
}

void TfrmListBase::tvclassChange(QTreeWidgetItem *node)
{
    try {
        if (!TemplateCheck(m_currentView))
            return;
        edcs->setEditText(QString());
        if (!node) {
            sbsearch->setEnabled(true);
            return;
        }
        BusyGuard busy(sbsearch);
        bool ok = false;
        const TBases b = NodeBase(node, &ok);
        if (!ok || gSqlDialect != 1)
            return;
        const QString sql = ClassQuery(b);
        if (!sql.trimmed().isEmpty())
            ShowList(sql, m_currentView);
    } catch (...) {
        ui::warning(msg::caption(), msg::kReadFailed);
    }
}

// ---- Opening -----------------------------------------------------------------------------------

QString TfrmListBase::SearchQuery(const SearchParts &) { return QString(); }
QString TfrmListBase::ClassQuery(const TBases &) { return QString(); }
void TfrmListBase::SetReportParameters(int) {}

void TfrmListBase::fillMerchantNames()
{
    edcs->clear();
    if (m_merchantList == MerchantList::None)
        return;
    QString sql = QStringLiteral("select FCSName from picuslink where IfNull(FHide,0)=0 order by FCSName");
    if (gSysParas.CON_CUSTOMER_TYPE != QLatin1String("0") && m_merchantList != MerchantList::Both) {
        const QString side = m_merchantList == MerchantList::Customers ? QStringLiteral("客户") : QStringLiteral("供应商");
        sql = QStringLiteral("select FCSName from picuslink where IfNull(FHide,0)=0 and IfNull(FCSType,\"") + side +
              QStringLiteral("\")=\"") + side + QStringLiteral("\" order by FCSName");
    }
    DataSet ds;
    if (!DATASRV_OpenDataSet(sql, ds))
        return;
    QStringList names;
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.text(QStringLiteral("FCSName"));
    edcs->addItems(names);
    edcs->setCurrentIndex(-1);
    edcs->setEditText(QString());
}

void TfrmListBase::FormShow()
{
    fillMerchantNames();
    edcs->setEditText(QString());
    if (m_features & DateRange) {
        const auto month = DateRangeOf(DateItem::Month, QDate::currentDate());
        dtpfrom->setDate(month.first);
        dtpto->setDate(month.second);
    }
    edStatus->setItems({QStringLiteral("未审核"), QStringLiteral("已审核")});
    if (m_classKind != 0) {
        // Emptying the tree is no selection by the user: only the top node's selection lists rows.
        tvclass->blockSignals(true);
        LoadClassTree(m_classSQL, m_classTable, tvclass, m_classKind, 0, lpBase);
        tvclass->blockSignals(false);
        if (tvclass->topLevelItemCount() > 0)
            tvclass->setCurrentItem(tvclass->topLevelItem(0));
    }
}

void TfrmListBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    formkit::guarded("TfrmListBase::showEvent", [&] {
        FormShow();
    });
}

bool TfrmListBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonDblClick)
        return QDialog::eventFilter(watched, event);
    bool handled = false;
    const bool ran = formkit::guarded("TfrmListBase::eventFilter", [&] {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && watched == edcs->lineEdit()) {
                sbsearchClick();
                handled = true;
                return;
            }
            if (enter && watched == dtpto && (m_features & EnterInDateTo)) {
                sbsearchClick();
                handled = true;
                return;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            if (watched == edcs->lineEdit()) {
                m_completion = !m_completion;
                edcs->setCompleter(m_completion ? new QCompleter(edcs->model(), edcs) : nullptr);
                if (m_completion)
                    edcs->completer()->setCompletionMode(QCompleter::PopupCompletion);
                return;
            }
            if (watched == Label3 && (m_features & MerchantPicker)) {
                if (pickerHook()) {
                    const QString name = pickerHook()(this, edcs->currentText().trimmed());
                    if (!name.isEmpty())
                        edcs->setEditText(name);
                }
                handled = true;
                return;
            }
            if (watched == ltitle && (m_features & SortToggle)) {
                f_PAIXU = !f_PAIXU;
                handled = true;
                return;
            }
            if (watched == PTOOLS || watched == ltitle) {
                PTOOLSDblClick();
                handled = true;
                return;
            }
        }
    });
    if (ran && handled)
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace tavrin
