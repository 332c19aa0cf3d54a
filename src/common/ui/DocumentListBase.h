#pragma once
// The base of the document lists (delivery notes, purchase bills, receipts, payments, income and
// expense documents): a ListSpec row with the list's documents and actions, handed to
// TfrmDocumentListBase, which adds to the list base the buttons "新增" and "删除", opening a row by
// double-click, and (where the row has a print kind) "打印" under "更多".
//
//   class Tfrmfahuobillmanagement : public TfrmDocumentListBase {
//   public:
//       explicit Tfrmfahuobillmanagement(QWidget *parent = nullptr)
//           : TfrmDocumentListBase(DeliveryNoteListSpec(), parent) {}
//   };
//
// Open: the row's permission, the key of the current row (a whole number above 0), then
// OpenDocument(windowClass, key) without a log row. New: OpenDocument(windowClass, "0") with the
// "新增" log row. Delete: the key, the permission, the stored status (a failed read refuses), the
// confirmation, then one batch guarded by the stored status (DocumentDeleteSQL), so a document
// audited by another user meanwhile stays whole; success searches again. The right and status are
// decided under the session they are read under, and the batch goes as SendDelete sends it (under
// its key, its true outcome told).
#include "common/ui/ListSpec.h"
#include "common/ui/uniListBase.h"

#include <QList>
#include <QString>
#include <functional>

class QPushButton;

namespace tavrin {

// One kind of document a list opens, creates and deletes.
struct DocumentKindActions {
    int kind = 0;                      // BillKinds: 103, 112, 104, 113, 150, 151
    QString windowClass;               // its document window (OpenDocument)
    int openPermission = 0;
    int newPermission = 0;
    int deletePermission = 0;
    QString keyField = QStringLiteral("FInterID");
    bool readsMerchantId = false;      // the row's FCSID must be a whole number too
    bool readsMerchantName = true;     // FCSNAME goes into the confirmation and the log memo
    // Log module of a delete; empty: the kind's name (BillName_xx).
    QString deleteLogModule;
    // The confirmation and the log memo from the bill number and the merchant.
    std::function<QString(const QString &no, const QString &merchant)> confirmText;
    std::function<QString(const QString &no, const QString &merchant)> logMemo;
};

struct DocumentListSpec : ListSpec {
    // The query: head (ending in " and fdate between "), then the dates, status, text, user, order.
    QString queryHead;
    QString orderNewestFirst;
    QString orderOldestFirst;
    QList<DocumentKindActions> kinds;  // the first is the list's kind unless the window picks another
    int printPermission = 0;           // "打印" (none when printKind is 0)
    int printKind = 0;                 // 4101, 4102
};

// The row the purchase-bill and money-document lists start from: search box, fuzzy box, dates, date
// menu, status, merchant picker, sort toggle, every document searched with an empty box, the
// toolbar behind its right.
DocumentListSpec StandardDocumentListSpec(const QString &objectName, const QString &caption, const QString &title,
                                          int templateId, const QString &reportTitle, int toolbarPermission);
// A kind with its document window and its open, new and delete rights.
DocumentKindActions DocumentKindOf(int kind, const QString &windowClass, int open, int create, int remove);

class TfrmDocumentListBase : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmDocumentListBase(const DocumentListSpec &spec, QWidget *parent = nullptr);

    const DocumentListSpec &documentSpec() const { return m_doc; }

    // Double-click on a row, "新增", "删除", "打印".
    void GRDVContentCellDblClick();
    void sbnewbillClick();
    void sbdeleteClick();
    void PrintClick();

    QPushButton *sbnewbill = nullptr;
    QPushButton *sbdelete = nullptr;
    QAction *NPrint = nullptr;

protected:
    QString SearchQuery(const SearchParts &parts) override;
    // The query head of the next search (the row's unless a window switches it).
    virtual QString QueryHead() const { return m_doc.queryHead; }
    // The kind "新增" and "删除" act on (the first unless a window picks another).
    virtual const DocumentKindActions *CurrentKind() const;
    // The kind of the current row that a double-click opens; nullptr: nothing happens.
    virtual const DocumentKindActions *RowKind();

private:
    DocumentListSpec m_doc;
};

} // namespace tavrin
