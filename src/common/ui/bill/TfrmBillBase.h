#pragma once
// The life every document window shares (delivery note, customer order, purchase bill, receipts,
// payments, income and expense): a free-floating window that frees itself when closed (a close asked
// while a box or dialog is open waits until it is answered), holding one document of one kind (its
// row of BillKinds) in one of three states.
//
//   state  l_InterID  b_IfEdit  title ("pResult")
//   new    "0"        true      " <kind name> - 新增"
//   view   id         false     " <kind name> - 查看"
//   edit   id         true      " <kind name> - 编辑"
//
// The base owns the title panel and its toolbar (new F2, save F3, preview F7, "更多...", edit, audit,
// close), the header widgets every kind has (number, date, merchant, salesman, memo, maker, auditor,
// status), the status bar (SMS and WeChat counts, WeChat hint), the key preview (F2, F3, F7, F9, "{"),
// the minimum size, numbering (provisional and definitive number), the new id, the audit lock and the
// SMS opener. A derived window builds its own body (lines grid or amount fields) and implements the
// hooks: LoadBill, SaveBill, prepareNewDocument, applyEditState.
//
// Header fields are declared once in binder() (table and key from the kind's row): the load fills
// them from the first row of the kind's view, the save takes their values (headerValues()).
//
// Rights come from the kind's permission module (BillKindInfo::permission): 11 new, edit, save and
// copy; 13 print and export; 30 audit; 14 reversal.
//
// Audit, reversal and print preview run here (spauditClick, nfanshenClick, sppreviewbillClick, with
// actAudit, actReverse, actPreview): the right and state checks, then the press's read off the
// window thread (decidePress: the status, for goods kinds with everything the batch is composed
// from, in one read), the batch composed on the window thread (goods kinds from that read; other
// kinds give auditBatch) and sent off it (sendAuditBatch), and afterAudit shows what follows. A
// money document overrides the audit and reversal presses with its own read and batch, and sends
// the batch by sendAuditBatch too.
//
// A press is decided under the session it runs under: when its read meets the ended session and the
// login in place renews it, the read runs again under the renewed session, the press's right read
// again first (the administrator mark or the right may be what changed), and the batch is composed
// for the renewed session's user.
//
// Failures: a status read that fails refuses edit and save (read-failure text), as does a load that
// failed (a partial document never replaces the stored one); no id or no number refuses the save.
#include "common/bill/BillAudit.h"
#include "common/ui/FormBinder.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/uniPermission.h"
#include "common/RecordSql.h"
#include "server/uniComDataSrv.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QVBoxLayout;

namespace tavrin {

struct BillKindInfo;

class TfrmBillBase : public QWidget {
    Q_OBJECT
public:
    enum class BillState { New, View, Edit };

    // kind: a document kind of BillKinds (103, 102, 112, 104, 113, 150, 151).
    explicit TfrmBillBase(int kind, QWidget *parent = nullptr);
    ~TfrmBillBase() override;

    // "0" for a new document, else the stored document's id (set by the opener before showing).
    QString l_InterID = QStringLiteral("0");
    // True in the states new and edit.
    bool b_IfEdit = true;

    // ---- The kind ----
    int kind() const;
    const BillKindInfo &kindInfo() const;
    // The kind's display name as the data set names it ("发货单").
    QString kindName() const;
    // A new document's id and number as its save's batch drew them (the batch's answer, hint); false,
    // the user told to look the document up in its list, when the answer names none.
    bool takeDrawnDocument(const QString &hint, QString &id, QString &billNo) const;
    // The right of an operation of the kind's module (11 -> 110211 for the delivery note).
    int right(int operation) const;

    // ---- State ----
    BillState state() const;
    bool isStored() const { return l_InterID != QLatin1String("0") && !l_InterID.trimmed().isEmpty(); }
    // " 发货单 - 新增" / " - 查看" / " - 编辑".
    QString titleText(BillState s) const;
    // The number the stored document has on the server (set by a load and a save); empty while new.
    // Log rows, the SMS window and the follow-up actions use it, never the editable number box.
    QString storedBillNo() const { return m_storedBillNo; }
    // The note shown in the title panel while a write of unknown outcome is kept (hidden otherwise).
    QLabel *unsettledNote() const { return m_unsettledNote; }
    // True after a load that failed: edit and save are refused until the document is opened again.
    bool loadFailed() const { return m_loadFailed; }
    // The refusal of the press's right permissionId, read in the press's decide step (off the window
    // thread, with its other reads; again when it is decided again under a renewed session); empty:
    // allowed. A press whose write of unknown outcome is sent again reads it first, on the waiting
    // road (sendKeptWriteWhenPermitted).
    static QString pressRightRefusal(int permissionId);
    // A press made while a write of unknown outcome is kept: the right read on the waiting road (an
    // administrator holds it without a read; a refusal is shown), then the kept write sent again
    // (sendUnsettledAgain(pressAction)). True when one is kept: the press does nothing else.
    bool sendKeptWriteWhenPermitted(int permissionId, const QString &pressAction);

    // ---- The title panel ----
    QWidget *aptitle = nullptr;
    QLabel *pResult = nullptr;
    QPushButton *spnewbill = nullptr;      // "新增F2"
    QPushButton *spsavebill = nullptr;     // "保存F3"
    QPushButton *sppreviewbill = nullptr;  // "预览F7"
    QPushButton *spmore = nullptr;         // "更多..."
    QPushButton *speditbill = nullptr;     // "编辑"
    QPushButton *spaudit = nullptr;        // "审核"
    QPushButton *spclose = nullptr;        // "关闭"
    QMenu *pmmore = nullptr;               // the "更多..." menu (derived windows add entries)

    // The actions behind the buttons, the keys and the menu entries.
    QAction *actNew = nullptr;
    QAction *actSave = nullptr;
    QAction *actPreview = nullptr;
    QAction *actEdit = nullptr;
    QAction *actAudit = nullptr;
    QAction *actReverse = nullptr;         // "反审本单" (nfanshen), in pmmore
    QAction *actClose = nullptr;

    // ---- The header every kind has ----
    QWidget *ptitle = nullptr;             // header panel; its grid is headerGrid()
    QLabel *lBillStatus = nullptr;         // "未审核" / "已审核"
    QLineEdit *edBillNo = nullptr;         // number; editable in every state
    QDateEdit *eddate = nullptr;           // document date (yyyy-MM-dd)
    QLabel *L2 = nullptr;                  // the merchant's label ("客户名称:"); a double-click picks one
    QLineEdit *edcs = nullptr;             // merchant: name; its id rides on it (CustomerBox.h)
    QComboBox *edyewuyuan = nullptr;       // salesman
    QLineEdit *edmemo = nullptr;
    QLineEdit *edzhidan = nullptr;         // maker (read-only)
    QLineEdit *edAuditor = nullptr;        // auditor (read-only)

    // ---- Status bar: 0 SMS count, 1 WeChat count, 2 WeChat hint ----
    QStatusBar *SB = nullptr;
    QLabel *sbPanel(int index) const;

    FormBinder &binder() { return m_binder; }

    // The merchant id held by edcs, trimmed; "0" when none.
    QString merchantId() const;
    QString merchantName() const;

public slots:
    // Decides new or view from l_InterID (run by the first show).
    void GetBillStatus();
    // mode 1 = view, any other = edit. Edit of a stored document reads its status first and refuses
    // (with the kind's lock text) an audited one or one whose status cannot be read. True when the
    // state was entered.
    bool SetBillReadOnly(int mode);

    void spnewbillClick();
    void spsavebillClick();
    void speditbillClick();
    void spcloseClick();
    void spmoreClick();
    // Audit, reversal and print preview of a stored document.
    virtual void spauditClick();
    virtual void nfanshenClick();
    virtual void sppreviewbillClick();

    // Status panels 0 and 1 for a stored document.
    void ShowSMSCount();
    void ShowWXCount();
    // "短信发送管理": right 180017, an SMS account, a stored document; then the SMS window with the
    // stored number.
    void sbSMSSETTINGClick();

signals:
    // The state changed (new, view, edit); tests and derived windows follow it.
    void stateChanged();

protected:
    // ---- Hooks ----
    // The statements the first show reads (those its loaders send, text for text): they are read
    // ahead in one call, with the log row of the opening (DeferOperationLog). The base gives the date
    // and the provisional number of a new document; kinds add what prepareShow reads.
    virtual QStringList showReads() const;
    // The first show, before GetBillStatus: the body's settings and defaults (grid columns, rows).
    virtual void prepareShow() {}
    // The first show's end, once GetBillStatus showed the document (its reads come off the window
    // thread: the show event may have returned long before).
    virtual void opened() {}
    // Empties everything a new document must not keep (fromNewButton: "新增F2" rather than the
    // first show, which leaves status and print flag empty).
    virtual void prepareNewDocument(bool fromNewButton) {}
    // The statements "新增F2" reads (text for text), read ahead in one call: the provisional number;
    // kinds add what their prepareNewDocument reads.
    virtual QStringList newDocumentReads() const;
    // Reads the stored document l_InterID into the window; false when the read failed (the base
    // shows the load-failure text and refuses edit and save afterwards).
    virtual bool LoadBill() { return true; }
    // Validates and stores in one batch; true when the batch succeeded.
    virtual bool SaveBill() { return false; }
    // The kind's part of SetBillReadOnly: boxes, grid and totals follow edit (true) or view.
    virtual void applyEditState(bool edit) {}
    // After a successful save, before AutoNewBill: the save notice and the like.
    virtual void afterSave() {}
    // The merchant code that numbering style 9 and 10 use: by the box's name for the provisional
    // number, by its id for the definitive one. Empty when the kind numbers without it.
    virtual QString numberingCode(bool definitive) const { return QString(); }
    // The date of a new document: the server date (the delivery note adds ADDBILLDATE days).
    virtual QDate newDocumentDate() const;
    // The barcode box that F9 focuses (nullptr: none).
    virtual QWidget *barcodeBox() const { return nullptr; }
    // Whether Enter in this control moves the focus to the next control (as Tab). The merchant box
    // handles its own Enter; goods documents leave the grid and the barcode box alone.
    virtual bool enterMovesFocus(QWidget *w) const;
    // The SMS numbers of the document (edSMSNUMBER); empty for kinds without them.
    virtual QString smsNumbers() const { return QString(); }
    // ---- Audit, reversal and print preview: the kind's part ----
    // A press decided off the window thread (DecidePress of common/ui/DecidedPress.h, owned by this
    // window): decide runs on a write thread (WaitingWrite.h) under a
    // copy of the session, and once more from its top (renewed true) when a login in place renews
    // the session during one of its calls (DecideUnderSession, SessionRenewal.h); the window waits
    // meanwhile with the busy cursor and waitText. decide reads and computes only (no widget; what it
    // needs of the window it took before). Then go(late) runs on the window thread: before this
    // returns when the answer came within a moment (late false), else when it comes (late true),
    // continuing the press (its writes under its key). A read of decide that the server took and
    // never answered tells the user so (msg::serverSilentText) instead of running go. True when go
    // ran already. right is the press's right: the writes go sends carry it as their renewal check
    // (SessionRenewal.h), so a batch that meets the ended session goes again after the login in
    // place only while the renewed session's user holds it (else it is refused with the rights text).
    bool decidePress(int right, const QString &waitText, std::function<void(bool renewed)> decide,
                     std::function<void(bool late)> go);
    // What the audit (reversal: true) of the stored document reads off the window thread: its
    // stored status (no value when the read failed), for goods kinds (103, 112) everything the batch
    // is composed from (one call), and for a reversal the own-audits restriction and the auditor.
    struct AuditRead {
        QString refusal;   // the right, decided again under a renewed session; empty: allowed
        std::optional<QString> status;
        bool stored = true;   // false: another computer deleted the document (refused, nothing sent)
        QString version;      // the stored save count (empty: not read)
        std::optional<GoodsBillAuditRead> goods;
        PermissionAnswer ownAuditsOnly = PermissionAnswer::NotHeld;   // reversal: the restriction 40
        std::optional<QString> auditor;    // under it: the stored auditor (no value: not read)
    };
    // What the audit's or reversal's read refuses, shown before anything is asked or sent: a right
    // refused, a status not read, the document deleted elsewhere (DeletedElsewhereText), saved
    // elsewhere since the window read it (showChangedElsewhere), or already in the status the press
    // would give it. True when refused.
    bool refusedByRead(const AuditRead &read, bool reversal);
    // A press (action: 审核, 反审) refused because another computer saved the document since: the
    // stored document is shown first, then the box that says so.
    void showChangedElsewhere(const QString &action);
    // The batch composed from the read on the window thread for the session's user: goods kinds from
    // their read, other kinds take auditBatch().
    BillAuditBatch composeAudit(bool reversal, const AuditRead &read);
    // The read itself, off the window thread (what it needs of the window taken now): the right
    // operation decided again under a renewed session, for a reversal the restriction ownAuditsRight.
    // reversalCheck: a kind's own read before a reversal of an audited document, run within it.
    static std::function<void(bool)> auditReader(const BillKindInfo &info, const QString &id, bool reversal, int right,
                                                 int ownAuditsRight, const std::shared_ptr<AuditRead> &read,
                                                 std::function<std::optional<QString>()> reversalCheck = {});
    // A kind's own check of a reversal, run off the window thread within the reversal's read: the
    // refusal (empty: none), or nothing when its read failed. None by default.
    virtual std::function<std::optional<QString>()> reversalCheck() const { return {}; }
    // The save count (FVersion) of the stored state the window shows; the audit and reversal run
    // only while it is still the stored one. Empty: not checked.
    virtual QString shownVersion() const { return QString(); }
    // The batch of a kind that composes it without reading (the customer order).
    virtual BillAuditBatch auditBatch(bool reversal);
    // Sends the batch (waitText shows while a slow line holds its answer, WaitingWrite.h); a
    // refusal sends nothing and shows its text, a failure the write-failure text. onDone runs once
    // the batch was written: at once, or when its answer comes.
    void sendAuditBatch(const BillAuditBatch &batch, const QString &waitText, const QString &action,
                        std::function<void()> onDone);
    // What afterAudit reads (its statements, text for text), read in the batch's own call.
    virtual QStringList afterAuditReads() const { return {}; }
    // Whether a document in edit state may be audited as it is stored (the customer order); else the
    // audit asks for a save first.
    virtual bool auditsInEditState() const { return false; }
    // After a successful audit or reversal, before its message (balance label).
    virtual void afterAudit(bool reversal) {}
    // After the print window closed, before the "打印" log row (print flag label).
    virtual void afterPreview() {}
    // The texts of the audit lock (edit / save of an audited document).
    virtual QString editLockText() const;
    virtual QString saveLockText() const;
    // The refusal of "保存" while the window is not in edit mode.
    virtual QString notEditingText() const;

    // ---- Helpers for derived windows ----
    // Lays out a label and a widget in the header grid.
    QGridLayout *headerGrid() const { return m_headerGrid; }
    // The body (lines or amounts) and the bottom panel.
    QVBoxLayout *bodyLayout() const { return m_body; }
    QHBoxLayout *bottomLayout() const { return m_bottom; }
    // The row of salesman, maker and auditor (pfunction); kinds add their buttons after them.
    QHBoxLayout *functionLayout() const { return m_function; }
    void setTitleState(BillState s);
    // The edit state without SetBillReadOnly's status read, for a document the window knows to be
    // unaudited (just read, saved or reversed by it).
    void enterEditState();
    // Sends a write of the press (a save batch) as RunWaitingWrite does (WaitingWrite.h):
    // then(written, hint, late) runs before this returns when the answer came within a moment (late
    // false), else when it comes (late true), the window waiting meanwhile. True when it ran already.
    // action (保存, 审核, 反审) names the write when its outcome stays unknown: its reply was lost
    // and asking after it failed too. Then then does not run; the window keeps the write (its key
    // and batch, and in the data folder at once: KeyedWriteRoad.h), says so
    // (msg::UnknownOutcomeText), and shows the document as it was sent, read-only with a note, until
    // the outcome is known. Its next press of save, audit, reversal or edit sends that write again
    // as it was (sendUnsettledAgain), stored once whatever became of the first.
    // reads (non-empty texts) go with the batch in its call: then runs with their rows read ahead
    // (ReadAheadScope) once the batch ran, so what it shows costs no further call.
    // numberDrawn: a new document whose batch draws its number: while its outcome is unknown the
    // write and the number box name no number (NewDocumentWriteWhat), the one read ahead being
    // perhaps another computer's by then.
    bool sendWrite(const QString &waitText, const QString &batch,
                   std::function<void(bool written, const QString &hint, bool late)> then,
                   const QString &action = QStringLiteral("保存"), const QStringList &reads = QStringList(),
                   bool numberDrawn = false);
    // Sends the write whose outcome is unknown again, its then running with the answer as a late
    // answer's does; true when there was one (the press then does nothing else). pressAction: what
    // the press meant (保存, 审核, 反审, 编辑); a press of another action than the kept write's
    // is not done, and the user is told to press again once the kept write's answer is known.
    bool sendUnsettledAgain(const QString &pressAction = QString());
    bool hasUnsettledWrite() const { return m_road.kept(); }
    // Keeps a write whose outcome is unknown that the kind sent itself (its key and batch), as
    // sendWrite does, and says so; then runs as sendWrite's when it is sent again.
    void keepUnsettled(const QString &key, const QString &batch, const QString &action, const QString &waitText,
                       std::function<void(bool written, const QString &hint, bool late)> then,
                       const QStringList &reads = QStringList());
    // What follows a save: the view state, afterSave(), a new document when AutoNewBill is on. A
    // save that waited for its answer (SaveBill answered false) ends here when the answer comes.
    void finishSave(bool saved);
    // The rest of a save that waits first for a step of its own on the waiting road (a look-up or
    // read the save needs before its checks). The step's answer calls it with the rest of the save
    // (returning what SaveBill returns), which then runs on the window thread under the press's key;
    // SaveBill returns returned(): the save's result when the step answered at once, else false,
    // and the save that continues later ends with finishSave.
    class SaveSequel {
    public:
        explicit SaveSequel(TfrmBillBase *window);
        void operator()(const std::function<bool()> &rest) const;
        bool returned() const;

    private:
        struct State {
            QPointer<TfrmBillBase> window;
            QString press;
            bool returned = false;
            bool saved = false;
        };
        std::shared_ptr<State> m_state;
    };
    void setStoredBillNo(const QString &no) { m_storedBillNo = no; }
    // The figures shown beside a stored document (StoredFiguresSQL), read in one call as it is
    // shown (with the show step's reads); held while GetBillStatus shows it, else none.
    struct StoredFigures {
        int sms = 0;
        int wx = 0;
        std::optional<QString> balance;
    };
    const std::optional<StoredFigures> &storedFigures() const { return m_storedFigures; }
    // The merchant's balance column shown beside the document (FCQIANKUAN, FSQIANKUAN); empty: none.
    virtual QString storedBalanceColumn() const { return QString(); }
    void setLoadFailed(bool failed) { m_loadFailed = failed; }
    // The preview's reads came (the print right's refusal, the restriction "audited documents
    // only", the stored status under it): refuses, or opens the print window.
    void previewRead(const QString &refusal, PermissionAnswer auditedOnly, const std::optional<QString> &status);
    // The provisional (definitive = false) or definitive number into edBillNo; false (and a box)
    // when no number could be drawn. When the numbering settings cannot number the kind, the
    // user is told why (NumberingRefusedText) as the provisional number is drawn, and the definitive
    // draw keeps a number he typed (true) or refuses with the same text and the focus in the box.
    // drawnHead (when given): the head of a number drawn, none when a typed number was kept.
    bool drawBillNo(bool definitive, std::optional<QString> *drawnHead = nullptr);
    // A step's reads in one call on the waiting road (the window waits with waitText meanwhile; the
    // rights given read first in the same call), then step on the window thread with them read
    // ahead: its loaders take them text for text. A refusal shows its box, a failed call the read
    // failure's (a silent server named), and step does not run: nothing is half-shown.
    void readThenStep(const QString &waitText, const QList<int> &rights, QStringList reads, std::function<void()> step);
    // The SMS settings button's step once its right is held.
    void openSmsSettings();
    // What GetBillStatus reads to show a stored document (the figures beside it and the kind's load).
    virtual QStringList storedReads() const;
    // The header values the binder declares, as an insert's column values.
    QList<recordsql::ColumnValue> headerValues() const { return m_binder.insertValues(); }

    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    // Minimum size (900 x 450 unless a kind says otherwise).
    void setMinimumDocumentSize(int w, int h);

private:
    void buildFrame();
    // The header boxes and the kind's body take no input (view, or a write of unknown outcome kept).
    void lockBoxes();
    bool handlePreviewKey(QObject *o, QEvent *e);

    const BillKindInfo *m_kind;
    FormBinder m_binder;
    QGridLayout *m_headerGrid = nullptr;
    QVBoxLayout *m_body = nullptr;
    QHBoxLayout *m_bottom = nullptr;
    QHBoxLayout *m_function = nullptr;
    QList<QLabel *> m_panels;
    QString m_storedBillNo;
    bool m_loadFailed = false;
    std::optional<StoredFigures> m_storedFigures;
    std::optional<QString> storedFiguresRead() const;
    std::optional<StoredFigures> readStoredFigures() const;
    // 新增's step once its right and reads came.
    void showNewDocument();
    bool m_shown = false;
    bool m_busy = false;
    bool m_actionBusy = false;   // audit, reversal or preview running
    bool m_closePending = false; // a close waits for a box or dialog to be answered
    // The write road; it keeps a write whose outcome is unknown.
    KeyedWriteRoad m_road;
    QLabel *m_unsettledNote = nullptr;
    // While a write is kept: whether the window was in edit state, and the number box's state.
    bool m_editingBeforeKept = false;
    bool m_billNoReadOnlyBeforeKept = false;
    bool m_sentDrawsNumber = false;          // the write sent last draws a new document's number
    std::optional<QString> m_billNoBeforeKept;   // the number box's text while it shows none

    // A write became unknown (kept: the document stays as it was sent, read-only, with the note) or
    // its outcome is known (the window goes back to the state it had).
    void lockForUnsettled(bool kept);
    // While a write is kept every action and button of the window is shut (menu entries, keys and
    // the kinds' own buttons among them) but those that send it again (保存, 编辑, 审核, 反审, the
    // 更多... menu that holds 反审) and 关闭, which asks after it; each keeps the enabled state it
    // had, given back once the outcome is known. A slot reached another way (a kind calling it)
    // sends the kept write again first (sendUnsettledAgain with its own word) and is not done.
    void shutActions(bool shut);
    QList<QPair<QPointer<QObject>, bool>> m_shutWhileKept;
    // The kept write as the user reads it ("发货单 XS001 的保存").
    QString unsettledWhat(const QString &action, bool numberDrawn = false) const;
    int m_minWidth = 900;
    int m_minHeight = 450;
};

} // namespace tavrin
