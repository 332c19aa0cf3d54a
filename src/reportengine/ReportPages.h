#pragma once
// The page layout of a report: page breaks, the report header on the first page, the page header
// and the column titles on every page (a page header may skip the first page: the continued
// pages of a bill), group header and footer lines, the page total line, the carry-forward lines
// (承上页 at the top of pages 2..n, 过次页 at the foot of pages 1..n-1), the grand total and the
// report footer on the last page, the page footer at the foot of every page.
//
// Rows grow to their tallest cell: text columns that can grow wrap, and a row is as tall as its
// most wrapped cell. A row is never split across pages; a group footer or the grand total never
// starts a page alone (the last detail row above it moves along), nor does a group header end one.
// On the last page the page total stands before the grand total.
//
// layout() measures each row once; pageItems() lays one page out as boxes (cells, texts with
// their lines, lines, pictures, barcodes), and paint() draws exactly those boxes. Lengths are
// millimetres from the paper's top-left corner.
#include "reportengine/ReportLayout.h"
#include "reportengine/TextFit.h"

#include <QHash>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QVector>
#include <memory>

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
    double broughtY = -1;              // 承上页 line
    double pageTotalY = -1;
    double carriedY = -1;              // 过次页 line
    double reportFooterY = -1;
    double pageFooterY = -1;
    double reportHeaderHeight = 0, pageHeaderHeight = 0, reportFooterHeight = 0, pageFooterHeight = 0;
};

// One laid-out box of a page.
struct PageItem {
    enum Kind : quint8 { Text, Cell, Line, Picture, Barcode };
    Kind kind = Text;
    QRectF rect;                 // mm; Text: the box the lines fit in
    QStringList lines;           // Text
    FontSpec font;               // Text; Barcode: the font of the text under the bars
    int align = Qt::AlignLeft | Qt::AlignVCenter;
    bool elided = false;         // Text: did not fit and ends with "…"
    QColor fill;                 // Cell: background (invalid: none)
    QLineF line;                 // Line, mm
    double lineWidth = 0.3;      // Line, mm
    QImage image;                // Picture
    QString code, symbology;     // Barcode
};

// Gives the memory that the pages of a large report took back to the system once they are gone
// (the allocator keeps freed memory otherwise).
void giveMemoryBack();
// Calls giveMemoryBack() when it goes out of scope: declare it before the pages.
struct MemoryBackOnExit {
    MemoryBackOnExit() = default;
    MemoryBackOnExit(const MemoryBackOnExit &) = delete;
    MemoryBackOnExit &operator=(const MemoryBackOnExit &) = delete;
    ~MemoryBackOnExit() { giveMemoryBack(); }
};

// Pages one report may have.
constexpr int kMaxPages = 10000;

class ReportPages;
// Lays a report out; one large enough to take a while (records x (group levels + 1) of at least
// kLongLayoutWork) runs through the host's long-work runner, with the windows painting, a
// progress note and 取消. A cancelled layout has no pages and the error cancelledText().
constexpr qint64 kLongLayoutWork = 100000;
void layoutReport(ReportPages &pages, const TGridppReport &report);

class ReportPages {
public:
    ReportPages();
    ~ReportPages();
    ReportPages(const ReportPages &) = delete;
    ReportPages &operator=(const ReportPages &) = delete;

    // Lays the report out; the report must stay alive and unchanged while the pages are used.
    // A report that cannot be printed whole leaves no pages and says why in error(): rows beyond
    // what one report may hold (ReportLayout), more than kMaxPages pages, or a row that no page
    // has room for between its headers and footers (page header and footer as tall as the page,
    // a report header taller than the page). A row is never printed outside the margins.
    // step (optional) hears how far the layout got (in thousandths) and cancels it by answering
    // false: no pages then, and the error cancelledText().
    void layout(const TGridppReport &report, const LongStep &step = {});
    QString error() const { return m_error; }

    int pageCount() const { return int(m_pages.size()); }
    const PageInfo &page(int i) const { return m_pages.at(i); }
    const ReportLayout &rows() const { return m_layout; }
    QSizeF pageSizeMm() const { return m_size; }
    // The printable area: the paper less its margins.
    QRectF printableArea() const;

    // Detail records printed on a page, the page total under a column and the carry-forward
    // figure under a column (invalid when the template has none there).
    QVector<int> pageRecords(int page) const;
    QVariant pageTotal(int page, int column) const;
    QVariant carriedTotal(int page, int column) const;   // over every record up to the page's end

    // The page as boxes.
    QVector<PageItem> pageItems(int page) const;
    // Paints a page; k is device pixels per millimetre, (0,0) the paper's corner.
    void paint(QPainter &p, int page, double k) const;
    // The page as an image at k pixels per millimetre (fonts sized for that resolution).
    QImage renderImage(int page, double k) const;

    // The metrics used for measuring (the same as painting uses).
    FontCache &fonts() const { return *m_fonts; }

private:
    struct BandBoxes {
        QVector<PageItem> items;
        double height = 0;
    };
    BandBoxes layoutBand(const BandDef &band, double y, EvalContext &ctx, double maxHeight) const;
    double rowHeight(int layoutRow, double maxHeight);
    void setupScope(EvalContext &ctx, int page) const;
    void wholeReport(EvalContext &ctx, int page) const;
    void groupScope(EvalContext &ctx, const LayoutRow &lr) const;
    QVariant totalValue(const TotalDef &td, int lastPos, int firstPos, int page) const;
    QString totalsText(const QList<TotalDef> &totals, int column, const QVariant &v) const;
    void addTotalLine(QVector<PageItem> &out, double y, double h, const QString &label,
                      const QVector<QString> &figures, const QVector<bool> &has) const;
    void addCellText(QVector<PageItem> &out, const QRectF &cell, const QString &text, const FontSpec &font,
                     int align, bool canGrow) const;
    const TextTemplate &textTemplate(const QString &text) const;
    const Expression &expression(const QString &text) const;
    FontSpec fontOf(double size, bool bold) const;
    FontSpec detailFont(bool bold) const;
    int lastDetailPosBefore(int page) const;

    const TGridppReport *m_report = nullptr;
    QString m_error;
    ReportLayout m_layout;
    QVector<PageInfo> m_pages;
    QVector<float> m_rowHeights;       // per layout row, mm
    QVector<float> m_bandHeights;      // per layout row: the group band under its line, mm
    QSizeF m_size;
    QVector<int> m_columns;            // visible columns, in order
    QVector<double> m_columnX;
    double m_gridLeft = 0, m_gridRight = 0;
    std::unique_ptr<FontCache> m_fonts;
    TextMetrics *m_plain = nullptr, *m_bold = nullptr;   // the detail fonts, for measuring rows
    mutable QHash<QString, TextTemplate> m_texts;
    mutable QHash<QString, Expression> m_exprs;
};

} // namespace tavrin::report
