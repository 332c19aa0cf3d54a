#pragma once
// The quick receipt of a delivery note (source kind 104) and the quick payment of a purchase bill
// (113): one pair of windows parameterised by the source kind's row (common/bill/QuickMoneySql.h).
//
// TfrmQuickMoneyHistory: the receipts (payments) already made against one note, with the note's
// open amount and the merchant's whole balance, and the button that adds one. The opener sets the
// l_ fields and shows it modally (ui::execModal).
// TfrmQuickMoneyEntry: one new receipt (payment), saved already audited with all its effects in one
// batch; afterwards the note gets its paid mark when it is audited and nothing of it is left open.
// The batch goes the document windows' keyed write road (KeyedWriteRoad.h): one whose outcome stays
// unknown is kept (the entry read-only with a note until its next press settles it).
// The entry opens the write thread's connection as it shows, and both connections its press takes
// as the user types or clicks in it after minutes idle (WriteThreads.h).
// Each window's show reads in one call on the waiting road (the history's figures and rows, again
// after a receipt; the entry's open amount, lists and number).
//
// The sales windows TfrmSaleQuickShoukuan / TfrmSaleQuickShoukuanEDIT are these with kind 104.
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/uniListBase.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace tavrin {

namespace quickmoneysql { struct QuickMoneyKind; }

class TfrmQuickMoneyEntry;

class TfrmQuickMoneyHistory : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmQuickMoneyHistory(int sourceKind, QWidget *parent = nullptr);
    const quickmoneysql::QuickMoneyKind &kind() const { return *m_kind; }

    // Set by the opener before showing.
    QString l_NoteInterID;   // the note's FInterID
    QString l_CSID;          // merchant id
    QString l_CSName;
    QString l_BillNo;        // the note's stored number
    QString l_YWY;           // salesman

    QLabel *lcaption = nullptr;       // "发货单快捷收款 - 本单收款历史"
    QLabel *pCSQK = nullptr;          // "本单未收款：…；此客户共欠款…"
    QPushButton *btnsaveclauses = nullptr;   // "新增一笔收款"
    QPushButton *spclose = nullptr;
    QStatusBar *SB = nullptr;

    // The red panel: open amount of the note, the merchant's balance.
    void ShowBalances();
    // The history of the note through the display template.
    void ShowHistory();
    // Both, read in one call.
    void ShowBalancesAndHistory();
    // "新增一笔收款": the entry window, then balances and history again.
    void btnsaveclausesClick();

protected:
    void FormShow() override;
    // The figures' statements and the history's rows come with the opening's reads.
    QStringList OpeningReads() const override { return historyReads(); }
    int OpenRight() const override;
    void SetReportParameters(int view) override;
    // The entry window of the kind ("新增一笔收款" creates it anew for every receipt).
    virtual std::unique_ptr<TfrmQuickMoneyEntry> createEntry();

private:
    QStringList historyReads() const;
    const quickmoneysql::QuickMoneyKind *m_kind;
};

class TfrmQuickMoneyEntry : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQuickMoneyEntry(int sourceKind, QWidget *parent = nullptr);
    const quickmoneysql::QuickMoneyKind &kind() const { return *m_kind; }

    // Set by the opener before showing.
    QString l_NOTEBILLID;    // the note's FInterID
    QString l_InterID = QStringLiteral("0");   // the new row's id after a successful save
    QString l_CSID;
    QString l_CSName;
    QString l_NOTEBillNo;    // the note's stored number
    QString l_NOTEYWY;

    QLabel *pResult = nullptr;        // " 快捷收款单 - 新增"
    QLineEdit *edcs = nullptr;        // merchant (read-only; the id rides on it)
    QLineEdit *edBillNo = nullptr;    // number (read-only; provisional until the save)
    QDateEdit *eddate = nullptr;
    QComboBox *edaccount = nullptr;
    QLineEdit *edamount = nullptr;
    QComboBox *edstyle = nullptr;
    QLineEdit *edmemo = nullptr;
    QLabel *edyewuyuan = nullptr;
    QLabel *ednoteno = nullptr;       // edoutstockno / edinstockno
    QPushButton *spsavebill = nullptr;   // "保存并审核"
    QPushButton *spclose = nullptr;
    QLabel *lUnsettled = nullptr;     // the note shown while a batch of unknown outcome is kept

    // The opening's reads failed: the entry says why in itself and saves nothing.
    bool openingFailed() const { return m_openingFailed; }
    // Checks, then the press decided off the window thread (DecidedPress.h: the right, the one read,
    // the batch with the paid mark, again under a renewed session after a login in place), the
    // over-payment question, the batch. True when the batch went through within a moment; a press
    // whose read or answer takes longer leaves the entry waiting (WaitingWrite.h), and saveDone()
    // follows when it came.
    bool SaveBill();
    // "保存并审核": SaveBill, the notice, close.
    void spsavebillClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    // Closed with a batch whose outcome is unknown: asked after, else kept for the next login.
    void done(int r) override;

private:
    // Merchant, labels and caption at once; the open amount, the lists and the number read in one
    // call on the waiting road (the save shut until they came).
    void FormShow();
    // The opening's figures, lists and number, from its reads.
    void showOpening();
    void focusField(int field);
    // After a save that went through: the notice, then the entry closes.
    void saveDone(bool saved);
    // Sends the batch; true when it was written within a moment. decidedLate: the press was decided
    // after it returned, so the answer ends it (saveDone) however soon it comes.
    bool sendBatch(const QString &text, bool decidedLate);
    // A batch became unknown (kept: the entry read-only with the note) or its outcome is known.
    void lockForUnsettled(bool kept);

    const quickmoneysql::QuickMoneyKind *m_kind;
    // A batch whose reply was lost and could not be asked after: the next press sends it again as
    // it was, under its key, so the receipt is stored once whatever became of the first.
    KeyedWriteRoad m_road;
    bool m_shown = false;
    bool m_busy = false;
    bool m_openingFailed = false;
    std::optional<QString> m_billNoBeforeKept;   // the number box's text while a kept save shows none
};

} // namespace tavrin
