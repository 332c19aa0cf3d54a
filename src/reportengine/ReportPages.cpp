/*
 * Cuts a built report layout into pages and turns each page into drawable items. layout() builds
 * the layout rows when the template has a detail grid, measures each row once (wrapped cells plus
 * any group band below it), then places rows page by page. Rows that reach past the limit go to a
 * new page: a footer keeps its last detail row with it, and a row keeps the group headers just
 * above it. Anything that cannot fit, or a page count beyond kMaxPages, refuses the whole report
 * with an error and no pages. PageInfo keeps only row references and y positions, so pageItems()
 * rebuilds one page's cells, bands and total lines on demand, setting the evaluation scope to the
 * page, a group or the whole report; paint() and renderImage() draw those items scaled by k device
 * units per millimetre.
 */
#include "reportengine/ReportPages.h"

#include "reportengine/Barcode.h"
#include "reportengine/Expression.h"
#include "reportengine/Format.h"
#include "reportengine/PrintSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportJob.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin::report {
namespace {

constexpr double kPad = 1.0;      // mm of padding left and right inside a cell
// Tolerance in millimetres, so that rounding alone never pushes a row off its page.
constexpr double kEps = 1e-6;
const QColor kHeaderFill(0xee, 0xee, 0xee);

// With no format, the value's plain text. Non-string numbers are formatted as numbers. A string
// that converts to a number is offered to parseDate first and is formatted as a number only when
// it is not a valid date.
QString itemValueText(const QVariant &v, const QString &format)
{
    if (format.isEmpty())
        return valueText(v);
    bool ok = false;
    const double d = toNumber(v, &ok);
    if (ok && v.typeId() != QMetaType::QString)
        return formatNumber(d, format);
    const QDateTime dt = parseDate(v);
    if (dt.isValid())
        return formatDate(dt, format);
    if (ok)
        return formatNumber(d, format);
    return valueText(v);
}

// Only text and field items that may grow make a band's height depend on its content; any other
// band keeps its designed height.
bool bandGrows(const BandDef &b)
{
    for (const ItemDef &it : b.items)
        if (it.canGrow && (it.type == ItemType::Text || it.type == ItemType::Field))
            return true;
    return false;
}

PageItem cellItem(const QRectF &r)
{
    PageItem p;
    p.kind = PageItem::Cell;
    p.rect = r;
    return p;
}

bool textLike(ColumnKind k) { return k == ColumnKind::Text || k == ColumnKind::Number || k == ColumnKind::Date; }

} // namespace

// On glibc this hands freed heap memory back to the system; elsewhere it does nothing.
void giveMemoryBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

ReportPages::ReportPages() : m_fonts(std::make_unique<FontCache>()) {}

ReportPages::~ReportPages() = default;

FontSpec ReportPages::fontOf(double size, bool bold) const
{
    const PageDef &page = m_report->Template().page;
    // A size of 0 or less falls back to the page font size, and then to 9.
    return FontSpec{page.fontFamily, size > 0 ? size : (page.fontSize > 0 ? page.fontSize : 9), bold};
}

FontSpec ReportPages::detailFont(bool bold) const
{
    const ReportTemplate &t = m_report->Template();
    // When both sizes are unset, fontOf turns the 0 into 9.
    return fontOf(t.detailFontSize > 0 ? t.detailFontSize : t.page.fontSize, bold);
}

const TextTemplate &ReportPages::textTemplate(const QString &text) const
{
    // Each source text is parsed once; layout() empties the cache.
    auto it = m_texts.constFind(text);
    if (it == m_texts.constEnd())
        it = m_texts.insert(text, TextTemplate::parse(text));
    return *it;
}

const Expression &ReportPages::expression(const QString &text) const
{
    auto it = m_exprs.constFind(text);
    if (it == m_exprs.constEnd())
        it = m_exprs.insert(text, Expression::parse(text));
    return *it;
}

QRectF ReportPages::printableArea() const
{
    // With no report yet there are no margins, so the whole paper counts.
    if (!m_report)
        return QRectF(QPointF(0, 0), m_size);
    const PageDef &p = m_report->Template().page;
    return QRectF(p.marginLeft, p.marginTop, m_size.width() - p.marginLeft - p.marginRight,
                  m_size.height() - p.marginTop - p.marginBottom);
}

// Items are placed from the top down, and each growing text item pushes the items below it down by
// its growth. Example: a band 10 high whose item at y 2, height 5, grows to 9 records bottom 7 and
// moveBy 4; an item at y 8 then moves to y 12, and the band becomes 14 high if maxHeight allows.
ReportPages::BandBoxes ReportPages::layoutBand(const BandDef &band, double y, EvalContext &ctx, double maxHeight) const
{
    BandBoxes out;
    const double x0 = m_report->Template().page.marginLeft;
    // Items from the top down, so that an item knows how far the growing items above it moved.
    QVector<int> order(band.items.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    auto topOf = [&](const ItemDef &it) { return it.type == ItemType::Line ? qMin(it.y, it.y2) : it.y; };
    // Lines sort by their upper end; the stable sort keeps design order among items with the same
    // top.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return topOf(band.items[a]) < topOf(band.items[b]); });
    struct Grown {
        double bottom;   // the item's bottom as designed
        double moveBy;   // how far items below it move: its shift plus its growth
    };
    QVector<Grown> grown;
    double extra = 0;
    for (int i : order) {
        const ItemDef &it = band.items[i];
        double shift = 0;
        // Only items whose designed bottom is at or above this item's top push it down, so items
        // beside a growing one stay where they are.
        for (const Grown &g : grown)
            if (topOf(it) >= g.bottom - kEps)
                shift = qMax(shift, g.moveBy);
        const QRectF box(x0 + it.x, y + it.y + shift, it.width, it.height);
        switch (it.type) {
        case ItemType::Line: {
            PageItem p;
            p.kind = PageItem::Line;
            p.line = QLineF(x0 + it.x, y + it.y + shift, x0 + it.x2, y + it.y2 + shift);
            p.lineWidth = qMax(0.1, it.lineWidth);
            out.items << p;
            break;
        }
        case ItemType::Text:
        case ItemType::Field: {
            const QString text = it.type == ItemType::Text        ? textTemplate(it.text).evaluate(ctx)
                                 : !it.field.isEmpty() && !ctx.knows(it.field.toLower()) ? evaluationErrorText(unknownFieldText(it.field))
                                                                  : itemValueText(ctx.value(it.field.toLower()), it.format);
            // The text may grow as far as maxHeight allows below the item's top, and never less
            // than its own height.
            const FittedText f = fitText(text, fontOf(it.fontSize, it.bold), it.width, it.height, it.canGrow,
                                         qMax(it.height, maxHeight - it.y - shift), fonts());
            // Items that cannot grow keep their designed height; fitText reports through elided
            // whether their text was cut.
            const double h = it.canGrow ? qMax(it.height, f.textHeight) : it.height;
            if (h > it.height + kEps) {
                grown << Grown{it.y + it.height, shift + h - it.height};
                extra = qMax(extra, shift + h - it.height);
            }
            PageItem p;
            p.kind = PageItem::Text;
            p.rect = QRectF(box.left(), box.top(), it.width, h);
            p.lines = f.lines;
            p.font = f.font;
            p.align = int(it.align | Qt::AlignVCenter);
            p.elided = f.elided;
            out.items << p;
            break;
        }
        case ItemType::Picture: {
            QImage img;
            // Embedded image data takes precedence over the field; data that does not decode draws
            // nothing.
            if (!it.data.isEmpty())
                img = QImage::fromData(it.data);
            else if (!it.field.isEmpty())
                img = QImage::fromData(ctx.value(it.field.toLower()).toByteArray());
            if (!img.isNull()) {
                PageItem p;
                p.kind = PageItem::Picture;
                // Scaled to fit the box with its aspect kept, anchored at the box's top left.
                p.rect = QRectF(box.topLeft(), QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio));
                p.image = img;
                out.items << p;
            }
            break;
        }
        case ItemType::Barcode: {
            // The barcode's text template is tried first and the field second; with neither giving
            // text, no barcode is drawn.
            QString text = it.text.isEmpty() ? QString() : textTemplate(it.text).evaluate(ctx);
            if (text.isEmpty() && !it.field.isEmpty())
                text = valueText(ctx.value(it.field.toLower()));
            if (!text.isEmpty()) {
                PageItem p;
                p.kind = PageItem::Barcode;
                p.rect = box;
                p.code = printableText(text);
                p.symbology = it.symbology;
                p.font = fontOf(it.fontSize, false);
                out.items << p;
            }
            break;
        }
        }
    }
    // The band grows by the largest push but never past maxHeight, and never below its designed
    // height.
    out.height = qMin(band.height + extra, qMax(band.height, maxHeight));
    return out;
}

// Starts from the template's row height. Detail rows grow for can-grow text-like columns whose
// text wraps, and group header rows for a label wrapping across the whole grid; footer and total
// rows keep the row height. The result is capped at the larger of row height and maxHeight.
double ReportPages::rowHeight(int r, double maxHeight)
{
    const ReportTemplate &t = m_report->Template();
    const LayoutRow &lr = m_layout.rows()[r];
    double h = t.rowHeight;
    auto grow = [&](const QString &source, double width) {
        if (source.isEmpty())
            return;
        // Text longer than kMaxPrintedText is measured as printableText gives it.
        const QString text = source.size() > kMaxPrintedText ? printableText(source) : source;
        if (isFigure(text))
            return;   // a figure keeps to one line, shrunk to fit (fitText)
        TextMetrics &m = lr.kind == LayoutRow::Detail ? *m_plain : *m_bold;
        const double inner = width - 2 * kPad;
        // Most cells hold one short line: no breaking needed.
        bool simple = true;
        double w = 0;
        for (const QChar c : text) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.isSurrogate()) {
                simple = false;
                break;
            }
            w += m.advance(c.unicode());
            if (w > inner) {
                simple = false;
                break;
            }
        }
        if (simple)
            return;
        const double lh = m.lineHeight();
        // The room the row height leaves beyond one line, at least 1 mm. Example: row height 6 and
        // line height 4.2 give padding 1.8, so 3 lines make 3 × 4.2 + 1.8 = 14.4.
        const double padding = qMax(1.0, t.rowHeight - lh);
        // Wrapping stops at one line more than maxHeight holds, since more could not change the
        // capped result.
        const int most = int(maxHeight / lh) + 1;
        const int lines = wrapText(text, qMax(0.5, inner), m, nullptr, most);
        h = qMax(h, lines * lh + padding);
    };
    if (lr.kind == LayoutRow::Detail) {
        for (int i = 0; i < m_columns.size(); ++i) {
            const ColumnDef &c = t.columns[m_columns[i]];
            if (c.canGrow && textLike(c.kind))
                grow(m_layout.cellText(*m_report, r, m_columns[i]), c.width);
        }
    } else if (lr.kind == LayoutRow::GroupHeader) {
        grow(m_layout.rowLabel(r), m_gridRight - m_gridLeft);
    }
    return qMin(h, qMax(t.rowHeight, maxHeight));
}

void layoutReport(ReportPages &pages, const TGridppReport &report)
{
    // Work is records × (groups + 1). A report without a detail grid, or with less work than
    // kLongLayoutWork, is laid out directly by the caller.
    const qint64 work = qint64(report.RecordCount()) * (report.Template().groups.size() + 1);
    if (!report.HasDetailGrid() || work < kLongLayoutWork) {
        pages.layout(report);
        return;
    }
    // Each step goes both to the print seam and to the host runner; the runner's result is whether
    // the layout ended without an error.
    const bool done = hostRunLong(QStringLiteral("正在排版，共 %1 行…").arg(report.RecordCount()), [&](const LongStep &step) {
        pages.layout(report, [&](int done, int total) {
            printSeam().layoutStepped(done, total);
            return step(done, total);
        });
        return pages.error().isEmpty();
    });
    // When the runner gave up while the layout reported no error, laying out again with a step
    // that always answers false leaves no pages and the cancelled text as the error.
    if (!done && pages.error().isEmpty())
        pages.layout(report, [](int, int) { return false; });   // the runner ended it: no pages
}

void ReportPages::layout(const TGridppReport &report, const LongStep &step)
{
    // Only a pointer is kept: pageItems() and paint() read the report later, so it must outlive
    // these pages or be laid out again.
    m_report = &report;
    m_error.clear();
    m_pages.clear();
    m_columns.clear();
    m_columnX.clear();
    m_rowHeights.clear();
    m_bandHeights.clear();
    m_texts.clear();
    m_exprs.clear();
    const ReportTemplate &t = report.Template();
    const bool grid = report.HasDetailGrid();
    // No user sort here; a template without a detail grid gets an empty layout, so order and rows
    // are empty.
    if (grid)
        m_layout.build(report, -1, false, step);
    else
        m_layout.clear();
    if (!m_layout.error().isEmpty()) {
        m_error = m_layout.error();
        return;
    }

    m_size = t.paperSize();
    double x = t.page.marginLeft;
    // Hidden columns get no slot: m_columns maps a visible index to its template column and
    // m_columnX holds its left edge, so the grid's right edge is the sum of visible widths.
    for (int c = 0; c < t.columns.size(); ++c) {
        if (!t.columns[c].visible)
            continue;
        m_columns << c;
        m_columnX << x;
        x += t.columns[c].width;
    }
    m_gridLeft = t.page.marginLeft;
    m_gridRight = x;
    // Pointers into the font cache, used by rowHeight for measuring.
    m_plain = &fonts().metrics(detailFont(false));
    m_bold = &fonts().metrics(detailFont(true));

    const double top = t.page.marginTop;
    const double bottom = m_size.height() - t.page.marginBottom;
    const bool hasPageTotal = grid && !t.pageTotal.isEmpty();
    const bool carry = grid && t.carryForward.isEnabled();
    std::unique_ptr<EvalContext> ctx = report.CreateContext();
    const QVector<int> &order = m_layout.order();

    // Heights of the bands that do not change from page to page.
    auto fixedOrMeasured = [&](const BandDef &b, double maxHeight) {
        if (b.isEmpty())
            return 0.0;
        if (!bandGrows(b))
            return b.height;
        return layoutBand(b, 0, *ctx, maxHeight).height;
    };
    // No pages exist yet, so the whole-report context counts 1 page.
    wholeReport(*ctx, 0);
    const double page = bottom - top;
    // A report header or footer is measured in at most half a page.
    const double reportHeaderH = fixedOrMeasured(t.reportHeader, page / 2);
    const double reportFooterH = fixedOrMeasured(t.reportFooter, page / 2);
    // A band hidden on the first page counts 0 there. A growing band is measured with an empty
    // scope, the page's first record and a page count equal to its own number, since the real
    // count is not known yet.
    auto pageBandHeight = [&](const BandDef &b, int pageIndex, int record) {
        if (b.isEmpty() || (pageIndex == 0 && !b.firstPage))
            return 0.0;
        if (!bandGrows(b))
            return b.height;
        ctx->scopeBegin = ctx->scopeEnd = order.constData();
        ctx->row = record;
        ctx->pageNumber = ctx->pageCount = pageIndex + 1;
        return layoutBand(b, 0, *ctx, page / 4).height;
    };
    // The tallest a row may be: what an ordinary page leaves for rows.
    const double rowRoom = page - t.headerHeight - qMax(t.pageHeader.height, 0.0) - qMax(t.pageFooter.height, 0.0)
                           - (hasPageTotal ? t.rowHeight : 0) - (carry ? 2 * t.rowHeight : 0);

    // Every row measured once.
    const QVector<LayoutRow> &rows = m_layout.rows();
    m_rowHeights.resize(rows.size());
    m_bandHeights.fill(0.0f, rows.size());
    // Stops the layout when step cancels it at row r of count (reported within [from, to) thousandths).
    auto cancelled = [&](qsizetype r, qsizetype count, int from, int to) {
        // Only every 256th row reaches step, mapped into the [from, to) range of thousandths.
        if (!step || (r & 255) != 0 || step(from + int((to - from) * r / qMax<qsizetype>(1, count)), 1000))
            return false;
        m_error = cancelledText();
        m_pages.clear();
        return true;
    };
    for (int r = 0; r < rows.size(); ++r) {
        if (cancelled(r, rows.size(), 400, 800))
            return;
        const LayoutRow &lr = rows[r];
        double h = rowHeight(r, rowRoom);
        // A group header or footer may carry a band drawn below its line; a growing band is
        // measured in the group's scope, within what the row leaves of rowRoom.
        const BandDef *band = lr.kind == LayoutRow::GroupHeader   ? &t.groups[lr.level].headerBand
                              : lr.kind == LayoutRow::GroupFooter ? &t.groups[lr.level].footerBand
                                                                  : nullptr;
        if (band && !band->isEmpty()) {
            double bh = band->height;
            if (bandGrows(*band)) {
                groupScope(*ctx, lr);
                bh = layoutBand(*band, 0, *ctx, qMax(band->height, rowRoom - h)).height;
            }
            h += bh;
            // Kept so pageItems() can split the row's height into its line and its band again.
            m_bandHeights[r] = float(bh);
        }
        m_rowHeights[r] = float(h);
    }

    PageInfo cur;
    // y is the next free position, footerTop the top of the page footer, and limit the lowest y
    // rows may reach while still leaving room for the page total and the carried line.
    double y = top, footerTop = bottom, limit = bottom;
    bool pageHasDetail = false;
    auto startPage = [&](int nextRow) {
        const int index = int(m_pages.size());
        // Page bands are measured with the record of the page's first row; with no next row, the
        // first record in display order, or record 0 when there is no order but there are records.
        const int record = nextRow >= 0 ? rows[nextRow].record : (order.isEmpty() ? (report.RecordCount() > 0 ? 0 : -1)
                                                                                    : order.first());
        cur = PageInfo();
        y = top;
        pageHasDetail = false;
        if (index == 0 && !t.reportHeader.isEmpty()) {
            cur.reportHeaderY = y;
            cur.reportHeaderHeight = reportHeaderH;
            y += reportHeaderH;
        }
        const double ph = pageBandHeight(t.pageHeader, index, record);
        // A page header shown on this page gets its slot even when it measures 0.
        if (ph > 0 || (!t.pageHeader.isEmpty() && (index > 0 || t.pageHeader.firstPage))) {
            cur.pageHeaderY = y;
            cur.pageHeaderHeight = ph;
            y += ph;
        }
        if (grid) {
            cur.gridHeaderY = y;
            y += t.headerHeight;
        }
        // The brought line is only on pages after the first.
        if (carry && index > 0) {
            cur.broughtY = y;
            y += t.rowHeight;
        }
        cur.pageFooterHeight = pageBandHeight(t.pageFooter, index, record);
        footerTop = bottom - cur.pageFooterHeight;
        limit = footerTop - (hasPageTotal ? t.rowHeight : 0) - (carry ? t.rowHeight : 0);
    };
    auto mm = [](double v) { return QString::number(v, 'f', 1); };
    // Refuses the report: no page is printed rather than one with a row outside the margins.
    auto refuse = [&](const QString &why) {
        m_error = why;
        m_pages.clear();
    };
    auto kindName = [&](const LayoutRow &lr) {
        switch (lr.kind) {
        case LayoutRow::Detail: return QStringLiteral("明细行");
        case LayoutRow::GroupHeader: return QStringLiteral("分组头");
        case LayoutRow::GroupFooter: return QStringLiteral("分组尾");
        case LayoutRow::GrandTotal: return QStringLiteral("合计行");
        }
        return QString();
    };
    auto finishPage = [&] {
        // A page total not yet placed, as it is before a grand total, goes after the page's rows.
        if (hasPageTotal && cur.pageTotalY < 0 && !cur.rows.isEmpty()) {
            cur.pageTotalY = y;
            y += t.rowHeight;
        }
        // Set on every page with rows; the pass at the end clears it from the last detail page
        // onward.
        if (carry && !cur.rows.isEmpty())
            cur.carriedY = y;   // kept only where a later page has rows
        if (!t.pageFooter.isEmpty() && (!m_pages.isEmpty() || t.pageFooter.firstPage))
            cur.pageFooterY = footerTop;
        m_pages << cur;
        // Refusing clears the pages, and the callers see m_error and stop.
        if (m_pages.size() > kMaxPages)
            refuse(QStringLiteral("报表超过 %1 页的上限，请缩小查询范围或减少分组").arg(kMaxPages));
    };
    // Records the first row whose bottom reaches past the page footer; the report is refused once
    // all rows are placed.
    int overflow = -1, overflowPage = 0;   // a row that would reach into the page footer (none should)
    auto place = [&](int r) {
        const double h = m_rowHeights[r];
        if (y + h > footerTop + kEps && overflow < 0) {
            overflow = r;
            overflowPage = int(m_pages.size()) + 1;
        }
        cur.rows.append({r, y, h});
        y += h;
        pageHasDetail = pageHasDetail || rows[r].kind == LayoutRow::Detail;
    };

    // A report header or footer that does not fit beside the page header and footer: the page
    // header and footer are the ones to lower when they take the whole page by themselves.
    auto refuseBand = [&](const QString &band, double height) {
        const double ph = cur.pageHeaderHeight, pf = cur.pageFooterHeight;
        // When the page header and footer alone take the whole printable height, the message asks
        // to lower them; otherwise it asks to lower the band itself.
        if (ph + pf >= page - kEps)
            refuse(QStringLiteral("页眉高 %1 毫米、页脚高 %2 毫米，合起来超出了纸张的可打印高度 %3 毫米，放不下%4：请调低页眉、页脚")
                       .arg(mm(ph), mm(pf), mm(page), band));
        else
            refuse(QStringLiteral("%1高 %2 毫米，加上页眉（%3 毫米）、页脚（%4 毫米）超出了纸张的可打印高度 %5 毫米：请调低%1")
                       .arg(band, mm(height), mm(ph), mm(pf), mm(page)));
    };
    startPage(rows.isEmpty() ? -1 : 0);
    // The report header must fit above the first page's footer.
    if (cur.reportHeaderY >= 0 && cur.reportHeaderY + reportHeaderH > footerTop + kEps) {
        refuseBand(QStringLiteral("报表头"), reportHeaderH);
        return;
    }
    for (int r = 0; r < rows.size(); ++r) {
        if (cancelled(r, rows.size(), 800, 1000))
            return;
        const LayoutRow &lr = rows[r];
        const double h = m_rowHeights[r];
        // A group header that asks for a new page breaks only once the page holds a detail row, so
        // consecutive headers stay together.
        const bool forced = lr.kind == LayoutRow::GroupHeader && t.groups[lr.level].newPage && pageHasDetail;
        if (!cur.rows.isEmpty() && (forced || y + h > limit + kEps)) {
            // Rows that go along to the next page: a footer or total takes the last detail row
            // with it; a detail row or a group header takes the group headers just above it.
            int keepFrom = int(cur.rows.size());
            if (!forced) {
                // Example: a page holding header, D1 and D2 where the footer does not fit gives j
                // = 2, so D2 moves along with the footer. With j at 0 or below nothing moves, so
                // the page never empties.
                if (lr.kind == LayoutRow::GroupFooter || lr.kind == LayoutRow::GrandTotal) {
                    int j = int(cur.rows.size()) - 1;
                    while (j >= 0 && rows[cur.rows[j].layoutRow].kind != LayoutRow::Detail)
                        --j;
                    if (j > 0)
                        keepFrom = j;
                } else {   // a detail row or a group header: the headers above come along
                    // Trailing group headers move with the row; j > 0 keeps at least one row on
                    // this page.
                    int j = int(cur.rows.size());
                    while (j > 0 && rows[cur.rows[j - 1].layoutRow].kind == LayoutRow::GroupHeader)
                        --j;
                    if (j > 0)
                        keepFrom = j;
                }
                // When the moving block would not fit even an ordinary page, nothing moves and
                // only the row itself breaks.
                double block = h;
                for (int j = keepFrom; j < cur.rows.size(); ++j)
                    block += cur.rows[j].height;
                if (block > rowRoom)
                    keepFrom = int(cur.rows.size());
            }
            QVector<int> along;
            if (keepFrom < cur.rows.size()) {
                // y goes back to where the first moving row stood, so the page total lands right
                // after the rows that stay.
                y = cur.rows[keepFrom].y;
                for (int j = keepFrom; j < cur.rows.size(); ++j)
                    along << cur.rows[j].layoutRow;
                cur.rows.resize(keepFrom);
                pageHasDetail = false;
                for (const PageRow &pr : std::as_const(cur.rows))
                    pageHasDetail = pageHasDetail || rows[pr.layoutRow].kind == LayoutRow::Detail;
            }
            finishPage();
            if (!m_error.isEmpty())
                return;
            // The new page's bands are measured with the first moving row's record.
            startPage(along.isEmpty() ? r : along.first());
            for (int a : along)
                place(a);
        }
        if (cur.rows.isEmpty() && y + h > limit + kEps) {
            // The first page's report header leaves no room for the first row: the page keeps
            // the report header alone and the rows begin on the next one.
            if (m_pages.isEmpty() && cur.reportHeaderY >= 0) {
                if (cur.gridHeaderY >= 0)
                    cur.gridHeaderY = -1;
                finishPage();
                startPage(r);
            }
            if (y + h > limit + kEps) {
                // The message gives the room left as limit − y, never below 0.
                refuse(QStringLiteral("纸张的可打印高度 %1 毫米除去页眉（%2 毫米）、页脚（%3 毫米）与列标题之后只剩 %4 毫米，"
                                      "放不下高 %5 毫米的%6：请调低页眉、页脚或行高")
                           .arg(mm(page), mm(cur.pageHeaderHeight), mm(cur.pageFooterHeight), mm(qMax(0.0, limit - y)),
                                mm(h), kindName(lr)));
                return;
            }
        }
        // On the last page the page total stands before the grand total.
        if (lr.kind == LayoutRow::GrandTotal && hasPageTotal) {
            cur.pageTotalY = y;
            y += t.rowHeight;
        }
        place(r);
    }
    if (overflow >= 0) {
        refuse(QStringLiteral("第 %1 页放不下高 %2 毫米的%3：请调低页眉、页脚、分组区或行高")
                   .arg(overflowPage)
                   .arg(mm(m_rowHeights[overflow]), kindName(rows[overflow])));
        return;
    }
    if (!t.reportFooter.isEmpty()) {
        // A page total still to be placed is counted together with the report footer.
        const double pageTotalLine = hasPageTotal && !cur.rows.isEmpty() && cur.pageTotalY < 0 ? t.rowHeight : 0;
        // A page holding only bands keeps the report footer even when it does not fit, and the
        // check below then refuses it.
        if ((!cur.rows.isEmpty() || cur.reportHeaderY >= 0) && y + pageTotalLine + reportFooterH > footerTop + kEps) {
            finishPage();
            if (!m_error.isEmpty())
                return;
            startPage(-1);
            // A page with the report footer only: no column titles, no 承上页.
            if (cur.gridHeaderY >= 0) {
                // The new page holds only the report footer, which starts where the column titles
                // would have been.
                y = cur.gridHeaderY;
                cur.gridHeaderY = -1;
            }
            cur.broughtY = -1;
        } else if (pageTotalLine > 0) {
            cur.pageTotalY = y;
            y += t.rowHeight;
        }
        if (y + reportFooterH > footerTop + kEps) {
            refuseBand(QStringLiteral("报表尾"), reportFooterH);
            return;
        }
        cur.reportFooterY = y;
        // Clipped to the room above the page footer.
        cur.reportFooterHeight = qMin(reportFooterH, qMax(0.0, footerTop - y));
        y += reportFooterH;
    }
    finishPage();
    if (!m_error.isEmpty())
        return;

    // Positions of the detail records per page: detail rows appear in display order, so each
    // page holds one range of order().
    int pos = 0, lastDetailPage = -1;
    for (int p = 0; p < m_pages.size(); ++p) {
        PageInfo &pg = m_pages[p];
        for (const PageRow &pr : std::as_const(pg.rows))
            if (rows[pr.layoutRow].kind == LayoutRow::Detail) {
                if (pg.firstPos < 0)
                    pg.firstPos = pos;
                pg.lastPos = pos++;
                lastDetailPage = p;
            }
    }
    // 过次页 only where rows follow on a later page; 承上页 only on pages with rows.
    for (int p = 0; p < m_pages.size(); ++p) {
        PageInfo &pg = m_pages[p];
        // Also clears every page when no page has a detail row, since lastDetailPage stays -1.
        if (p >= lastDetailPage)
            pg.carriedY = -1;
        if (pg.rows.isEmpty())
            pg.broughtY = -1;
    }
}

QVector<int> ReportPages::pageRecords(int page) const
{
    QVector<int> out;
    if (page < 0 || page >= m_pages.size())
        return out;
    const PageInfo &pg = m_pages[page];
    // A page with no details keeps firstPos -1, so the loop adds nothing.
    for (int p = pg.firstPos; p >= 0 && p <= pg.lastPos; ++p)
        out << m_layout.order().at(p);
    return out;
}

// The scope is the page's own detail positions and the running range starts at position 0; a page
// without details gets an empty scope on the report's first record.
void ReportPages::setupScope(EvalContext &ctx, int page) const
{
    const PageInfo &pg = m_pages[page];
    const QVector<int> &order = m_layout.order();
    ctx.pageNumber = page + 1;
    ctx.pageCount = int(m_pages.size());
    ctx.runningBegin = ctx.runningEnd = nullptr;
    if (pg.firstPos >= 0) {
        ctx.scopeBegin = order.constData() + pg.firstPos;
        ctx.scopeEnd = order.constData() + pg.lastPos + 1;
        ctx.runningBegin = order.constData();
        ctx.runningEnd = order.constData() + pg.lastPos;
        ctx.row = order.at(pg.firstPos);
    } else {
        ctx.scopeBegin = ctx.scopeEnd = order.constData();
        ctx.row = order.isEmpty() ? (m_report->RecordCount() > 0 ? 0 : -1) : order.first();
    }
}

// The scope is every position; the page count is at least 1, so it also works before any page
// exists.
void ReportPages::wholeReport(EvalContext &ctx, int page) const
{
    const QVector<int> &order = m_layout.order();
    ctx.pageNumber = page + 1;
    ctx.pageCount = qMax(1, int(m_pages.size()));
    ctx.runningBegin = ctx.runningEnd = nullptr;
    ctx.scopeBegin = order.constData();
    ctx.scopeEnd = order.constData() + order.size();
    ctx.row = order.isEmpty() ? (m_report->RecordCount() > 0 ? 0 : -1) : order.first();
}

// The scope is the group's span and the row its first record; page number and count are left as
// they were.
void ReportPages::groupScope(EvalContext &ctx, const LayoutRow &lr) const
{
    const QVector<int> &order = m_layout.order();
    ctx.runningBegin = ctx.runningEnd = nullptr;
    ctx.scopeBegin = order.constData() + lr.first;
    ctx.scopeEnd = order.constData() + lr.last + 1;
    ctx.row = lr.record;
}

// The last detail position on pages before page, or -1 when those pages hold none.
int ReportPages::lastDetailPosBefore(int page) const
{
    int last = -1;
    for (int p = 0; p < page && p < m_pages.size(); ++p)
        if (m_pages[p].lastPos >= 0)
            last = m_pages[p].lastPos;
    return last;
}

QVariant ReportPages::totalValue(const TotalDef &td, int lastPos, int firstPos, int page) const
{
    std::unique_ptr<EvalContext> ctx = m_report->CreateContext();
    const QVector<int> &order = m_layout.order();
    ctx->pageNumber = page + 1;
    ctx->pageCount = int(m_pages.size());
    // An empty or negative range gives an empty scope on the first record in display order.
    if (lastPos >= firstPos && firstPos >= 0) {
        ctx->scopeBegin = order.constData() + firstPos;
        ctx->scopeEnd = order.constData() + lastPos + 1;
        ctx->runningBegin = order.constData();
        ctx->runningEnd = order.constData() + lastPos;
        ctx->row = order.at(firstPos);
    } else {
        ctx->scopeBegin = ctx->scopeEnd = order.constData();
        ctx->row = order.isEmpty() ? -1 : order.first();
    }
    return expression(td.expression).evaluate(*ctx);
}

// The first page total defined for the column is used.
QVariant ReportPages::pageTotal(int page, int column) const
{
    if (!m_report || page < 0 || page >= m_pages.size())
        return QVariant();
    const ReportTemplate &t = m_report->Template();
    for (const TotalDef &td : t.pageTotal.totals)
        if (t.columnIndex(td.column) == column)
            return totalValue(td, m_pages[page].lastPos, m_pages[page].firstPos, page);
    return QVariant();
}

// The scope runs from position 0 through the last detail on pages up to and including page; the
// brought line of page p asks for page p − 1.
QVariant ReportPages::carriedTotal(int page, int column) const
{
    if (!m_report || page < 0 || page >= m_pages.size())
        return QVariant();
    const ReportTemplate &t = m_report->Template();
    for (const TotalDef &td : t.carryForward.totals)
        if (t.columnIndex(td.column) == column)
            return totalValue(td, lastDetailPosBefore(page + 1), 0, page);
    return QVariant();
}

// The last matching total with a format wins, since the loop does not stop at a match. Strings
// stay text even when they convert to numbers.
QString ReportPages::totalsText(const QList<TotalDef> &totals, int column, const QVariant &v) const
{
    const ReportTemplate &t = m_report->Template();
    QString fmt = t.columns[column].format;
    for (const TotalDef &td : totals)
        if (t.columnIndex(td.column) == column && !td.format.isEmpty())
            fmt = td.format;
    bool ok = false;
    const double d = toNumber(v, &ok);
    return ok && v.typeId() != QMetaType::QString ? formatNumber(d, fmt) : valueText(v);
}

void ReportPages::addCellText(QVector<PageItem> &out, const QRectF &cell, const QString &text, const FontSpec &font,
                              int align, bool canGrow) const
{
    // Empty text adds no item at all.
    if (text.isEmpty())
        return;
    // kPad is taken off each side; the height limit is the cell's own height.
    const QRectF inner = cell.adjusted(kPad, 0, -kPad, 0);
    const FittedText f = fitText(text, font, inner.width(), inner.height(), canGrow, inner.height(), fonts());
    PageItem p;
    p.kind = PageItem::Text;
    p.rect = inner;
    p.lines = f.lines;
    p.font = f.font;
    p.align = align;
    p.elided = f.elided;
    out << p;
}

// Example: visible columns Name, Qty and Amount with figures under Qty and Amount put the label
// across Name. When the first column has a figure, the label takes the first later column without
// one; with no such column, no label is drawn.
void ReportPages::addTotalLine(QVector<PageItem> &out, double y, double h, const QString &label,
                               const QVector<QString> &figures, const QVector<bool> &has) const
{
    // The label spans the columns before the first figure, or takes the first column without one.
    const ReportTemplate &t = m_report->Template();
    const FontSpec bold = detailFont(true);
    int first = 0;
    while (first < m_columns.size() && !has[first])
        ++first;
    bool labelDrawn = false;
    if (first > 0) {
        const int last = first - 1;
        const QRectF r(m_columnX[0], y, m_columnX[last] + t.columns[m_columns[last]].width - m_columnX[0], h);
        out << cellItem(r);
        addCellText(out, r, label, bold, Qt::AlignLeft | Qt::AlignVCenter, false);
        labelDrawn = true;
    }
    for (int i = first; i < m_columns.size(); ++i) {
        const ColumnDef &c = t.columns[m_columns[i]];
        const QRectF r(m_columnX[i], y, c.width, h);
        out << cellItem(r);
        if (has[i]) {
            addCellText(out, r, figures[i], bold, int(c.align | Qt::AlignVCenter), false);
        } else if (!labelDrawn) {
            addCellText(out, r, label, bold, Qt::AlignLeft | Qt::AlignVCenter, false);
            labelDrawn = true;
        }
    }
}

QVector<PageItem> ReportPages::pageItems(int page) const
{
    QVector<PageItem> out;
    if (!m_report || page < 0 || page >= m_pages.size())
        return out;
    const ReportTemplate &t = m_report->Template();
    const PageInfo &pg = m_pages[page];
    // Rough room for a cell and a text per column on each row, plus the bands.
    out.reserve(2 * (pg.rows.size() + 4) * (m_columns.size() + 1) + 32);
    std::unique_ptr<EvalContext> ctx = m_report->CreateContext();

    if (pg.reportHeaderY >= 0) {
        wholeReport(*ctx, page);
        out += layoutBand(t.reportHeader, pg.reportHeaderY, *ctx, pg.reportHeaderHeight).items;
    }
    if (pg.pageHeaderY >= 0) {
        setupScope(*ctx, page);
        out += layoutBand(t.pageHeader, pg.pageHeaderY, *ctx, pg.pageHeaderHeight).items;
    }
    const FontSpec plain = detailFont(false), bold = detailFont(true);
    if (pg.gridHeaderY >= 0) {
        for (int i = 0; i < m_columns.size(); ++i) {
            const ColumnDef &c = t.columns[m_columns[i]];
            const QRectF r(m_columnX[i], pg.gridHeaderY, c.width, t.headerHeight);
            PageItem cell = cellItem(r);
            cell.fill = kHeaderFill;
            out << cell;
            addCellText(out, r, c.caption, bold, Qt::AlignCenter, false);
        }
    }
    // The figures of a total line: per visible column, the text and whether there is one.
    auto totalLine = [&](double y, const QString &label, const QList<TotalDef> &totals, auto value) {
        QVector<QString> figures(m_columns.size());
        QVector<bool> has(m_columns.size(), false);
        for (int i = 0; i < m_columns.size(); ++i) {
            const QVariant v = value(m_columns[i]);
            if (v.isValid()) {
                figures[i] = totalsText(totals, m_columns[i], v);
                has[i] = true;
            }
        }
        addTotalLine(out, y, t.rowHeight, label, figures, has);
    };
    if (pg.broughtY >= 0 && page > 0) {
        setupScope(*ctx, page);
        // The brought line repeats the totals carried to the end of the previous page.
        totalLine(pg.broughtY, textTemplate(t.carryForward.brought).evaluate(*ctx), t.carryForward.totals,
                  [&](int col) { return carriedTotal(page - 1, col); });
    }

    const QVector<LayoutRow> &rows = m_layout.rows();
    for (const PageRow &pr : pg.rows) {
        const LayoutRow &lr = rows[pr.layoutRow];
        const BandDef *band = lr.kind == LayoutRow::GroupHeader   ? &t.groups[lr.level].headerBand
                              : lr.kind == LayoutRow::GroupFooter ? &t.groups[lr.level].footerBand
                                                                  : nullptr;
        // The row's line, then its group band below it.
        const double bandHeight = m_bandHeights.value(pr.layoutRow);
        // The row's own line takes the top part of its height and the band the rest; detail rows
        // have no band.
        const double lineHeight = pr.height - bandHeight;
        BandBoxes boxes;
        if (band && !band->isEmpty()) {
            groupScope(*ctx, lr);
            // groupScope leaves page number and count as they were, so they are set here for the
            // band.
            ctx->pageNumber = page + 1;
            ctx->pageCount = int(m_pages.size());
            boxes = layoutBand(*band, pr.y + lineHeight, *ctx, bandHeight);
        }
        if (lr.kind == LayoutRow::GroupHeader) {
            const QRectF r(m_gridLeft, pr.y, m_gridRight - m_gridLeft, lineHeight);
            out << cellItem(r);
            // A group header's label spans the whole grid and may wrap.
            addCellText(out, r, m_layout.rowLabel(pr.layoutRow), bold, Qt::AlignLeft | Qt::AlignVCenter, true);
        } else if (lr.kind == LayoutRow::Detail) {
            for (int i = 0; i < m_columns.size(); ++i) {
                const int col = m_columns[i];
                const ColumnDef &c = t.columns[col];
                const QRectF r(m_columnX[i], pr.y, c.width, pr.height);
                out << cellItem(r);
                const QRectF inner = r.adjusted(kPad, 0, -kPad, 0);
                if (c.kind == ColumnKind::Check) {
                    if (toNumber(m_layout.cellValue(*m_report, pr.layoutRow, col)) == -3)
                        addCellText(out, r, QStringLiteral("√"), plain, Qt::AlignCenter, false);
                } else if (c.kind == ColumnKind::Picture) {
                    const QImage img = QImage::fromData(m_layout.cellValue(*m_report, pr.layoutRow, col).toByteArray());
                    if (!img.isNull()) {
                        PageItem p;
                        p.kind = PageItem::Picture;
                        p.rect = QRectF(inner.topLeft(), QSizeF(img.size()).scaled(inner.size(), Qt::KeepAspectRatio));
                        p.image = img;
                        out << p;
                    }
                } else if (c.kind == ColumnKind::Barcode) {
                    const QString code = valueText(m_layout.cellValue(*m_report, pr.layoutRow, col));
                    if (!code.isEmpty()) {
                        PageItem p;
                        p.kind = PageItem::Barcode;
                        // Inset 0.3 mm top and bottom within the padded cell.
                        p.rect = inner.adjusted(0, 0.3, 0, -0.3);
                        p.code = printableText(code);
                        p.symbology = c.symbology;
                        p.font = plain;
                        out << p;
                    }
                } else {
                    addCellText(out, r, m_layout.cellText(*m_report, pr.layoutRow, col), plain,
                                int(c.align | Qt::AlignVCenter), c.canGrow);
                }
            }
        } else {
            QVector<QString> figures(m_columns.size());
            QVector<bool> has(m_columns.size(), false);
            for (int i = 0; i < m_columns.size(); ++i)
                if (m_layout.hasTotal(pr.layoutRow, m_columns[i])) {
                    // Footer and grand total figures are the layout's summaries, formatted by
                    // cellText.
                    figures[i] = m_layout.cellText(*m_report, pr.layoutRow, m_columns[i]);
                    has[i] = true;
                }
            addTotalLine(out, pr.y, lineHeight, m_layout.rowLabel(pr.layoutRow), figures, has);
        }
        // Band items are added after the row's line, so they are drawn over it.
        out += boxes.items;
    }
    if (pg.pageTotalY >= 0) {
        setupScope(*ctx, page);
        totalLine(pg.pageTotalY, textTemplate(t.pageTotal.text).evaluate(*ctx), t.pageTotal.totals,
                  [&](int col) { return pageTotal(page, col); });
    }
    if (pg.carriedY >= 0) {
        setupScope(*ctx, page);
        totalLine(pg.carriedY, textTemplate(t.carryForward.carried).evaluate(*ctx), t.carryForward.totals,
                  [&](int col) { return carriedTotal(page, col); });
    }
    if (pg.reportFooterY >= 0) {
        wholeReport(*ctx, page);
        out += layoutBand(t.reportFooter, pg.reportFooterY, *ctx, pg.reportFooterHeight).items;
    }
    if (pg.pageFooterY >= 0) {
        setupScope(*ctx, page);
        out += layoutBand(t.pageFooter, pg.pageFooterY, *ctx, pg.pageFooterHeight).items;
    }
    return out;
}

// k is device units per millimetre. Cell borders get a thin pen at least one device unit wide, and
// text lines are stacked by line height from a top chosen by the vertical alignment, each drawn on
// its baseline.
void ReportPages::paint(QPainter &p, int page, double k) const
{
    if (!m_report || page < 0 || page >= m_pages.size())
        return;
    const QVector<PageItem> items = pageItems(page);
    p.save();
    QPen thin(QColor(0x60, 0x60, 0x60));
    thin.setWidthF(qMax(1.0, 0.15 * k));
    auto dev = [k](const QRectF &r) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); };
    for (const PageItem &it : items) {
        switch (it.kind) {
        case PageItem::Cell:
            if (it.fill.isValid())
                p.fillRect(dev(it.rect), it.fill);
            p.setPen(thin);
            p.setBrush(Qt::NoBrush);
            p.drawRect(dev(it.rect));
            break;
        case PageItem::Line: {
            QPen pen(Qt::black);
            pen.setWidthF(it.lineWidth * k);
            p.setPen(pen);
            p.drawLine(QPointF(it.line.x1() * k, it.line.y1() * k), QPointF(it.line.x2() * k, it.line.y2() * k));
            break;
        }
        case PageItem::Text: {
            TextMetrics &m = fonts().metrics(it.font);
            const double lh = m.lineHeight();
            const double total = it.lines.size() * lh;
            double top = it.rect.top();
            if (it.align & Qt::AlignVCenter)
                top = it.rect.center().y() - total / 2;
            else if (it.align & Qt::AlignBottom)
                top = it.rect.bottom() - total;
            p.setFont(it.font.font());
            p.setPen(Qt::black);
            for (int i = 0; i < it.lines.size(); ++i) {
                const QString &line = it.lines[i];
                double x = it.rect.left();
                if (it.align & (Qt::AlignRight | Qt::AlignHCenter)) {
                    const double w = m.width(line);
                    x = (it.align & Qt::AlignRight) ? it.rect.right() - w : it.rect.center().x() - w / 2;
                }
                p.drawText(QPointF(x * k, (top + i * lh + m.ascent()) * k), line);
            }
            break;
        }
        case PageItem::Picture:
            p.drawImage(dev(it.rect), it.image);
            break;
        case PageItem::Barcode:
            p.setFont(it.font.font());
            p.setPen(Qt::black);
            drawBarcode(p, dev(it.rect), it.code, it.symbology);
            break;
        }
    }
    p.restore();
}

QImage ReportPages::renderImage(int page, double k) const
{
    // Pixels are paper millimetres × k, rounded, at least 1; dots per metre are k × 1000 since k
    // is per millimetre.
    QImage img(qMax(1, int(m_size.width() * k + 0.5)), qMax(1, int(m_size.height() * k + 0.5)), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(k * 1000 + 0.5));
    img.setDotsPerMeterY(int(k * 1000 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    // Shapes are drawn without antialiasing, while text keeps it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    paint(p, page, k);
    p.end();
    return img;
}

} // namespace tavrin::report
