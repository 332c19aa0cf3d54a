#pragma once
// The import windows of customers (TfrmImportCustomer, "导入客户资料") and products
// (TfrmImportProduct, "导入产品资料"): a file read into the grid AGRID (columns from the grid
// settings of "picuslink" / "cqproduct"), rows dropped, and every row checked and added to the
// class of edclass in one all-or-nothing batch on a worker thread; the file is read on a worker
// too, while the window paints. What differs is an ImportWindowKind; the logic without widgets is
// masterdata/ImportRules.h.
#include "masterdata/ImportRules.h"
#include "server/DataSet.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace tavrin {

class LongCall;

struct ImportWindowKind {
    importsql::ImportKind kind = importsql::ImportKind::Customers;
    QString objectName;   // "frmImportCustomer"
    QString caption;      // "导入客户资料"
    QString note;         // the note above the sample grid
    QString sheetName;    // "商户资料导入格式": the sample's sheet, the export log's memo
    QString logModule;    // "商户资料"
};

class TfrmImportBase : public QDialog {
    Q_OBJECT
public:
    TfrmImportBase(const ImportWindowKind &kind, QWidget *parent = nullptr);

    // The list's selected class; set before OpenForClass fills the class box.
    QString l_ClassID;
    QString l_ClassName;

    QPushButton *spnewbill = nullptr;       // "导入"
    QPushButton *sprefreshbill = nullptr;   // "刷新"
    QPushButton *speditbill = nullptr;      // "删除行"
    QPushButton *spexcel = nullptr;         // "导出"
    QPushButton *spsavebill = nullptr;      // "保存"
    QPushButton *spclose = nullptr;         // "关闭"
    QComboBox *edclass = nullptr;           // "分类名称": the classes, id as item data
    QTableWidget *AGRID = nullptr;
    QTableWidget *AGRIDEXP = nullptr;
    QLabel *lbnote = nullptr;

    // Shows the window modally for a class (its id and name); returns when it closed.
    void OpenForClass(qint64 classId, const QString &className);
    // Fills the grids and the class box (done by OpenForClass before showing).
    void PrepareForClass(qint64 classId, const QString &className);

    void spnewbillClick();
    void sprefreshbillClick();
    void speditbillClick();
    void spexcelClick();
    void spsavebillClick();

    // The grid's data rows as texts (column 0 included).
    QList<QStringList> GridRows() const;
    // The settings of columns 1..N and the rows: what RunImport takes.
    ImportTable GridTable() const;
    const LongCall *longCall() const { return m_call; }

protected:
    void reject() override;

private:
    // The grid's items row by row, made on any thread (an item belongs to no grid until set).
    using GridItems = std::vector<std::unique_ptr<QTableWidgetItem>>;
    struct FileRead;

    QString gridSettingSql() const;
    // The opening's reads came (rows null: the call failed).
    void prepared(qint64 classId, const QString &className, QList<DataSet> *rows);
    // The grid's columns from the settings read at the opening.
    void loadGridColumns(QTableWidget *grid);
    void resetGrid();
    void fillGrid(const QList<QStringList> &rows);
    void placeItems(GridItems items);
    bool choose(ImportSource *source);
    // Reads the file on the worker (取消 offered, progress shown after a second), which also
    // compares its header row and makes the grid's items; read() asks and places them on the
    // window thread.
    void load(const ImportSource &source);
    void read(const ImportSource &source, FileRead &result);
    void setReading(bool reading);
    void saved(const ImportOutcome &out, const QList<QStringList> &rows);
    int columnCount() const;

    ImportWindowKind m_kind;
    ImportSource m_source;    // the file read last (file empty: none)
    LongCall *m_call = nullptr;
    std::optional<DataSet> m_gridRows;   // the grids' column settings, read at the opening
};

class TfrmImportCustomer : public TfrmImportBase {
    Q_OBJECT
public:
    explicit TfrmImportCustomer(QWidget *parent = nullptr);
};

class TfrmImportProduct : public TfrmImportBase {
    Q_OBJECT
public:
    explicit TfrmImportProduct(QWidget *parent = nullptr);
};

} // namespace tavrin
