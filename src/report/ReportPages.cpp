/*
 * Splits a report's layout rows into pages and paints each page with a QPainter. layout() must run
 * first. It records the report and builds the row list, the visible columns with their x
 * positions, and one PageInfo per page holding band positions and rows; paint() and renderImage()
 * only read that state. paint() evaluates band items, cells and page totals through an EvalContext
 * whose record scope setupScope() points at the page's slice of the layout order. Every position
 * stays in millimetres and is multiplied by k only while painting.
 */
#include "report/ReportPages.h"

#include "report/Barcode.h"
#include "report/Expression.h"
#include "report/Format.h"
#include "report/Report.h"

#include <QImage>
#include <QPainter>

namespace tavrin::report {
namespace {

constexpr double kPad = 1.0;   // mm of padding inside a cell

// Converts a rectangle in millimetres to device units at k units per millimetre.
QRectF mm(double x, double y, double w, double h, double k) { return QRectF(x * k, y * k, w * k, h * k); }

QFont makeFont(const PageDef &page, double size, bool bold)
{
    QFont f(page.fontFamily);
    // A zero or negative size falls back to the page font size, and that in turn to 9 points.
    f.setPointSizeF(size > 0 ? size : (page.fontSize > 0 ? page.fontSize : 9));
    f.setBold(bold);
    return f;
}

// With a format, the order is: non-text numbers as numbers, then anything readable as a date as a
// date, then numeric text as a number. So the text "1,234.5" fails the date parse and still
// reaches formatNumber.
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

} // namespace

// Clears all previous results first, so calling it again replaces every page.
void ReportPages::layout(const TGridppReport &report)
{
    m_report = &report;
    m_pages.clear();
    m_columns.clear();
    m_columnX.clear();
    const ReportTemplate &t = report.Template();
    const bool grid = report.HasDetailGrid();
    // Without a detail grid there are no layout rows, so the result is one page of bands.
    if (grid)
        m_layout.build(report);
    else
        m_layout.clear();

    double w = t.page.width, h = t.page.height;
    // Landscape swaps the sides only when the stored width is the smaller one, so a page already
    // stored wide is left as it is.
    if (t.page.landscape && w < h)
        std::swap(w, h);
    m_size = QSizeF(w, h);
    double x = t.page.marginLeft;
    // Hidden columns are skipped; each visible column starts where the previous one ended,
    // beginning at the left margin.
    for (int c = 0; c < t.columns.size(); ++c) {
        if (!t.columns[c].visible)
            continue;
        m_columns << c;
        m_columnX << x;
        x += t.columns[c].width;
    }

    const double top = t.page.marginTop;
    const double bottom = h - t.page.marginBottom;
    const bool hasPageTotal = grid && !t.pageTotal.isEmpty();
    // Room is kept at the foot for the page footer and, with page totals, one total line. A 297 mm
    // page with bottom margin 10, footer 8 and row height 6 gives a limit of 273.
    const double reserve = t.pageFooter.height + (hasPageTotal ? t.rowHeight : 0);
    const double limit = bottom - reserve;

    PageInfo cur;
    double y = top;
    bool pageHasDetail = false;
    // Resets the per-page state. Only the first page gets the report header; every page gets the
    // page header, plus column titles when there is a grid.
    auto startPage = [&](bool first) {
        cur = PageInfo();
        y = top;
        pageHasDetail = false;
        if (first && !t.reportHeader.isEmpty()) {
            cur.reportHeaderY = y;
            y += t.reportHeader.height;
        }
        if (!t.pageHeader.isEmpty()) {
            cur.pageHeaderY = y;
            y += t.pageHeader.height;
        }
        if (grid) {
            cur.gridHeaderY = y;
            y += t.headerHeight;
        }
    };
    auto finishPage = [&] {
        // The page total goes right under the last row, only on pages that have rows and where the
        // report footer step did not place it already.
        if (hasPageTotal && cur.pageTotalY < 0 && !cur.rows.isEmpty())
            cur.pageTotalY = y;
        if (!t.pageFooter.isEmpty())
            cur.pageFooterY = bottom - t.pageFooter.height;
        m_pages << cur;
    };

    startPage(true);
    const QVector<LayoutRow> &rows = m_layout.rows();
    for (int r = 0; r < rows.size(); ++r) {
        const LayoutRow &lr = rows[r];
        double rh = t.rowHeight;
        if (lr.kind == LayoutRow::GroupHeader)
            rh += t.groups[lr.level].headerBand.height;
        else if (lr.kind == LayoutRow::GroupFooter)
            rh += t.groups[lr.level].footerBand.height;
        // A group marked for a new page breaks only when the page already holds detail rows, so a
        // group right after the headers leaves no empty page.
        const bool forced = lr.kind == LayoutRow::GroupHeader && t.groups[lr.level].newPage && pageHasDetail;
        // A page with no rows never breaks, so a row taller than the free space still lands on a
        // page instead of looping. The 1e-9 keeps rows whose floating-point sum exactly fills the
        // page on that page.
        if (!cur.rows.isEmpty() && (forced || y + rh > limit + 1e-9)) {
            finishPage();
            startPage(false);
        }
        cur.rows.append({r, y, rh});
        pageHasDetail = pageHasDetail || lr.kind == LayoutRow::Detail;
        y += rh;
    }
    // Positions of the detail records per page: detail rows appear in display order, so each
    // page holds one range of order().
    {
        // pos counts detail rows across pages in layout order, so it equals each record's position
        // in order().
        int pos = 0;
        for (PageInfo &pg : m_pages) {
            for (const PageRow &pr : pg.rows)
                if (rows[pr.layoutRow].kind == LayoutRow::Detail) {
                    if (pg.firstPos < 0)
                        pg.firstPos = pos;
                    pg.lastPos = pos++;
                }
        }
        // The last page is still in cur and not yet in m_pages, so it is numbered here, continuing
        // the same pos.
        for (const PageRow &pr : cur.rows)
            if (rows[pr.layoutRow].kind == LayoutRow::Detail) {
                if (cur.firstPos < 0)
                    cur.firstPos = pos;
                cur.lastPos = pos++;
            }
    }
    if (!t.reportFooter.isEmpty()) {
        // The report footer moves to a fresh page only when it does not fit under existing rows; a
        // page without rows keeps it.
        if (!cur.rows.isEmpty() && y + t.reportFooter.height > limit + 1e-9) {
            finishPage();
            startPage(false);
            if (cur.gridHeaderY >= 0) {   // a page with the report footer only: no column titles
                // y goes back to where the titles would have started, so the footer sits right
                // under the page header.
                y = cur.gridHeaderY;
                cur.gridHeaderY = -1;
            }
        }
        // The page total line closes the grid; the report footer follows it.
        if (hasPageTotal && !cur.rows.isEmpty()) {
            cur.pageTotalY = y;
            y += t.rowHeight;
        }
        cur.reportFooterY = y;
        y += t.reportFooter.height;
    }
    // The last page is always appended, so even a report with no rows has one page.
    finishPage();
}

QVector<int> ReportPages::pageRecords(int page) const
{
    QVector<int> out;
    if (page < 0 || page >= m_pages.size())
        return out;
    const PageInfo &pg = m_pages[page];
    // Pages without detail records keep firstPos at -1, so the loop adds nothing and the list is
    // empty.
    for (int p = pg.firstPos; p >= 0 && p <= pg.lastPos; ++p)
        out << m_layout.order().at(p);
    return out;
}

void ReportPages::setupScope(EvalContext &ctx, int page) const
{
    const PageInfo &pg = m_pages[page];
    const QVector<int> &order = m_layout.order();
    // Page numbers seen by expressions are 1-based.
    ctx.pageNumber = page + 1;
    ctx.pageCount = int(m_pages.size());
    if (pg.firstPos >= 0) {
        // These pointers point into order() and stay valid only until the next layout() rebuilds
        // it. The running range starts at the report's first record.
        ctx.scopeBegin = order.constData() + pg.firstPos;
        ctx.scopeEnd = order.constData() + pg.lastPos + 1;
        ctx.runningBegin = order.constData();
        ctx.runningEnd = order.constData() + pg.lastPos;
        ctx.row = order.at(pg.firstPos);
    } else {
        ctx.scopeBegin = ctx.scopeEnd = order.constData();
        // A page without detail records gets an empty scope. Its current row is the first record
        // in order, or record 0 when records exist but none are laid out, or -1 for an empty
        // report.
        ctx.row = order.isEmpty() ? (m_report->RecordCount() > 0 ? 0 : -1) : order.first();
    }
}

QVariant ReportPages::pageTotal(int page, int column) const
{
    if (!m_report || page < 0 || page >= m_pages.size())
        return QVariant();
    const ReportTemplate &t = m_report->Template();
    // Only the first total defined for the column counts. It is parsed and evaluated afresh on
    // every call, with its own context scoped to the page.
    for (const TotalDef &td : t.pageTotal.totals) {
        if (t.columnIndex(td.column) != column)
            continue;
        std::unique_ptr<EvalContext> ctx = m_report->CreateContext();
        setupScope(*ctx, page);
        return Expression::parse(td.expression).evaluate(*ctx);
    }
    return QVariant();
}

void ReportPages::paintBand(QPainter &p, const BandDef &band, double y, double k, EvalContext &ctx) const
{
    const ReportTemplate &t = m_report->Template();
    const double x0 = t.page.marginLeft;
    for (const ItemDef &it : band.items) {
        // Item positions are relative to the left margin and the band's top.
        const QRectF r = mm(x0 + it.x, y + it.y, it.width, it.height, k);
        switch (it.type) {
        case ItemType::Line: {
            QPen pen(Qt::black);
            // Lines are at least 0.1 mm wide.
            pen.setWidthF(qMax(0.1, it.lineWidth) * k);
            p.setPen(pen);
            p.drawLine(QPointF((x0 + it.x) * k, (y + it.y) * k), QPointF((x0 + it.x2) * k, (y + it.y2) * k));
            p.setPen(Qt::black);
            break;
        }
        case ItemType::Text:
        case ItemType::Field: {
            QString text;
            if (it.type == ItemType::Text) {
                text = TextTemplate::parse(it.text).evaluate(ctx);
            } else {
                // Field names are looked up in lower case.
                text = itemValueText(ctx.value(it.field.toLower()), it.format);
            }
            p.setFont(makeFont(t.page, it.fontSize, it.bold));
            p.drawText(r, int(it.align | Qt::AlignVCenter), text);
            break;
        }
        case ItemType::Picture: {
            QImage img;
            // Embedded image data takes precedence over the field; data that cannot be decoded
            // draws nothing.
            if (!it.data.isEmpty())
                img = QImage::fromData(it.data);
            else if (!it.field.isEmpty())
                img = QImage::fromData(ctx.value(it.field.toLower()).toByteArray());
            if (!img.isNull()) {
                // The image keeps its aspect ratio and is anchored at the item's top-left corner,
                // not centred.
                const QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(r.topLeft(), s), img);
            }
            break;
        }
        case ItemType::Barcode: {
            // The text template is tried first. The field supplies the text only when the template
            // is absent or evaluates to empty.
            QString text = it.text.isEmpty() ? QString() : TextTemplate::parse(it.text).evaluate(ctx);
            if (text.isEmpty() && !it.field.isEmpty())
                text = valueText(ctx.value(it.field.toLower()));
            if (!text.isEmpty()) {
                p.setFont(makeFont(t.page, it.fontSize, false));
                drawBarcode(p, r, text, it.symbology);
            }
            break;
        }
        }
    }
}

void ReportPages::paint(QPainter &p, int page, double k) const
{
    if (!m_report || page < 0 || page >= m_pages.size())
        return;
    const ReportTemplate &t = m_report->Template();
    const PageInfo &pg = m_pages[page];
    std::unique_ptr<EvalContext> ctx = m_report->CreateContext();
    // Painter state is saved here and restored at the end, so the caller's pen and font survive.
    p.save();
    p.setPen(Qt::black);
    QPen thin(QColor(0x60, 0x60, 0x60));
    // Cell borders are 0.15 mm wide, but never thinner than one device pixel.
    thin.setWidthF(qMax(1.0, 0.15 * k));

    // Bands that read the report as a whole: first record, all records.
    auto wholeReport = [&] {
        // Report header and footer keep the page number set by setupScope but see every record,
        // with the first record in order as the current row.
        setupScope(*ctx, page);
        const QVector<int> &order = m_layout.order();
        ctx->scopeBegin = order.constData();
        ctx->scopeEnd = order.constData() + order.size();
        ctx->row = order.isEmpty() ? (m_report->RecordCount() > 0 ? 0 : -1) : order.first();
    };
    if (pg.reportHeaderY >= 0) {
        wholeReport();
        paintBand(p, t.reportHeader, pg.reportHeaderY, k, *ctx);
    }
    if (pg.pageHeaderY >= 0) {
        setupScope(*ctx, page);
        paintBand(p, t.pageHeader, pg.pageHeaderY, k, *ctx);
    }
    // Detail text uses the detail font size, or the page font size when that is not positive.
    const double detailFont = t.detailFontSize > 0 ? t.detailFontSize : t.page.fontSize;
    // The grid's right edge is the end of the last visible column; without visible columns it is
    // 0.
    const double gridRight = m_columnX.isEmpty() ? 0 : m_columnX.last() + t.columns[m_columns.last()].width;
    const double gridLeft = t.page.marginLeft;
    if (pg.gridHeaderY >= 0) {
        p.setFont(makeFont(t.page, detailFont, true));
        for (int i = 0; i < m_columns.size(); ++i) {
            const ColumnDef &c = t.columns[m_columns[i]];
            const QRectF r = mm(m_columnX[i], pg.gridHeaderY, c.width, t.headerHeight, k);
            p.fillRect(r, QColor(0xee, 0xee, 0xee));
            p.setPen(thin);
            p.drawRect(r);
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter, c.caption);
        }
    }
    const QVector<LayoutRow> &rows = m_layout.rows();
    const QFont plain = makeFont(t.page, detailFont, false);
    const QFont bold = makeFont(t.page, detailFont, true);
    // Group header rows draw one bar across the whole grid with their label. Their band goes under
    // that bar, scoped to the group's records lr.first..lr.last in order().
    for (const PageRow &pr : pg.rows) {
        const LayoutRow &lr = rows[pr.layoutRow];
        const double y = pr.y;
        if (lr.kind == LayoutRow::GroupHeader) {
            const BandDef &band = t.groups[lr.level].headerBand;
            p.setFont(bold);
            const QRectF r = mm(gridLeft, y, gridRight - gridLeft, t.rowHeight, k);
            p.setPen(thin);
            p.drawRect(r);
            p.setPen(Qt::black);
            p.drawText(r.adjusted(kPad * k, 0, -kPad * k, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       m_layout.rowLabel(pr.layoutRow));
            if (!band.items.isEmpty()) {
                ctx->scopeBegin = m_layout.order().constData() + lr.first;
                ctx->scopeEnd = m_layout.order().constData() + lr.last + 1;
                ctx->row = lr.record;
                paintBand(p, band, y + t.rowHeight, k, *ctx);
            }
            continue;
        }
        p.setFont(lr.kind == LayoutRow::Detail ? plain : bold);
        int first = 0;
        // On total rows, the label fills one merged cell over the leading columns that have no
        // total; when the first column has a total, no label is drawn.
        if (lr.kind != LayoutRow::Detail) {
            // The label spans the columns before the first figure.
            while (first < m_columns.size() && !m_layout.hasTotal(pr.layoutRow, m_columns[first]))
                ++first;
            if (first > 0) {
                const int last = first - 1;
                const QRectF r = mm(m_columnX[0], y, m_columnX[last] + t.columns[m_columns[last]].width - m_columnX[0],
                                    t.rowHeight, k);
                p.setPen(thin);
                p.drawRect(r);
                p.setPen(Qt::black);
                p.drawText(r.adjusted(kPad * k, 0, -kPad * k, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           m_layout.rowLabel(pr.layoutRow));
            }
        }
        for (int i = first; i < m_columns.size(); ++i) {
            const int col = m_columns[i];
            const ColumnDef &c = t.columns[col];
            const QRectF r = mm(m_columnX[i], y, c.width, t.rowHeight, k);
            p.setPen(thin);
            p.drawRect(r);
            p.setPen(Qt::black);
            const QRectF inner = r.adjusted(kPad * k, 0, -kPad * k, 0);
            if (lr.kind == LayoutRow::Detail && c.kind == ColumnKind::Check) {
                // A check cell draws its mark only when the value is -3; any other value leaves
                // the cell blank.
                if (toNumber(m_layout.cellValue(*m_report, pr.layoutRow, col)) == -3)
                    p.drawText(r, Qt::AlignCenter, QStringLiteral("√"));
            } else if (lr.kind == LayoutRow::Detail && c.kind == ColumnKind::Picture) {
                const QImage img = QImage::fromData(m_layout.cellValue(*m_report, pr.layoutRow, col).toByteArray());
                if (!img.isNull()) {
                    const QSizeF s = QSizeF(img.size()).scaled(inner.size(), Qt::KeepAspectRatio);
                    p.drawImage(QRectF(inner.topLeft(), s), img);
                }
            } else if (lr.kind == LayoutRow::Detail && c.kind == ColumnKind::Barcode) {
                const QString text = valueText(m_layout.cellValue(*m_report, pr.layoutRow, col));
                // Barcode cells are inset 0.3 mm top and bottom so the bars do not touch the
                // borders.
                if (!text.isEmpty())
                    drawBarcode(p, inner.adjusted(0, 0.3 * k, 0, -0.3 * k), text, c.symbology);
            } else {
                p.drawText(inner, int(c.align | Qt::AlignVCenter), m_layout.cellText(*m_report, pr.layoutRow, col));
            }
        }
        // The group footer band is painted under its total line, scoped to the group's records.
        if (lr.kind == LayoutRow::GroupFooter && !t.groups[lr.level].footerBand.items.isEmpty()) {
            ctx->scopeBegin = m_layout.order().constData() + lr.first;
            ctx->scopeEnd = m_layout.order().constData() + lr.last + 1;
            ctx->row = lr.record;
            paintBand(p, t.groups[lr.level].footerBand, y + t.rowHeight, k, *ctx);
        }
    }
    if (pg.pageTotalY >= 0) {
        // The page total row is scoped to the page's own records.
        setupScope(*ctx, page);
        p.setFont(bold);
        const QString label = TextTemplate::parse(t.pageTotal.text).evaluate(*ctx);
        int first = 0;
        // Leading columns without a page total share one merged cell for the label, as on group
        // total rows.
        while (first < m_columns.size() && !pageTotal(page, m_columns[first]).isValid())
            ++first;
        // When the first column has a total, the label goes instead into the first later column
        // without one, if there is such a column.
        bool labelDrawn = first == 0 ? false : true;
        if (first > 0) {
            const int last = first - 1;
            const QRectF r = mm(m_columnX[0], pg.pageTotalY, m_columnX[last] + t.columns[m_columns[last]].width - m_columnX[0],
                                t.rowHeight, k);
            p.setPen(thin);
            p.drawRect(r);
            p.setPen(Qt::black);
            p.drawText(r.adjusted(kPad * k, 0, -kPad * k, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
        }
        for (int i = first; i < m_columns.size(); ++i) {
            const int col = m_columns[i];
            const ColumnDef &c = t.columns[col];
            const QRectF r = mm(m_columnX[i], pg.pageTotalY, c.width, t.rowHeight, k);
            p.setPen(thin);
            p.drawRect(r);
            p.setPen(Qt::black);
            QString text;
            int align = int(c.align | Qt::AlignVCenter);
            const QVariant v = pageTotal(page, col);
            if (v.isValid()) {
                // The total's own format wins; otherwise the column's format is used.
                QString fmt;
                for (const TotalDef &td : t.pageTotal.totals)
                    if (t.columnIndex(td.column) == col)
                        fmt = td.format.isEmpty() ? c.format : td.format;
                bool ok = false;
                const double d = toNumber(v, &ok);
                // Totals that are not numbers print as plain text.
                text = ok ? formatNumber(d, fmt) : valueText(v);
            } else if (!labelDrawn) {
                text = label;
                labelDrawn = true;
                align = int(Qt::AlignLeft | Qt::AlignVCenter);
            }
            p.drawText(r.adjusted(kPad * k, 0, -kPad * k, 0), align, text);
        }
    }
    if (pg.reportFooterY >= 0) {
        wholeReport();
        paintBand(p, t.reportFooter, pg.reportFooterY, k, *ctx);
    }
    // The page footer is painted last, at its fixed place at the foot of the page.
    if (pg.pageFooterY >= 0) {
        setupScope(*ctx, page);
        paintBand(p, t.pageFooter, pg.pageFooterY, k, *ctx);
    }
    p.restore();
}

QImage ReportPages::renderImage(int page, double k) const
{
    // The size rounds to the nearest pixel and is at least 1x1; at 96/25.4 px per mm, a 210 mm
    // page is 794 px wide.
    QImage img(qMax(1, int(m_size.width() * k + 0.5)), qMax(1, int(m_size.height() * k + 0.5)), QImage::Format_RGB32);
    // Dots per metre are k * 1000, so point-sized fonts render at the same scale as the millimetre
    // geometry.
    img.setDotsPerMeterX(int(k * 1000 + 0.5));
    img.setDotsPerMeterY(int(k * 1000 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    // Lines and borders are not antialiased so they stay crisp, while text is smoothed.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    paint(p, page, k);
    p.end();
    return img;
}

} // namespace tavrin::report
