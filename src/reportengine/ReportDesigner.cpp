/*
 * TGRDesigner edits a report template through a tabbed form of fields and grids, with a live
 * preview beside it. Reload copies the report's template into m_base and fills every widget from
 * it, and any later edit marks the form dirty and queues a preview for the next event-loop turn.
 * formsTemplate builds a new template from a copy of m_base overwritten by what the widgets show,
 * rejecting the first invalid entry. Post hands that template to the report; updatePreview lays it
 * out on a throwaway report and draws page one. Grid rows loaded from the template remember, in
 * column 0's UserRole, which loaded definition they came from, so properties the grids do not show
 * survive a post.
 */
#include "reportengine/ReportDesigner.h"

#include "reportengine/Format.h"
#include "reportengine/Report.h"
#include "reportengine/ReportPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin {

using namespace report;

namespace {

// Parallel arrays: index i names the same band in both, in the order reportHeader, pageHeader,
// pageFooter, reportFooter that the band pointer arrays in Reload and formsTemplate also use. Keys
// build spin-box object names and item origin tags; names are what the items grid's first column
// shows and what formsTemplate matches exactly.
const char *kBandKeys[] = {"reportHeader", "pageHeader", "pageFooter", "reportFooter"};
const char *kBandNames[] = {"报表头", "页眉", "页脚", "报表尾"};

// A cell that was never given an item reads as empty, as every cell of a row inserted by the "增加"
// button does.
QString cell(const QTableWidget *t, int r, int c)
{
    const QTableWidgetItem *it = t->item(r, c);
    return it ? it->text().trimmed() : QString();
}

// Only column 0 carries the origin; the default invalid QVariant means the row has no loaded
// definition behind it.
void setRow(QTableWidget *t, int r, const QStringList &values, const QVariant &origin = QVariant())
{
    for (int c = 0; c < values.size(); ++c) {
        auto *it = new QTableWidgetItem(values[c]);
        if (c == 0)
            it->setData(Qt::UserRole, origin);
        t->setItem(r, c, it);
    }
}

// Up to ten significant digits without trailing zeros, so 25 shows as "25" and 215.9 as "215.9".
QString num(double v) { return QString::number(v, 'g', 10); }

double toD(const QString &s, double def)
{
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok ? d : def;
}

// English names match case-insensitively, the Chinese ones exactly; any other text, empty
// included, gives def. Only horizontal flags are returned.
Qt::Alignment alignOf(const QString &s, Qt::Alignment def)
{
    const QString l = s.toLower();
    if (l == QLatin1String("center") || s == QStringLiteral("居中"))
        return Qt::AlignHCenter;
    if (l == QLatin1String("right") || s == QStringLiteral("右"))
        return Qt::AlignRight;
    if (l == QLatin1String("left") || s == QStringLiteral("左"))
        return Qt::AlignLeft;
    return def;
}

// Empty text means Text; an unmatched name returns false and leaves k as it was, which
// formsTemplate turns into an unknown-type error.
bool kindOf(const QString &s, ColumnKind &k)
{
    for (ColumnKind c : {ColumnKind::Text, ColumnKind::Number, ColumnKind::Date, ColumnKind::Picture,
                         ColumnKind::Barcode, ColumnKind::Check})
        if (s.compare(columnKindName(c), Qt::CaseInsensitive) == 0) {
            k = c;
            return true;
        }
    return s.isEmpty() ? (k = ColumnKind::Text, true) : false;
}

// Unlike kindOf there is no default for empty text: an item row must name its type or
// formsTemplate fails.
bool itemTypeOf(const QString &s, ItemType &t)
{
    for (ItemType x : {ItemType::Text, ItemType::Field, ItemType::Line, ItemType::Picture, ItemType::Barcode})
        if (s.compare(itemTypeName(x), Qt::CaseInsensitive) == 0) {
            t = x;
            return true;
        }
    return false;
}

} // namespace

// Each grid sits under add, delete and move-up buttons; the right side of the splitter holds the
// problems label above a scrollable page-one preview, sized 3:2 against the tabs.
TGRDesigner::TGRDesigner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("myGRDesigner"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(this);
    lay->addWidget(split);
    m_tabs = new QTabWidget(split);
    m_tabs->addTab(buildPageTab(), QStringLiteral("页面"));

    m_params = makeGrid({QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("默认值")}, QStringLiteral("gridParams"));
    m_tabs->addTab(gridWithButtons(m_params), QStringLiteral("参数"));

    auto *calc = new QWidget;
    auto *calcLay = new QVBoxLayout(calc);
    m_computed = makeGrid({QStringLiteral("名称"), QStringLiteral("表达式")}, QStringLiteral("gridComputed"));
    m_sort = makeGrid({QStringLiteral("排序字段"), QStringLiteral("降序")}, QStringLiteral("gridSort"));
    calcLay->addWidget(new QLabel(QStringLiteral("计算字段")));
    calcLay->addWidget(gridWithButtons(m_computed));
    calcLay->addWidget(new QLabel(QStringLiteral("排序")));
    calcLay->addWidget(gridWithButtons(m_sort));
    m_tabs->addTab(calc, QStringLiteral("计算与排序"));

    m_columns = makeGrid({QStringLiteral("名称"), QStringLiteral("标题"), QStringLiteral("字段"), QStringLiteral("宽度"),
                          QStringLiteral("对齐"), QStringLiteral("格式"), QStringLiteral("类型"), QStringLiteral("自动增高")},
                         QStringLiteral("gridColumns"));
    m_tabs->addTab(gridWithButtons(m_columns), QStringLiteral("明细列"));

    m_groups = makeGrid({QStringLiteral("名称"), QStringLiteral("分组字段"), QStringLiteral("组头文字"),
                         QStringLiteral("组尾文字"), QStringLiteral("换页")},
                        QStringLiteral("gridGroups"));
    m_tabs->addTab(gridWithButtons(m_groups), QStringLiteral("分组"));

    auto *tot = new QWidget;
    auto *totLay = new QFormLayout(tot);
    m_grandText = new QLineEdit;
    m_grandText->setObjectName(QStringLiteral("edGrandText"));
    m_pageText = new QLineEdit;
    m_pageText->setObjectName(QStringLiteral("edPageText"));
    totLay->addRow(QStringLiteral("总计文字"), m_grandText);
    totLay->addRow(QStringLiteral("页合计文字"), m_pageText);
    m_broughtText = new QLineEdit;
    m_broughtText->setObjectName(QStringLiteral("edBroughtText"));
    m_carriedText = new QLineEdit;
    m_carriedText->setObjectName(QStringLiteral("edCarriedText"));
    totLay->addRow(QStringLiteral("承上页文字"), m_broughtText);
    totLay->addRow(QStringLiteral("过次页文字"), m_carriedText);
    for (QLineEdit *e : {m_grandText, m_pageText, m_broughtText, m_carriedText})
        connect(e, &QLineEdit::textChanged, this, [this] { markDirty(); });
    m_totals = makeGrid({QStringLiteral("位置"), QStringLiteral("列"), QStringLiteral("表达式"), QStringLiteral("格式")},
                        QStringLiteral("gridTotals"));
    totLay->addRow(gridWithButtons(m_totals));
    // The position values listed here are those formsTemplate's totals loop accepts; it also takes
    // "承上页" as a synonym for "过次页".
    totLay->addRow(new QLabel(QStringLiteral("位置：总计、页合计、过次页（承上页与过次页的累计），或分组序号（1 为最外层）")));
    m_tabs->addTab(tot, QStringLiteral("合计"));

    // formsTemplate reads these columns by index 0 to 13, so their order is fixed; for a Line item
    // the width and height columns hold the end point x2 and y2 instead.
    m_items = makeGrid({QStringLiteral("区"), QStringLiteral("类型"), QStringLiteral("X"), QStringLiteral("Y"),
                        QStringLiteral("宽"), QStringLiteral("高"), QStringLiteral("文字"), QStringLiteral("字段"),
                        QStringLiteral("格式"), QStringLiteral("字号"), QStringLiteral("粗体"), QStringLiteral("对齐"),
                        QStringLiteral("条码类型"), QStringLiteral("自动增高")},
                       QStringLiteral("gridItems"));
    m_tabs->addTab(gridWithButtons(m_items), QStringLiteral("报表区"));

    auto *right = new QWidget(split);
    auto *rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(0, 0, 0, 0);
    m_problems = new QLabel(right);
    m_problems->setObjectName(QStringLiteral("designProblems"));
    m_problems->setWordWrap(true);
    m_problems->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_problems->setVisible(false);
    rightLay->addWidget(m_problems);
    auto *scroll = new QScrollArea(right);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("designPreview"));
    scroll->setWidget(m_preview);
    rightLay->addWidget(scroll, 1);
    split->addWidget(m_tabs);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({600, 400});
}

QWidget *TGRDesigner::buildPageTab()
{
    auto *w = new QWidget;
    auto *f = new QFormLayout(w);
    // Every page spin box has one decimal, a range from 0 to max, and marks the form dirty when
    // changed.
    auto spin = [&](const QString &name, double max) {
        auto *s = new QDoubleSpinBox;
        s->setObjectName(name);
        s->setDecimals(1);
        s->setRange(0, max);
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { markDirty(); });
        return s;
    };
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("edTitle"));
    connect(m_title, &QLineEdit::textChanged, this, [this] { markDirty(); });
    m_paper = new QComboBox;
    m_paper->setObjectName(QStringLiteral("cbPaper"));
    m_paper->addItems({QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("Letter"), QStringLiteral("Custom")});
    // A named paper fills in its size in millimetres (A5 148×210, Letter 215.9×279.4, otherwise
    // 210×297); "Custom" leaves the values alone. While Reload runs no preset is applied, so the
    // loaded width and height stay as they are.
    connect(m_paper, &QComboBox::currentTextChanged, this, [this](const QString &p) {
        if (!m_loading && p != QLatin1String("Custom")) {
            m_width->setValue(p == QLatin1String("A5") ? 148 : p == QLatin1String("Letter") ? 215.9 : 210);
            m_height->setValue(p == QLatin1String("A5") ? 210 : p == QLatin1String("Letter") ? 279.4 : 297);
        }
        markDirty();
    });
    m_orientation = new QComboBox;
    m_orientation->setObjectName(QStringLiteral("cbOrientation"));
    m_orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    connect(m_orientation, &QComboBox::currentIndexChanged, this, [this] { markDirty(); });
    m_width = spin(QStringLiteral("sbWidth"), 5000);
    m_height = spin(QStringLiteral("sbHeight"), 5000);
    m_marginL = spin(QStringLiteral("sbMarginLeft"), 200);
    m_marginT = spin(QStringLiteral("sbMarginTop"), 200);
    m_marginR = spin(QStringLiteral("sbMarginRight"), 200);
    m_marginB = spin(QStringLiteral("sbMarginBottom"), 200);
    m_fontSize = spin(QStringLiteral("sbFontSize"), 72);
    m_rowHeight = spin(QStringLiteral("sbRowHeight"), 200);
    m_headerHeight = spin(QStringLiteral("sbHeaderHeight"), 200);
    m_printer = new QLineEdit;
    m_printer->setObjectName(QStringLiteral("edPrinter"));
    connect(m_printer, &QLineEdit::textChanged, this, [this] { markDirty(); });
    m_pageHeaderFirst = new QCheckBox(QStringLiteral("页眉在第一页也打印"));
    m_pageHeaderFirst->setObjectName(QStringLiteral("cbPageHeaderFirst"));
    connect(m_pageHeaderFirst, &QCheckBox::toggled, this, [this] { markDirty(); });
    m_detail = new QCheckBox(QStringLiteral("有明细网格"));
    m_detail->setObjectName(QStringLiteral("cbDetail"));
    connect(m_detail, &QCheckBox::toggled, this, [this] { markDirty(); });
    f->addRow(QStringLiteral("标题"), m_title);
    f->addRow(QStringLiteral("纸张"), m_paper);
    f->addRow(QStringLiteral("方向"), m_orientation);
    f->addRow(QStringLiteral("宽（毫米）"), m_width);
    f->addRow(QStringLiteral("高（毫米）"), m_height);
    f->addRow(QStringLiteral("左边距"), m_marginL);
    f->addRow(QStringLiteral("上边距"), m_marginT);
    f->addRow(QStringLiteral("右边距"), m_marginR);
    f->addRow(QStringLiteral("下边距"), m_marginB);
    f->addRow(QStringLiteral("字号"), m_fontSize);
    f->addRow(QStringLiteral("行高"), m_rowHeight);
    f->addRow(QStringLiteral("标题行高"), m_headerHeight);
    // Four band-height spin boxes named "sbBand_<key>", range 0 to 1000, in kBandKeys order so
    // m_bandHeights[i] matches the bands arrays.
    for (int i = 0; i < 4; ++i) {
        m_bandHeights[i] = spin(QStringLiteral("sbBand_%1").arg(QLatin1String(kBandKeys[i])), 1000);
        f->addRow(QString::fromUtf8(kBandNames[i]) + QStringLiteral("高度"), m_bandHeights[i]);
    }
    f->addRow(QStringLiteral("打印机"), m_printer);
    f->addRow(m_pageHeaderFirst);
    f->addRow(m_detail);
    return w;
}

// Grids start with no rows; any cell edit marks the form dirty.
QTableWidget *TGRDesigner::makeGrid(const QStringList &headers, const QString &objectName)
{
    auto *t = new QTableWidget(0, int(headers.size()));
    t->setObjectName(objectName);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    connect(t, &QTableWidget::itemChanged, this, [this] { markDirty(); });
    return t;
}

QWidget *TGRDesigner::gridWithButtons(QTableWidget *grid)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto *h = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("增加"));
    auto *del = new QPushButton(QStringLiteral("删除"));
    auto *up = new QPushButton(QStringLiteral("上移"));
    h->addWidget(add);
    h->addWidget(del);
    h->addWidget(up);
    h->addStretch();
    v->addLayout(h);
    v->addWidget(grid);
    // A new row goes below the current one, or at the end when none is selected; its cells have no
    // items and read as empty, so formsTemplate skips it until its key cells are filled.
    connect(add, &QPushButton::clicked, this, [this, grid] {
        const int r = grid->currentRow() >= 0 ? grid->currentRow() + 1 : grid->rowCount();
        grid->insertRow(r);
        markDirty();
    });
    connect(del, &QPushButton::clicked, this, [this, grid] {
        if (grid->currentRow() >= 0) {
            grid->removeRow(grid->currentRow());
            markDirty();
        }
    });
    connect(up, &QPushButton::clicked, this, [this, grid] {
        const int r = grid->currentRow();
        // Nothing to move for the first row or when no row is selected.
        if (r <= 0)
            return;
        // Items are taken and put back rather than copied as text, so the UserRole origin in
        // column 0 moves with its row.
        for (int c = 0; c < grid->columnCount(); ++c) {
            QTableWidgetItem *a = grid->takeItem(r, c);
            QTableWidgetItem *b = grid->takeItem(r - 1, c);
            grid->setItem(r - 1, c, a);
            grid->setItem(r, c, b);
        }
        grid->setCurrentCell(r - 1, 0);
        markDirty();
    });
    return w;
}

// The designer does not own the report. With none set, Post fails with a message, unknownFields
// returns nothing and the preview is skipped.
void TGRDesigner::SetReport(TGridppReport *report)
{
    m_report = report;
}

// Edits made while Reload fills the widgets are ignored. DirtyChanged(true) fires only on the
// clean-to-dirty change, yet every edit queues a preview.
void TGRDesigner::markDirty()
{
    if (m_loading)
        return;
    const bool was = m_dirty;
    m_dirty = true;
    if (!was)
        emit DirtyChanged(true);
    schedulePreview();
}

// Coalesces edits: any number within one event-loop turn cause a single updatePreview. The flag is
// cleared before updatePreview runs, so an edit made during it queues another.
void TGRDesigner::schedulePreview()
{
    if (m_previewPending)
        return;
    m_previewPending = true;
    QTimer::singleShot(0, this, [this] {
        m_previewPending = false;
        updatePreview();
    });
}

// m_base becomes the report's template, or a default template when the report has none loaded;
// m_loading stays set while widgets are filled so their change signals do not mark the form dirty.
void TGRDesigner::Reload()
{
    m_loading = true;
    m_base = m_report && m_report->IsLoaded() ? m_report->Template() : ReportTemplate();
    m_loadWarnings = m_report ? m_report->LoadWarnings() : QStringList();
    const ReportTemplate &t = m_base;
    m_title->setText(t.title);
    // The paper name matches case-insensitively; a name not in the list selects index 3, "Custom".
    const int paper = m_paper->findText(t.page.paper, Qt::MatchFixedString);
    m_paper->setCurrentIndex(paper >= 0 ? paper : 3);
    m_orientation->setCurrentIndex(t.page.landscape ? 1 : 0);
    m_width->setValue(t.page.width);
    m_height->setValue(t.page.height);
    m_marginL->setValue(t.page.marginLeft);
    m_marginT->setValue(t.page.marginTop);
    m_marginR->setValue(t.page.marginRight);
    m_marginB->setValue(t.page.marginBottom);
    m_fontSize->setValue(t.page.fontSize);
    m_rowHeight->setValue(t.rowHeight);
    m_headerHeight->setValue(t.headerHeight);
    const BandDef *bands[] = {&t.reportHeader, &t.pageHeader, &t.pageFooter, &t.reportFooter};
    for (int i = 0; i < 4; ++i)
        m_bandHeights[i]->setValue(bands[i]->height);
    m_printer->setText(t.page.printer);
    m_detail->setChecked(t.detailEnabled);
    m_grandText->setText(t.grandTotal.text);
    m_pageText->setText(t.pageTotal.text);
    m_broughtText->setText(t.carryForward.brought);
    m_carriedText->setText(t.carryForward.carried);
    m_pageHeaderFirst->setChecked(t.pageHeader.firstPage);

    // Parameter, computed and sort rows get no origin; column and group rows carry their index in
    // m_base.
    m_params->setRowCount(int(t.parameters.size()));
    for (int i = 0; i < t.parameters.size(); ++i)
        setRow(m_params, i, {t.parameters[i].name, t.parameters[i].type, t.parameters[i].value});
    m_computed->setRowCount(int(t.computed.size()));
    for (int i = 0; i < t.computed.size(); ++i)
        setRow(m_computed, i, {t.computed[i].name, t.computed[i].expression});
    m_sort->setRowCount(int(t.sort.size()));
    for (int i = 0; i < t.sort.size(); ++i)
        setRow(m_sort, i, {t.sort[i].field, t.sort[i].descending ? QStringLiteral("1") : QStringLiteral("0")});
    m_columns->setRowCount(int(t.columns.size()));
    for (int i = 0; i < t.columns.size(); ++i) {
        const ColumnDef &c = t.columns[i];
        setRow(m_columns, i,
               {c.name, c.caption, c.field, num(c.width), alignName(c.align), c.format, columnKindName(c.kind),
                c.canGrow ? QStringLiteral("1") : QStringLiteral("0")},
               i);
    }
    m_groups->setRowCount(int(t.groups.size()));
    for (int i = 0; i < t.groups.size(); ++i) {
        const GroupDef &g = t.groups[i];
        setRow(m_groups, i, {g.name, g.by, g.header, g.footer, g.newPage ? QStringLiteral("1") : QStringLiteral("0")}, i);
    }
    // All totals share one grid, tagged by position: "总计", "页合计", "过次页", or the 1-based group
    // number, so totals of the first group (index 0) show "1".
    m_totals->setRowCount(0);
    auto addTotals = [&](const QString &where, const QList<TotalDef> &totals) {
        for (const TotalDef &td : totals) {
            const int r = m_totals->rowCount();
            m_totals->insertRow(r);
            setRow(m_totals, r, {where, td.column, td.expression, td.format});
        }
    };
    addTotals(QStringLiteral("总计"), t.grandTotal.totals);
    addTotals(QStringLiteral("页合计"), t.pageTotal.totals);
    addTotals(QStringLiteral("过次页"), t.carryForward.totals);
    for (int g = 0; g < t.groups.size(); ++g)
        addTotals(QString::number(g + 1), t.groups[g].totals);

    m_items->setRowCount(0);
    // Each item row's origin is "<band key>:<index>", for example "pageHeader:1" for the second
    // page-header item or "gh0" followed by ":i" for the first group's header. A font size of zero
    // or less shows as an empty cell.
    auto addItems = [&](const QString &where, const QList<ItemDef> &items, const QString &key) {
        for (int i = 0; i < items.size(); ++i) {
            const ItemDef &it = items[i];
            const int r = m_items->rowCount();
            m_items->insertRow(r);
            setRow(m_items, r,
                   {where, itemTypeName(it.type), num(it.x), num(it.y),
                    num(it.type == ItemType::Line ? it.x2 : it.width), num(it.type == ItemType::Line ? it.y2 : it.height),
                    it.text, it.field, it.format, it.fontSize > 0 ? num(it.fontSize) : QString(),
                    it.bold ? QStringLiteral("1") : QStringLiteral("0"), alignName(it.align), it.symbology,
                    it.canGrow ? QStringLiteral("1") : QStringLiteral("0")},
                   key + QLatin1Char(':') + QString::number(i));
        }
    };
    const QList<ItemDef> *bandItems[] = {&t.reportHeader.items, &t.pageHeader.items, &t.pageFooter.items, &t.reportFooter.items};
    for (int b = 0; b < 4; ++b)
        addItems(QString::fromUtf8(kBandNames[b]), *bandItems[b], QLatin1String(kBandKeys[b]));
    for (int g = 0; g < t.groups.size(); ++g) {
        addItems(QStringLiteral("组头%1").arg(g + 1), t.groups[g].headerBand.items, QStringLiteral("gh%1").arg(g));
        addItems(QStringLiteral("组尾%1").arg(g + 1), t.groups[g].footerBand.items, QStringLiteral("gf%1").arg(g));
    }
    // Loading ends before the dirty flag is cleared. A clean form emits no DirtyChanged, and
    // m_error is reset.
    m_loading = false;
    const bool was = m_dirty;
    m_dirty = false;
    m_error.clear();
    if (was)
        emit DirtyChanged(false);
    schedulePreview();
}

// Starts from a copy of m_base so anything the form does not show is kept, then overwrites it from
// the widgets. Checks run in order: the first failure stores its message in *error when error is
// non-null and returns false, leaving out untouched.
bool TGRDesigner::formsTemplate(ReportTemplate &out, QString *error) const
{
    auto fail = [&](const QString &e) {
        if (error)
            *error = e;
        return false;
    };
    ReportTemplate t = m_base;
    t.title = m_title->text();
    t.page.paper = m_paper->currentText();
    t.page.landscape = m_orientation->currentIndex() == 1;
    t.page.width = m_width->value();
    t.page.height = m_height->value();
    t.page.marginLeft = m_marginL->value();
    t.page.marginTop = m_marginT->value();
    t.page.marginRight = m_marginR->value();
    t.page.marginBottom = m_marginB->value();
    t.page.fontSize = m_fontSize->value();
    t.page.printer = m_printer->text().trimmed();
    t.rowHeight = m_rowHeight->value();
    t.headerHeight = m_headerHeight->value();
    t.detailEnabled = m_detail->isChecked();
    t.grandTotal.text = m_grandText->text();
    t.pageTotal.text = m_pageText->text();
    t.carryForward.brought = m_broughtText->text();
    t.carryForward.carried = m_carriedText->text();
    t.pageHeader.firstPage = m_pageHeaderFirst->isChecked();
    // A width or height of 20 mm or less is refused.
    if (t.page.width <= 20 || t.page.height <= 20)
        return fail(QStringLiteral("页面尺寸无效"));
    if (t.rowHeight <= 0)
        return fail(QStringLiteral("明细网格的行高无效"));

    t.parameters.clear();
    // Rows with an empty name are dropped; a blank type becomes "text", and any type is
    // lower-cased. The default value is taken untrimmed.
    for (int r = 0; r < m_params->rowCount(); ++r) {
        if (cell(m_params, r, 0).isEmpty())
            continue;
        ParameterDef p;
        p.name = cell(m_params, r, 0);
        p.type = cell(m_params, r, 1).isEmpty() ? QStringLiteral("text") : cell(m_params, r, 1).toLower();
        p.value = m_params->item(r, 2) ? m_params->item(r, 2)->text() : QString();
        t.parameters << p;
    }
    t.computed.clear();
    for (int r = 0; r < m_computed->rowCount(); ++r)
        if (!cell(m_computed, r, 0).isEmpty())
            t.computed << ComputedDef{cell(m_computed, r, 0), cell(m_computed, r, 1)};
    t.sort.clear();
    for (int r = 0; r < m_sort->rowCount(); ++r)
        if (!cell(m_sort, r, 0).isEmpty())
            t.sort << SortDef{cell(m_sort, r, 0), cell(m_sort, r, 1) == QLatin1String("1")};

    t.columns.clear();
    // A column row is skipped only when both its name and its field are empty. A row with an
    // origin starts from that loaded column, so properties outside the grid persist; value() gives
    // a default ColumnDef for an index out of range.
    for (int r = 0; r < m_columns->rowCount(); ++r) {
        if (cell(m_columns, r, 0).isEmpty() && cell(m_columns, r, 2).isEmpty())
            continue;
        const QVariant origin = m_columns->item(r, 0) ? m_columns->item(r, 0)->data(Qt::UserRole) : QVariant();
        ColumnDef c = origin.isValid() ? m_base.columns.value(origin.toInt()) : ColumnDef();
        c.field = cell(m_columns, r, 2);
        // The name falls back to the field. The caption falls back to the name only when the cell
        // has no item, so a cleared but existing cell gives an empty caption.
        c.name = cell(m_columns, r, 0).isEmpty() ? c.field : cell(m_columns, r, 0);
        c.caption = m_columns->item(r, 1) ? m_columns->item(r, 1)->text() : c.name;
        c.width = toD(cell(m_columns, r, 3), 25);
        if (!kindOf(cell(m_columns, r, 6), c.kind))
            return fail(QStringLiteral("列“%1”的类型“%2”未知").arg(c.name, cell(m_columns, r, 6)));
        // Blank or unknown alignment text means right for Number columns and left for the rest.
        c.align = alignOf(cell(m_columns, r, 4), c.kind == ColumnKind::Number ? Qt::AlignRight : Qt::AlignLeft);
        c.format = m_columns->item(r, 5) ? m_columns->item(r, 5)->text() : QString();
        // "1" grows, "0" does not; left empty, text columns grow.
        c.canGrow = cell(m_columns, r, 7).isEmpty() ? c.kind == ColumnKind::Text : cell(m_columns, r, 7) == QLatin1String("1");
        // Width comes from toD with default 25, so only an explicit zero or negative value fails
        // here.
        if (c.width <= 0)
            return fail(QStringLiteral("列“%1”的宽度无效").arg(c.name));
        t.columns << c;
    }

    t.groups.clear();
    QList<int> groupOrigin;
    for (int r = 0; r < m_groups->rowCount(); ++r) {
        if (cell(m_groups, r, 1).isEmpty() && cell(m_groups, r, 0).isEmpty())
            continue;
        const QVariant origin = m_groups->item(r, 0) ? m_groups->item(r, 0)->data(Qt::UserRole) : QVariant();
        GroupDef g = origin.isValid() ? m_base.groups.value(origin.toInt()) : GroupDef();
        g.name = cell(m_groups, r, 0);
        g.by = cell(m_groups, r, 1);
        g.header = m_groups->item(r, 2) ? m_groups->item(r, 2)->text() : QString();
        g.footer = m_groups->item(r, 3) ? m_groups->item(r, 3)->text() : QString();
        g.newPage = cell(m_groups, r, 4) == QLatin1String("1");
        // Group totals and band items are rebuilt from the totals and items grids below, whatever
        // the origin group held.
        g.totals.clear();
        g.headerBand.items.clear();
        g.footerBand.items.clear();
        t.groups << g;
        groupOrigin << (origin.isValid() ? origin.toInt() : -1);
    }

    t.grandTotal.totals.clear();
    t.pageTotal.totals.clear();
    t.carryForward.totals.clear();
    // A totals row is skipped when both its position and column are empty. A numeric position must
    // lie between 1 and the number of groups just formed, counted after skipped rows; for example
    // "2" with one group fails.
    for (int r = 0; r < m_totals->rowCount(); ++r) {
        const QString where = cell(m_totals, r, 0);
        if (where.isEmpty() && cell(m_totals, r, 1).isEmpty())
            continue;
        TotalDef td{cell(m_totals, r, 1), cell(m_totals, r, 2), m_totals->item(r, 3) ? m_totals->item(r, 3)->text() : QString()};
        if (where == QStringLiteral("总计")) {
            t.grandTotal.totals << td;
        } else if (where == QStringLiteral("页合计")) {
            t.pageTotal.totals << td;
        } else if (where == QStringLiteral("过次页") || where == QStringLiteral("承上页")) {
            t.carryForward.totals << td;
        } else {
            bool ok = false;
            const int g = where.toInt(&ok);
            if (!ok || g < 1 || g > t.groups.size())
                return fail(QStringLiteral("合计的位置“%1”无效").arg(where));
            t.groups[g - 1].totals << td;
        }
    }

    // Band items are rebuilt from the items grid; band heights come from the spin boxes.
    BandDef *bands[] = {&t.reportHeader, &t.pageHeader, &t.pageFooter, &t.reportFooter};
    for (int b = 0; b < 4; ++b) {
        bands[b]->items.clear();
        bands[b]->height = m_bandHeights[b]->value();
    }
    for (int r = 0; r < m_items->rowCount(); ++r) {
        const QString where = cell(m_items, r, 0);
        if (where.isEmpty())
            continue;
        // The origin tag finds the loaded item: one of the four band keys, or "gh"/"gf" followed
        // by a group index. A missing band or index yields a default ItemDef, whose hidden
        // properties are then its defaults.
        const QString origin = m_items->item(r, 0) ? m_items->item(r, 0)->data(Qt::UserRole).toString() : QString();
        ItemDef it;
        if (!origin.isEmpty()) {
            // Keep what the grid does not show (picture bytes, line width) from the loaded item.
            const QString key = origin.section(QLatin1Char(':'), 0, 0);
            const int idx = origin.section(QLatin1Char(':'), 1).toInt();
            for (int b = 0; b < 4; ++b)
                if (key == QLatin1String(kBandKeys[b])) {
                    const BandDef *src[] = {&m_base.reportHeader, &m_base.pageHeader, &m_base.pageFooter, &m_base.reportFooter};
                    it = src[b]->items.value(idx);
                }
            if (key.startsWith(QLatin1String("gh")))
                it = m_base.groups.value(key.mid(2).toInt()).headerBand.items.value(idx);
            else if (key.startsWith(QLatin1String("gf")))
                it = m_base.groups.value(key.mid(2).toInt()).footerBand.items.value(idx);
        }
        if (!itemTypeOf(cell(m_items, r, 1), it.type))
            return fail(QStringLiteral("报表区第%1项的类型“%2”未知").arg(r + 1).arg(cell(m_items, r, 1)));
        it.x = toD(cell(m_items, r, 2), 0);
        it.y = toD(cell(m_items, r, 3), 0);
        // For a line, blank end coordinates default to the start point, giving a zero-length line;
        // other items default to 40 wide and 6 high.
        if (it.type == ItemType::Line) {
            it.x2 = toD(cell(m_items, r, 4), it.x);
            it.y2 = toD(cell(m_items, r, 5), it.y);
        } else {
            it.width = toD(cell(m_items, r, 4), 40);
            it.height = toD(cell(m_items, r, 5), 6);
        }
        it.text = m_items->item(r, 6) ? m_items->item(r, 6)->text() : QString();
        it.field = cell(m_items, r, 7);
        it.format = m_items->item(r, 8) ? m_items->item(r, 8)->text() : QString();
        // A blank font size becomes 0, the value Reload shows as empty. A blank barcode type keeps
        // the symbology of the origin item.
        it.fontSize = toD(cell(m_items, r, 9), 0);
        it.bold = cell(m_items, r, 10) == QLatin1String("1");
        it.align = alignOf(cell(m_items, r, 11), Qt::AlignLeft);
        if (!cell(m_items, r, 12).isEmpty())
            it.symbology = cell(m_items, r, 12);
        it.canGrow = cell(m_items, r, 13) == QLatin1String("1");
        // The target band is one of the four band names exactly, or "组头N"/"组尾N" with N between 1
        // and the group count; mid(2) skips the two-character prefix, so "组尾2" gives 2, and text
        // that does not parse gives 0 and is refused.
        BandDef *target = nullptr;
        for (int b = 0; b < 4; ++b)
            if (where == QString::fromUtf8(kBandNames[b]))
                target = bands[b];
        if (!target && (where.startsWith(QStringLiteral("组头")) || where.startsWith(QStringLiteral("组尾")))) {
            const int g = where.mid(2).toInt();
            if (g >= 1 && g <= t.groups.size())
                target = where.startsWith(QStringLiteral("组头")) ? &t.groups[g - 1].headerBand : &t.groups[g - 1].footerBand;
        }
        if (!target)
            return fail(QStringLiteral("报表区第%1项的区“%2”无效").arg(r + 1).arg(where));
        target->items << it;
    }
    // The template's own validate() has the last word; any message it returns fails the form.
    const QString problem = t.validate();
    if (!problem.isEmpty())
        return fail(problem);
    out = t;
    return true;
}

// On success the report takes the template, m_base follows it so later forms start from what was
// posted, and the dirty state is cleared. On failure m_error holds the reason, the report is
// unchanged and the form stays dirty.
bool TGRDesigner::Post()
{
    m_error.clear();
    if (!m_report) {
        m_error = QStringLiteral("设计器没有报表");
        return false;
    }
    ReportTemplate t;
    if (!formsTemplate(t, &m_error))
        return false;
    m_report->SetTemplate(t);
    m_base = t;
    const bool was = m_dirty;
    m_dirty = false;
    if (was)
        emit DirtyChanged(false);
    return true;
}

// Returns nothing when there is no report or the form does not make a valid template. Names are
// checked against the columns of the report's last data set, which are empty before one is given.
QStringList TGRDesigner::unknownFields() const
{
    ReportTemplate t;
    if (!m_report || !formsTemplate(t, nullptr))
        return {};
    return t.unknownFields(m_report->DataFieldNames());
}

// When the form is invalid, the preview area shows the error text in place of a picture, and the
// problems label repeats it.
void TGRDesigner::updatePreview()
{
    if (!m_report)
        return;
    ReportTemplate t;
    QString err;
    if (!formsTemplate(t, &err)) {
        m_previewTexts.clear();
        m_preview->setPixmap(QPixmap());
        m_preview->setText(err);
        m_preview->adjustSize();
        m_problems->setText(err);
        m_problems->setVisible(true);
        return;
    }
    // A name the rows of the template's kind do not have prints as an error; what does not fit
    // the paper is an error to fix, though the template still prints; what the loader ignored is
    // listed too.
    const QStringList dataFields = m_report->DataFieldNames();
    QStringList problems = t.unknownFields(dataFields);
    problems << t.layoutProblems();
    // A load warning about the printable width is left out, since layoutProblems() above already
    // judges the layout of the form as it stands; every other load warning is listed.
    for (const QString &w : m_loadWarnings)
        if (!w.contains(QStringLiteral("可打印宽度")))
            problems << w;
    // Preview on a copy, so the report itself changes only on Post().
    TGridppReport copy;
    copy.SetTemplate(t);
    copy.SetTitle(m_report->Title());
    for (int i = 0; i < m_report->ParameterCount(); ++i) {
        const QString name = m_report->Template().parameters.value(i).name;
        if (copy.ParameterIndex(name) > 0)
            copy.ParameterByName(name).SetAsString(report::valueText(m_report->ParameterValueAt(i)));
    }
    // The preview reads the columns of the report's rows (the view of the template's kind) and no
    // other name: a field only the template names is unknown there, as it is on paper. Without
    // rows every name counts as known; with columns but no rows, one empty row shows the layout.
    DataSet data;
    // The copy gets the report's columns in data-set order and at most its first 200 records, read
    // by field index. Columns with no records give one row of null values.
    for (const QString &name : dataFields)
        data.addField(name);
    for (int r = 0; r < qMin(m_report->RecordCount(), 200); ++r) {
        QVariantList row;
        for (const QString &name : dataFields)
            row << m_report->RecordValue(r, m_report->FieldIndex(name));
        data.appendRow(row);
    }
    if (!dataFields.isEmpty() && data.recordCount() == 0)
        data.appendRow(QVariantList(dataFields.size()));
    copy.SetDataSet(data);
    // The whole copy is laid out; a layout error is added to the problems rather than stopping the
    // preview.
    ReportPages pages;
    pages.layout(copy);
    // A template that cannot be printed whole (a row no page has room for, too many pages) says
    // why here, before anyone prints it.
    if (!pages.error().isEmpty())
        problems << pages.error();
    m_problems->setText(problems.join(QLatin1Char('\n')));
    m_problems->setVisible(!problems.isEmpty());
    // m_previewTexts collects page one's item texts, each item's lines joined into one string.
    m_previewTexts.clear();
    if (pages.pageCount() > 0)
        for (const PageItem &item : pages.pageItems(0))
            if (!item.lines.isEmpty())
                m_previewTexts << item.lines.join(QString());
    // Page one is drawn at scale 2.5; with no pages the picture is cleared.
    if (pages.pageCount() > 0) {
        m_preview->setPixmap(QPixmap::fromImage(pages.renderImage(0, 2.5)));
        m_preview->adjustSize();
    } else {
        m_preview->setPixmap(QPixmap());
    }
}

} // namespace tavrin
