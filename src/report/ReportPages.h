#pragma once
// The page layout of a report: page breaks, the report header on the first page, the page header
// and the column titles on every page, group header and footer lines, the page total line, the
// grand total and the report footer on the last page, the page footer at the foot of every page.
// Lengths are millimetres from the paper's top-left corner.
#include "report/ReportLayout.h"

#include <QImage>
#include <QSizeF>
#include <QVector>

class QPainter;

namespace tavrin {
class TGridppReport;
}

namespace tavrin::report {

class EvalContext;

struct PageRow {
    int layoutRow = -1;
    double y = 0;
    double height = 0;
};

struct PageInfo {
    QVector<PageRow> rows;
    int firstPos = -1, lastPos = -1;   // detail records on the page: positions in order()
    double reportHeaderY = -1;         // -1: not on this page
    double pageHeaderY = -1;
    double gridHeaderY = -1;
    double pageTotalY = -1;
    double reportFooterY = -1;
    double pageFooterY = -1;
};

class ReportPages {
public:
    // Lays the report out; the report must stay alive and unchanged while the pages are used.
    void layout(const TGridppReport &report);

    int pageCount() const { return int(m_pages.size()); }
    const PageInfo &page(int i) const { return m_pages.at(i); }
    const ReportLayout &rows() const { return m_layout; }
    QSizeF pageSizeMm() const { return m_size; }

    // Detail records printed on a page, and the page total under a column (invalid when the
    // template has no page total there).
    QVector<int> pageRecords(int page) const;
    QVariant pageTotal(int page, int column) const;

    // Paints a page; k is device pixels per millimetre, (0,0) the paper's corner.
    void paint(QPainter &p, int page, double k) const;
    // The page as an image at k pixels per millimetre (fonts sized for that resolution).
    QImage renderImage(int page, double k) const;

private:
    void paintBand(QPainter &p, const BandDef &band, double y, double k, EvalContext &ctx) const;
    void setupScope(EvalContext &ctx, int page) const;

    const TGridppReport *m_report = nullptr;
    ReportLayout m_layout;
    QVector<PageInfo> m_pages;
    QSizeF m_size;
    QVector<int> m_columns;            // visible columns, in order
    QVector<double> m_columnX;
};

} // namespace tavrin::report
