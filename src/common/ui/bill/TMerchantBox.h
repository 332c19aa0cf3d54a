#pragma once
// The merchant box of a document window (edcs): the customer or supplier typed by name, code,
// phone, address or pinyin with a type-ahead list under the box (advcsgrid), the merchant picker on
// a double-click, and the merchant choice when the box is left for another control of the window.
//
//   MerchantBoxWidgets w;
//   w.edcs = edcs; w.label = L2; w.enterTarget = edcsaddress;
//   w.edcsaddress = edcsaddress; ... w.lCSQK = lCSQK; w.wxHint = sbPanel2; w.totals = totals;
//   auto *box = new TMerchantBox(MerchantBoxPolicy::forKind(103), w, this);
//   box->fill();                                  // the show step: the list, read once
//   box->setEditState(true);                      // the choice and the list only in edit state
//   connect(box, &TMerchantBox::chosen, ...);
//
// The merchant id ("0" = none) rides on the box as CustomerBox.h keeps it, so TBillGrid's prices
// read it through setCustomerBox(edcs). The window passes only the boxes it has; a missing box is
// skipped by every step. Enter in the box belongs to the box (the window's own Enter handling must
// leave edcs alone): with the list shown the listed name goes into the box first, then the focus
// moves to enterTarget, which runs the choice with that name.
//
// The choice (when the box is left for another control of the same window, the box writable and
// the document in edit state): an empty box gives id "0"; else the merchant whose name or code
// equals the text. Not found: with permission 100311 the quick-add question (Yes adds the merchant
// of the policy's type in class 1, No empties the box), without it the refusal (box emptied). A
// look-up that fails shows the read-failure text and keeps the typed name with id "0". Found: the
// grade step (customers, member management on), the balance label, the WeChat hint and the
// contact boxes. The quick add goes on the waiting road under a write key (KeyedWriteRoad): the
// merchant added and its figures read back in one call, the merchant cache read again on the same
// thread and put in place once the answer came; a lost answer is asked after by its key, and while
// its outcome stays unknown the user is told so and the box's next choice sends the add again as it
// was (stored once); closing the window asks after it. Message boxes and the picker taking the focus do not run it again. A name picked in
// the picker is chosen at once; the exit that may follow without a change does not choose it again.
#include "common/ui/bill/TypeAheadList.h"
#include "common/uniLookup.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

namespace tavrin {

class KeyedWriteRoad;
class TBillTotals;

// What one kind of document does with its merchant box.
struct MerchantBoxPolicy {
    enum class Side { Customer, Supplier };
    enum class Balance { None, Receivable, Payable };

    int billType = 0;                 // 103, 102, 112, 104, 113
    Side side = Side::Customer;       // merchants listed (all when CON_CUSTOMER_TYPE is "0")
    QString notFoundRefusal;          // no merchant of that name, no right to add one
    QString notFoundQuestion;         // no merchant of that name: add it now?
    QString quickAddType;             // "客户" or "供应商"
    bool quickAddFromHeader = false;  // address, phone, fax and contact boxes feed the quick add
    Balance balance = Balance::None;  // the balance label after a choice (mode 5)
    QString wxBillType;               // WX_GetBillNoticeHint's bill type
    bool hintHiddenWhenEmpty = false; // the hint label is shown only when the hint is not empty
    bool gradeStep = false;           // customer grade rate with IFJIFENGUANLI "1"

    // The kinds: 103 delivery note, 102 customer order, 112 purchase bill, 104 receipt,
    // 113 payment. Any other kind gives the delivery note's row.
    static const MerchantBoxPolicy &forKind(int billType);
    // "应收账款：￥", "应付账款：￥" or empty.
    QString balanceCaption() const;
};

// The window's own boxes the merchant box works with; any but edcs may be null.
struct MerchantBoxWidgets {
    QLineEdit *edcs = nullptr;         // the merchant box itself
    QWidget *label = nullptr;          // its label: a double-click acts as a double-click on edcs
    QWidget *enterTarget = nullptr;    // where Enter in the box sends the focus
    QLineEdit *edcsaddress = nullptr;
    QLineEdit *edcsphone = nullptr;
    QLineEdit *edcsfax = nullptr;
    QLineEdit *edcslinker = nullptr;
    QLineEdit *edSMSNUMBER = nullptr;
    QComboBox *edyewuyuan = nullptr;   // salesman, set when the merchant names one
    QLabel *lCSQK = nullptr;           // balance label
    QLabel *LHUIYUANTYPE = nullptr;    // grade label "[金卡]"
    QLabel *wxHint = nullptr;          // WeChat hint (status panel 2, lWXHINT)
    TBillTotals *totals = nullptr;     // the rate box and its exit step (grade step)
};

class TMerchantBox : public QObject {
    Q_OBJECT
public:
    // The picker of one merchant: called with the window and the box's trimmed text, it returns
    // the chosen name (empty: none). Installed where the picker lives.
    using PickerFn = std::function<QString(QWidget *parent, const QString &searchText)>;
    static void setPicker(PickerFn picker);

    // parent: the window (defaults to edcs's window). edcs must sit in its window already: the
    // list is made a child of that window and placed under edcs.
    TMerchantBox(const MerchantBoxPolicy &policy, const MerchantBoxWidgets &boxes, QObject *parent = nullptr);
    ~TMerchantBox() override;

    const MerchantBoxPolicy &policy() const { return m_policy; }
    const MerchantBoxWidgets &boxes() const { return m_boxes; }
    QLineEdit *box() const { return m_boxes.edcs; }
    TypeAheadList *list() const { return m_list; }

    // The document's edit state: the list, the picker and the choice act only while it is on (and
    // the box is writable).
    void setEditState(bool on);
    bool editState() const { return m_editState; }

    // Fills the list from the cache or the server (FillCsGrid); false when the read failed.
    bool fill();
    // The statement fill() sends to the server; empty when the cache serves it.
    QString fillRead() const;
    // Selects the first matching row, shows or hides the list (LocateCsGrid).
    bool locate(const QString &text);
    void showList();
    void hideList();
    bool listVisible() const;

    // The merchant's id, "0" when none.
    QString merchantId() const;
    // A loaded document's merchant: the name and id, no look-up.
    void setMerchant(const QString &id, const QString &name);
    // Empty box, id "0" (a new document).
    void clear();

    // The merchant choice of the box's text, as the box is left, Enter pressed in it or a name
    // picked (and where a document step asks for it, e.g. after importing order lines): the look-up
    // runs on the waiting road (WaitingCall.h), the window waiting with "正在查询…" and keeping the keys typed
    // meanwhile, which reach their controls once the choice was made. then (a save that chooses a
    // typed name first) runs once the choice was made: the merchant found or added, or none after
    // the refusal or the question; not when the look-up or the add failed.
    void chooseWaiting(std::function<void()> then = {});
    // The balance label for the current merchant: shown with the figure, hidden when none or the
    // read failed (a loaded document).
    void refreshBalance();
    // What refreshBalance reads, text for text (empty: nothing).
    QStringList balanceReads() const;
    // The merchant row's column of the balance shown (FCQIANKUAN, FSQIANKUAN); empty: none.
    QString balanceColumn() const;
    // The balance label from that column's figure, read elsewhere (as refreshBalance shows it).
    void showBalance(const QString &stored);
    // The WeChat hint for the current merchant (a loaded document's), read on the background lane with
    // nobody waiting for it: it shows when its answer comes; a failed read shows none.
    void refreshHint();
    // The picker (double-click on the box or its label), in edit state: a picked name is chosen at
    // once (as leaving the box would), then the focus moves on.
    void openPicker();

signals:
    // A choice has ended; id "0" when no merchant was chosen.
    void chosen(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a choice reads, on one road: the merchant (no value: the read failed), when none has the
    // name whether the user may add one, else the WeChat hint of the merchant found (hintType).
    struct Looked {
        std::optional<MerchantPick> pick;
        bool mayAdd = false;
        std::optional<QString> hint;   // none: not read
    };
    static Looked lookUp(const QString &name, bool grade, const QString &hintType);
    // The quick add of the typed name (Yes to the question), on the waiting road.
    void addMerchant(const QString &name, bool grade, std::function<void()> then = {});
    // A kept add of unknown outcome sent again, instead of a new choice: true when there was one.
    // Another name typed is not that add: it is chosen (then) once the kept add's answer is known.
    bool sendKeptAdd(const std::function<void()> &then);
    // The merchant found (or added): the grade, balance, hint and contact boxes.
    void applyFound(bool grade, const MerchantPick &pick, const std::optional<QString> &hint);
    // No merchant chosen: id "0", the balance label hidden.
    void chooseNone();
    // The bill type of the WeChat hint the box shows; empty: it shows none.
    QString hintType() const;
    void showHint(const QString &hint);
    // An empty box chooses nobody (true).
    bool chooseNobody();
    void applyChoice(const QString &name, bool grade, Looked looked, const std::function<void()> &then = {});
    void onTextEdited();
    void onTimer();
    void takeListRow(int row);
    void placeList();
    bool active() const;
    void applyGrade(const MerchantPick &level);
    void showFigure(const std::optional<QString> &amount);

    MerchantBoxPolicy m_policy;
    MerchantBoxWidgets m_boxes;
    QPointer<TypeAheadList> m_list;
    QTimer *m_timer = nullptr;
    bool m_editState = false;
    QString m_picked;   // a name the picker gave and the choice took up; the next exit keeps it
    std::unique_ptr<KeyedWriteRoad> m_adds;   // the quick add's write, kept while its outcome is unknown
    QString m_addName;                        // the name of the add sent last
    quint64 m_hintsAsked = 0;   // the WeChat hint's reads: only the last one's answer shows
};

} // namespace tavrin
