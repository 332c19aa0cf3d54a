/*
 * Builds the shared search-and-list dialog. It has a search bar (text box, fuzzy tick, date range
 * with a quick-date menu, status tick list, row limit), an optional class tree and a stack of
 * report views, each pairing a TGridppReport with a TGRDisplayViewer fed from a display template.
 * A ListSpec supplies the texts, feature bits, views and query builders. The first show runs
 * readOpening, which fetches templates, search names, class tree and rights in one waiting read,
 * then calls FormShow and optionally a first search. A search turns the bar's inputs into SQL
 * through the spec's query and shows the rows through ShowListsWaiting and presentRows, which
 * falls back to a shipped template when the stored one fails. Writes go through a KeyedWriteRoad
 * in m_deletes, so a write whose answer was lost is resent before another press goes on.
 */
#include "common/ui/uniListBase.h"
#include "common/Messages.h"
#include "common/ui/ClassTree.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "common/ui/KeyedWriteRoad.h"
#include "server/SessionRenewal.h"
#include "server/WritePress.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

// The display templates the program ships (the seed of every new data set), built in.
static void initShippedTemplates() { Q_INIT_RESOURCE(shipped); }

namespace tavrin {

namespace {

// Values stored in a row's FCHECK field for ticked and unticked rows. TickedRecords compares the
// field's text with "-3", so kTicked must stay -3 for ticked rows to be found.
constexpr int kTicked = -3;
constexpr int kUnticked = -4;

// One picker serves every list window. It is kept in a function-local static, so it exists before
// the first setMerchantPicker call. eventFilter calls it on a double-click of Label3 when
// MerchantPicker is on.
TfrmListBase::MerchantPickerFn &pickerHook()
{
    static TfrmListBase::MerchantPickerFn hook;
    return hook;
}

// Restores the cursor and enables the button again however the search ends.
class BusyGuard {
public:
    // Disables the button and pushes a wait cursor for the guard's lifetime. Copying is deleted so
    // that each pushed override cursor is popped exactly once.
    explicit BusyGuard(QWidget *button) : m_button(button)
    {
        if (m_button)
            m_button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyGuard()
    {
        QApplication::restoreOverrideCursor();
        if (m_button)
            m_button->setEnabled(true);
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    QWidget *m_button;
};

} // namespace

// ---- Status check list -------------------------------------------------------------------------

TStatusCheckList::TStatusCheckList(QWidget *parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    // InstantPopup opens the menu on any click, so the button itself triggers nothing.
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setItems({QStringLiteral("未审核"), QStringLiteral("已审核")});
}

// Replaces all entries; each new one is checkable and starts unticked. Every toggle rebuilds the
// caption, so the button text keeps listing the ticked entries.
void TStatusCheckList::setItems(const QStringList &items)
{
    m_menu->clear();
    for (const QString &t : items) {
        QAction *a = m_menu->addAction(t);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this] { refreshText(); });
    }
    refreshText();
}

QStringList TStatusCheckList::items() const
{
    QStringList out;
    for (const QAction *a : m_menu->actions())
        out << a->text();
    return out;
}

// An index outside the menu is ignored. setChecked emits toggled only on a real change, and that
// change refreshes the caption.
void TStatusCheckList::setItemChecked(int index, bool checked)
{
    const auto actions = m_menu->actions();
    if (index >= 0 && index < actions.size())
        actions.at(index)->setChecked(checked);
}

bool TStatusCheckList::isItemChecked(int index) const
{
    const auto actions = m_menu->actions();
    // An out-of-range index reads as unticked rather than failing.
    return index >= 0 && index < actions.size() && actions.at(index)->isChecked();
}

// Texts come in menu order, so the caption and a search's status list keep the order set by
// setItems.
QStringList TStatusCheckList::checkedItems() const
{
    QStringList out;
    for (const QAction *a : m_menu->actions())
        if (a->isChecked())
            out << a->text();
    return out;
}

void TStatusCheckList::showAll() { setText(QStringLiteral("[所有]")); }

// The caption is the ticked texts joined by commas in brackets: ticking entries A and B gives
// "[A,B]". With nothing ticked, it shows the all text.
void TStatusCheckList::refreshText()
{
    const QStringList ticked = checkedItems();
    if (ticked.isEmpty())
        showAll();
    else
        setText(QLatin1Char('[') + ticked.join(QLatin1Char(',')) + QLatin1Char(']'));
}

// ---- Window ------------------------------------------------------------------------------------

bool TfrmListBase::TemplatePresent(const QString &path)
{
    // A path counts only when it is not empty and localFileSizeKB gives a nonzero size, so a file
    // reported as size 0 is treated as absent.
    return !path.isEmpty() && localFileSizeKB(path) != 0;
}

void TfrmListBase::setMerchantPicker(MerchantPickerFn picker) { pickerHook() = std::move(picker); }

TfrmListBase::MerchantPickerFn TfrmListBase::merchantPicker() { return pickerHook(); }

TfrmListBase::TfrmListBase(QWidget *parent) : TfrmListBase(ListSpec(), parent) {}

TfrmListBase::TfrmListBase(const ListSpec &spec, QWidget *parent) : QDialog(parent), m_spec(spec)
{
    // Removes the title-bar help button from the dialog's window flags.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Label3 = new QLabel(QStringLiteral("检索内容:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    edcs = new QComboBox(this);
    edcs->setObjectName(QStringLiteral("edcs"));
    edcs->setEditable(true);
    // NoInsert keeps typed search texts out of the item list, which holds only the names
    // fillSearchNames loaded.
    edcs->setInsertPolicy(QComboBox::NoInsert);
    edcs->setMinimumWidth(200);
    edcs->lineEdit()->setPlaceholderText(QStringLiteral("可输入多个条件，以空格分隔"));
    cbmohu = new QCheckBox(QStringLiteral("模糊"), this);
    cbmohu->setObjectName(QStringLiteral("cbmohu"));
    cbmohu->setChecked(true);
    lblDate = new QLabel(QStringLiteral("日期:"), this);
    dtpfrom = new QDateEdit(this);
    dtpfrom->setObjectName(QStringLiteral("dtpfrom"));
    // A spec's dateToLabel decides this text; applyFeatures hides the label while it is empty.
    lblDateTo = new QLabel(this);   // between the two dates; shown only when a window gives it a text
    dtpto = new QDateEdit(this);
    dtpto->setObjectName(QStringLiteral("dtpto"));
    for (QDateEdit *d : {dtpfrom, dtpto}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // Both dates start at today; FormShow later applies the spec's opening range when
        // DateRange is on.
        d->setDate(QDate::currentDate());
    }
    spkuaijie = new QPushButton(QStringLiteral("快捷日期"), this);
    spkuaijie->setObjectName(QStringLiteral("spkuaijie"));
    pmdate = new QMenu(this);
    pmdate->setObjectName(QStringLiteral("pmdate"));
    lblStatus = new QLabel(QStringLiteral("状态选择:"), this);
    edStatus = new TStatusCheckList(this);
    edStatus->setObjectName(QStringLiteral("edStatus"));
    sbsearch = new QPushButton(QStringLiteral("搜索(刷新)"), this);
    sbsearch->setObjectName(QStringLiteral("sbsearch"));
    // Not auto-default, so Enter pressed elsewhere in the dialog does not click search; Enter in
    // the search box reaches sbsearchClick through eventFilter instead.
    sbsearch->setAutoDefault(false);
    sbmore = new QPushButton(QStringLiteral("更多"), this);
    sbmore->setObjectName(QStringLiteral("sbmore"));
    sbmore->setAutoDefault(false);
    pmmore = new QMenu(this);
    pmmore->setObjectName(QStringLiteral("pmmore"));
    N2 = pmmore->addAction(QStringLiteral("更新列表内容显示样式"));
    N2->setObjectName(QStringLiteral("N2"));

    PTOOLS = new QFrame(this);
    PTOOLS->setObjectName(QStringLiteral("PTOOLS"));
    PTOOLS->setFrameShape(QFrame::StyledPanel);
    ltitle = new QLabel(PTOOLS);
    ltitle->setObjectName(QStringLiteral("ltitle"));
    auto *toolsLayout = new QHBoxLayout(PTOOLS);
    toolsLayout->setContentsMargins(4, 2, 4, 2);
    toolsLayout->addWidget(ltitle, 1);

    pmgrid = new QMenu(this);
    pmgrid->setObjectName(QStringLiteral("pmgrid"));
    N7 = pmgrid->addAction(QStringLiteral("全部选择"));
    N7->setObjectName(QStringLiteral("N7"));
    N8 = pmgrid->addAction(QStringLiteral("取消选择"));
    N8->setObjectName(QStringLiteral("N8"));

    lblRowLimit = new QLabel(QStringLiteral("查询返回记录:"), this);
    edfanhuirow = new QComboBox(this);
    edfanhuirow->setObjectName(QStringLiteral("edfanhuirow"));
    // FormShow selects index 0 of these row-limit texts on each opening.
    edfanhuirow->addItems(RowLimitItems());

    tvclass = new QTreeWidget(this);
    tvclass->setObjectName(QStringLiteral("tvclass"));
    tvclass->setHeaderHidden(true);
    // The tree stays hidden unless the spec has a class-tree query or enableClassTree is called.
    tvclass->hide();
    viewStack = new QStackedWidget(this);
    body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(tvclass);
    body->addWidget(viewStack);
    // Stretch on index 1 gives all extra width to the view stack, so the tree keeps its own width
    // when the window grows.
    body->setStretchFactor(1, 1);

    auto *bar = new QHBoxLayout;
    // The bar holds every search control in this fixed order; applyFeatures hides the ones the
    // spec's features leave out.
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, edcs, cbmohu, lblDate, dtpfrom, lblDateTo, dtpto, spkuaijie,
                                                        lblStatus, edStatus, sbsearch, sbmore})
        bar->addWidget(w);
    bar->addStretch(1);
    m_toolRow = new QHBoxLayout;
    m_toolRow->addWidget(lblRowLimit);
    m_toolRow->addWidget(edfanhuirow);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addLayout(m_toolRow);
    layout->addWidget(PTOOLS);
    m_openingNote = new QLabel(this);
    m_openingNote->setObjectName(QStringLiteral("OpeningNote"));
    m_openingNote->setWordWrap(true);
    m_openingNote->setStyleSheet(QStringLiteral("QLabel { background: #fff1f0; border: 1px solid #ffa39e; padding: 8px; }"));
    // Hidden until readOpening fails or is held back by another waiting call; it is hidden again
    // after a successful opening.
    m_openingNote->hide();
    layout->addWidget(m_openingNote);
    layout->addWidget(body, 1);

    // Date menu.
    struct Item {
        const char *text;
        DateItem item;
    };
    // "上月" follows "今月" and "去年" follows "今年" (both shown only with LastPeriods).
    const Item dateItems[] = {{"今日", DateItem::Today},     {"昨天", DateItem::Yesterday}, {"近两日", DateItem::TwoDays},
                              {"近三日", DateItem::ThreeDays}, {"今周", DateItem::Week},       {"今月", DateItem::Month},
                              {"上月", DateItem::LastMonth}, {"今年", DateItem::Year},       {"去年", DateItem::LastYear}};
    // Each action stores its DateItem as data so applyFeatures can find the two last-period
    // entries. The lambda captures a copy of the item, not the loop element.
    for (const Item &i : dateItems) {
        QAction *a = pmdate->addAction(QString::fromUtf8(i.text));
        a->setData(int(i.item));
        const DateItem di = i.item;
        connect(a, &QAction::triggered, this, [this, di] { DateMenuClick(di); });
    }

    connect(sbsearch, &QPushButton::clicked, this, [this] { sbsearchClick(); });
    // Both menus open at the mouse position rather than under their buttons.
    connect(sbmore, &QPushButton::clicked, this, [this] { pmmore->popup(QCursor::pos()); });
    connect(spkuaijie, &QPushButton::clicked, this, [this] { pmdate->popup(QCursor::pos()); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N7, &QAction::triggered, this, [this] { N7Click(); });
    connect(N8, &QAction::triggered, this, [this] { N8Click(); });
    connect(tvclass, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { tvclassChange(current); });

    // Keys typed into an editable combo reach the combo, which hands them to its line edit
    // directly: Enter is seen on the combo.
    edcs->installEventFilter(this);
    edcs->lineEdit()->installEventFilter(this);
    // What is typed into the search box while a search is on its way stays there.
    TypesWhileWaiting(edcs);
    TypesWhileWaiting(edcs->lineEdit());
    // dtpto is watched for Enter (with EnterInDateTo). Label3, PTOOLS and ltitle are watched for
    // the double-clicks that eventFilter handles.
    dtpto->installEventFilter(this);
    Label3->installEventFilter(this);
    PTOOLS->installEventFilter(this);
    ltitle->installEventFilter(this);

    // The row: names and texts, views, class tree.
    m_spec.views.clear();
    if (!m_spec.objectName.isEmpty())
        setObjectName(m_spec.objectName);
    if (!m_spec.caption.isEmpty())
        setWindowTitle(m_spec.caption);
    ltitle->setText(m_spec.title);
    if (!m_spec.searchLabel.isEmpty())
        Label3->setText(m_spec.searchLabel);
    if (!m_spec.searchHint.isEmpty())
        edcs->setToolTip(m_spec.searchHint);
    if (!m_spec.fuzzyHint.isEmpty())
        cbmohu->setToolTip(m_spec.fuzzyHint);
    if (!m_spec.searchButtonText.isEmpty())
        sbsearch->setText(m_spec.searchButtonText);
    if (!m_spec.dateLabel.isEmpty())
        lblDate->setText(m_spec.dateLabel);
    lblDateTo->setText(m_spec.dateToLabel);
    if (!m_spec.rowLimitLabel.isEmpty())
        lblRowLimit->setText(m_spec.rowLimitLabel);
    // The more button shows only when the spec asks for it; its menu is opened by the click
    // handler above.
    sbmore->setVisible(m_spec.moreButton);
    if (m_spec.minimumWidth > 0)
        setMinimumWidth(m_spec.minimumWidth);
    for (const ListView &v : spec.views)
        addView(v.templateId, v.reportTitle, v.resortable);
    if (!m_spec.classTreeSQL.isEmpty())
        tvclass->show();
    // Run again even when no view was added, so the bar matches the features; each addView call
    // has already run it for its own view.
    applyFeatures();
    // With completionAtStart off, completers are removed from the search box; a double-click in it
    // later switches completion on through eventFilter.
    if (!m_spec.completionAtStart)
        setCompletion(false);
}

// A kept delete of a window that goes without a close is in the data folder: the next login settles it.
TfrmListBase::~TfrmListBase() = default;

// When settleAtClose returns false, the close is ignored and its callback closes the window once
// the user has been told. The QPointer keeps that callback from touching a window already
// destroyed.
void TfrmListBase::closeEvent(QCloseEvent *event)
{
    // A kept delete is asked after off the window thread first; the window closes once the user is told.
    if (m_deletes && !m_deletes->settleAtClose([self = QPointer<TfrmListBase>(this)] {
            if (self)
                self->close();
        })) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

namespace {

// A list's write sent again after its answer was lost, found done by the server.
QString EarlierWriteDoneText(const QString &action)
{
    return QStringLiteral("经确认，上次的%1已完成。").arg(action);
}

} // namespace

// Creates the write road on first use, then sends the batch while a WritePress and a
// RenewalCheckScope are held. That scope's check yields the refusal for right, or none when right
// is 0. The target is kept so SendKeptWriteAgain can recognise a repeat of this write, and
// m_sentAgain starts false for each new send.
void TfrmListBase::SendListWrite(const QString &action, const QString &batch, int right, const QString &target,
                                 const QString &what, std::function<void()> then)
{
    if (!m_deletes)
        m_deletes = std::make_unique<KeyedWriteRoad>(this, nullptr);
    const WritePress press;
    const RenewalCheckScope checked([right] { return right ? PermissionRefusal(right) : QString(); });
    m_keptTarget = target;
    m_sentAgain = false;
    m_deletes->send(
        QStringLiteral("正在%1…").arg(action), batch,
        [this, action, then = std::move(then)](bool written, const QString &hint, bool) {
            // A write sent again after its answer was lost: the earlier press was done after all.
            const bool earlier = std::exchange(m_sentAgain, false);
            // A failure shows the hint for this action. A success reached by a resend also says
            // the earlier press had already been done. then runs only after a success.
            if (!written)
                msg::showWriteFailure(msg::hintFor(hint, action));
            else if (earlier)
                ui::information(msg::caption(), EarlierWriteDoneText(action));
            if (written && then)
                then();
            // m_pressAgain is read and cleared in one step, so its note appears once per answer.
            // It is set only by SendKeptWriteAgain when the same action was pressed on another
            // target.
            if (const QString again = std::exchange(m_pressAgain, QString()); !again.isEmpty())
                ui::information(msg::caption(), KeyedWriteRoad::pressAgainText(again));
        },
        action, what);
}

// Returns false when no write is kept, so the caller goes on with its own press; true means the
// kept write was resent and the caller must stop. A kept delete on A and a new delete press on A
// is the same write. A delete on B, or a press with an empty target, is not.
bool TfrmListBase::SendKeptWriteAgain(const QString &target, const QString &action, std::function<void()> press)
{
    if (!m_deletes || !m_deletes->kept())
        return false;
    // The kept write itself only when the press names the same write: its action on its target. A
    // new row's write has no target, its content (a name typed in a dialog) coming after the press,
    // so it is never taken for the kept one: that goes first, then this press.
    const bool same = m_deletes->keptAction() == action && !target.isEmpty() && target == m_keptTarget;
    const WritePress keyed;
    // Marks the coming answer as one for a resend, so SendListWrite's answer can say the earlier
    // press was done.
    m_sentAgain = true;
    if (!same && press) {
        // A press of another write goes on once the kept write's answer is known; while that stays
        // unknown it is not done, and the user is told so.
        m_pressAgain.clear();
        return m_deletes->sendAgainThen(std::move(press), {}, action);
    }
    // Another action is told by the road itself; the same action on another target here.
    m_pressAgain = m_deletes->keptAction() == action && !same ? action : QString();
    return m_deletes->sendAgain(action);
}

// Checks the right and runs read off the window thread, then calls decide on the window thread
// only when the work finished with no refusal. A kept write goes first; the retry lambda re-enters
// this method with the same arguments once that answer is known. The QPointer skips the retry if
// the window is gone.
void TfrmListBase::DecideListWrite(int right, const QString &target, const QString &action, std::function<void()> read,
                                   std::function<void()> decide)
{
    if (WaitingWriteRunning(this))
        return;
    // A kept write goes again first; this press goes on once its answer is known.
    if (SendKeptWriteAgain(target, action, [self = QPointer<TfrmListBase>(this), right, target, action, read, decide] {
            if (self)
                self->DecideListWrite(right, target, action, read, decide);
        }))
        return;
    struct Decided {
        bool read = false;   // false: the work failed before it decided anything
        QString refusal;
    };
    RunWaitingCall<Decided>(
        this, QStringLiteral("正在读取…"),
        [right, read = std::move(read)] {
            Decided d;
            DecideUnderSession([&](bool) {
                // Reset at the start of each run of the body, so if DecideUnderSession runs it
                // again, nothing from an earlier run remains.
                d = Decided{};
                d.refusal = right ? PermissionRefusal(right) : QString();
                // read runs only when the right is held; with right 0 there is no check and it
                // always runs.
                if (d.refusal.isEmpty() && read)
                    read();
                d.read = true;
            });
            return d;
        },
        [decide = std::move(decide)](Decided &d, bool) {
            if (!d.read || !d.refusal.isEmpty()) {
                // d.read false means the work failed before deciding, so the read-failure text is
                // shown; otherwise the refusal text is shown.
                ui::information(msg::caption(), d.read ? d.refusal : msg::kReadFailed);
                return;
            }
            // A throw inside decide is caught here and shown as the write-failure text.
            formkit::guarded("TfrmListBase::DecideListWrite", [&] { decide(); }, msg::kWriteFailed);
        });
}

// Applies to the search box and every box added with addCompletionBox. Switching off passes
// nullptr. Each switch-on builds a new completer over the box's current model, parented to the
// box.
void TfrmListBase::setCompletion(bool on)
{
    m_completion = on;
    QList<QComboBox *> boxes{edcs};
    boxes << m_completionBoxes;
    for (QComboBox *box : boxes) {
        box->setCompleter(on ? new QCompleter(box->model(), box) : nullptr);
        if (on)
            box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    }
}

// The box's line edit is watched so a double-click toggles completion for all boxes at once. Its
// completer follows the current m_completion, including when added after a toggle.
void TfrmListBase::addCompletionBox(QComboBox *box)
{
    m_completionBoxes << box;
    box->lineEdit()->installEventFilter(this);
    box->setCompleter(m_completion ? new QCompleter(box->model(), box) : nullptr);
    if (m_completion)
        box->completer()->setCompletionMode(QCompleter::PopupCompletion);
}

void TfrmListBase::setFeatures(unsigned f)
{
    m_spec.features = f;
    applyFeatures();
}

// Shows or hides each bar part from the feature bits. The fuzzy tick also needs SearchBox, and the
// quick-date button also needs DateRange. The between-dates label appears only when it has text.
void TfrmListBase::applyFeatures()
{
    const unsigned features = m_spec.features;
    const bool search = features & SearchBox;
    Label3->setVisible(search);
    edcs->setVisible(search);
    cbmohu->setVisible(search && (features & FuzzyBox));
    const bool dates = features & DateRange;
    lblDate->setVisible(dates);
    dtpfrom->setVisible(dates);
    lblDateTo->setVisible(dates && !lblDateTo->text().isEmpty());
    dtpto->setVisible(dates);
    spkuaijie->setVisible(dates && (features & DateMenu));
    const auto actions = pmdate->actions();
    for (QAction *a : actions) {
        const auto item = DateItem(a->data().toInt());
        // The two last-period entries follow LastPeriods; every other date entry is always
        // visible.
        a->setVisible(item != DateItem::LastMonth && item != DateItem::LastYear ? true
                                                                                  : bool(features & LastPeriods));
    }
    const bool status = features & StatusFilter;
    lblStatus->setVisible(status);
    edStatus->setVisible(status);
    const bool limit = features & RowLimit;
    lblRowLimit->setVisible(limit);
    edfanhuirow->setVisible(limit);
    // Views get the tick menu (all ticked, all unticked) as their popup only with TickColumn;
    // without it, their popup is removed.
    for (const View &v : m_views)
        v.GRDV->SetPopupMenu((features & TickColumn) ? pmgrid : nullptr);
}

// Stored only; PTOOLSDblClick reads both values when the title bar is double-clicked.
void TfrmListBase::setToolbarSwitch(ToolbarSwitch s, int permissionCode)
{
    m_spec.toolbar = s;
    m_spec.toolbarPermission = permissionCode;
}

void TfrmListBase::setTitleText(const QString &title)
{
    m_spec.title = title;
    ltitle->setText(title);
}

// Returns the new view's index, or -1 once kMaxViews views exist. The first view's report and
// viewer are named GR and GRDV, and later ones get their position counted from one: the second
// view is GR_2 and GRDV_2.
int TfrmListBase::addView(int templateId, const QString &reportTitle, bool resortable)
{
    if (m_views.size() >= kMaxViews)
        return -1;
    View v;
    v.templateId = templateId;
    v.title = reportTitle;
    v.resortable = resortable;
    m_spec.views << ListView{templateId, reportTitle, resortable};
    const QString id = QString::number(templateId);
    // The templates come with the opening's reads; a view added later fetches its own.
    if (m_openingRead)
        DATASRV_DownloadShowTemplate(ShowTemplateSQL(templateId), id, false);
    v.path = showTemplatePath(id);
    v.GR = new TGridppReport(this);
    // m_views still excludes this view here, so its size plus one is the new view's ordinal.
    v.GR->setObjectName(m_views.isEmpty() ? QStringLiteral("GR") : QStringLiteral("GR_%1").arg(m_views.size() + 1));
    v.GRDV = new TGRDisplayViewer(this);
    v.GRDV->setObjectName(m_views.isEmpty() ? QStringLiteral("GRDV")
                                            : QStringLiteral("GRDV_%1").arg(m_views.size() + 1));
    TGridppReport *report = v.GR;
    TGRDisplayViewer *viewer = v.GRDV;
    connect(report, &TGridppReport::BeforePostRecord, this, [this, report] { onBeforePost(report); });
    // A cell click runs GRDVContentCellClick as if this viewer's view were current, then restores
    // m_currentView, so ticking in one view does not switch the current one.
    connect(viewer, &TGRDisplayViewer::ContentCellClick, this, [this, viewer](const QString &column) {
        for (int i = 0; i < m_views.size(); ++i)
            if (m_views.at(i).GRDV == viewer) {
                const int keep = m_currentView;
                m_currentView = i;
                GRDVContentCellClick(column);
                m_currentView = keep;
            }
    });
    m_views << v;
    // The view is appended before it is placed, so the index passed is its position in m_views.
    placeView(int(m_views.size()) - 1, viewer);
    applyFeatures();
    return int(m_views.size()) - 1;
}

// Stores the tree's load query, table and kind and shows the tree; FormShow loads it only when
// kind is nonzero.
void TfrmListBase::enableClassTree(const QString &loadSQL, const QString &tableName, int kind)
{
    m_spec.classTreeSQL = loadSQL;
    m_spec.classTable = tableName;
    m_spec.classKind = kind;
    tvclass->show();
}

// A negative view means the current one; any other value passes through unchanged, and callers
// check the range.
int TfrmListBase::resolveView(int view) const { return view < 0 ? m_currentView : view; }

TGridppReport *TfrmListBase::GR(int view) const
{
    // An out-of-range view gives nullptr here, 0 from TemplateId and an empty path from
    // TemplatePath.
    return view >= 0 && view < m_views.size() ? m_views.at(view).GR : nullptr;
}

TGRDisplayViewer *TfrmListBase::GRDV(int view) const
{
    return view >= 0 && view < m_views.size() ? m_views.at(view).GRDV : nullptr;
}

int TfrmListBase::TemplateId(int view) const
{
    return view >= 0 && view < m_views.size() ? m_views.at(view).templateId : 0;
}

QString TfrmListBase::TemplatePath(int view) const
{
    return view >= 0 && view < m_views.size() ? m_views.at(view).path : QString();
}

// Out-of-range views are ignored. The stack page changes only when the viewer was placed in
// viewStack.
void TfrmListBase::setCurrentView(int view)
{
    if (view < 0 || view >= m_views.size())
        return;
    m_currentView = view;
    if (viewStack->indexOf(m_views.at(view).GRDV) >= 0)
        viewStack->setCurrentWidget(m_views.at(view).GRDV);
}

void TfrmListBase::placeView(int, QWidget *viewer) { viewStack->addWidget(viewer); }

// ---- Show step ---------------------------------------------------------------------------------

bool TfrmListBase::TemplateCheck(int view)
{
    // Warns on a missing template, so callers that get false need not say anything more.
    if (TemplatePresent(TemplatePath(resolveView(view))))
        return true;
    ui::warning(msg::caption(), msg::kNoTemplate);
    return false;
}

void TfrmListBase::sayBrokenTemplate(int templateId, const QString &reason, const QString &tail)
{
    // The box names the template as the data set keeps it, read off the window thread; by its
    // number when the name cannot be read (or another call of the window waits already).
    auto say = [templateId, reason, tail](const QString &name) {
        // Template 12 without a readable name is named by its number only; with a name, both the
        // name and 12 appear.
        const QString which = name.isEmpty() ? QStringLiteral("显示模板（编号 %1）").arg(templateId)
                                             : QStringLiteral("显示模板“%1”（编号 %2）").arg(name).arg(templateId);
        ui::warning(msg::caption(), QStringLiteral("%1有误，无法使用：%2").arg(which, reason) + tail);
    };
    if (WaitingWriteRunning(this)) {
        say(QString());
        return;
    }
    // The name is the trimmed FName of the template's first row; an empty or failed read gives the
    // number-only form.
    ReadWaiting(this, QStringLiteral("正在读取…"), ShowTemplateSQL(templateId), [say](DataSet *row) {
        QString name;
        if (row && !row->isEmpty()) {
            row->first();
            name = row->text(QStringLiteral("FName")).trimmed();
        }
        say(name);
    });
}

// The resource is registered once, on the first call, through the static's initializer. Template 7
// maps to :/shipped/show/7.grf, and an empty string comes back when the program ships none for
// that id.
QString TfrmListBase::shippedShowTemplatePath(int templateId)
{
    static const bool registered = (initShippedTemplates(), true);
    Q_UNUSED(registered);
    const QString path = QStringLiteral(":/shipped/show/%1.grf").arg(templateId);
    return QFileInfo::exists(path) ? path : QString();
}

// Fails on an out-of-range view or a missing template, which TemplateCheck has already warned
// about. Otherwise it stops the viewer and empties both the report and the kept print SQL before
// new rows come. A throw while clearing shows the read failure.
bool TfrmListBase::clearView(int view)
{
    if (view < 0 || view >= m_views.size())
        return false;
    if (!TemplateCheck(view))
        return false;
    const View &v = m_views.at(view);
    if (!guarded("TfrmListBase::clearView", [&] {
            ls_PrintSQL.clear();
            v.GRDV->Stop();
            v.GR->Clear();
        })) {
        ui::warning(msg::caption(), msg::kReadFailed);
        return false;
    }
    return true;
}

// Reads on the calling thread, unlike ShowListWaiting. The view is cleared before the SQL is
// checked, so an empty SQL still blanks the view and returns false.
bool TfrmListBase::ShowList(const QString &SQL, int view)
{
    view = resolveView(view);
    // A window shown before its opening read its templates (a direct call) fetches the view's here.
    if (!m_openingRead && view >= 0 && view < m_views.size())
        DATASRV_DownloadShowTemplate(ShowTemplateSQL(m_views.at(view).templateId),
                                     QString::number(m_views.at(view).templateId), false);
    if (!clearView(view) || SQL.trimmed().isEmpty())
        return false;
    DataSet rows;
    const bool read = DATASRV_OpenDataSet(SQL, rows);
    // A failed read passes nullptr; presentRows warns about it only while the server is silent.
    return presentRows(SQL, view, read ? &rows : nullptr);
}

void TfrmListBase::ShowListWaiting(const QString &SQL, int view)
{
    ShowListsWaiting({{SQL, resolveView(view)}});
}

// Clears each view and sends only the reads whose view cleared and whose SQL is not blank. at maps
// each sent read back to its place in reads, so then gets one flag per given read. Reads for views
// 0 and 1, where view 1 has no template, send one read with at = [0], and then gets [shown,
// false]. When nothing is sent, then is not called.
void TfrmListBase::ShowListsWaiting(const QList<ViewRead> &reads, std::function<void(const QList<bool> &)> then)
{
    if (WaitingWriteRunning(this))
        return;
    QList<ViewRead> sent;
    QList<int> at;   // the read each sent one is
    for (int i = 0; i < reads.size(); ++i) {
        const int view = resolveView(reads[i].second);
        if (clearView(view) && !reads[i].first.trimmed().isEmpty()) {
            sent << ViewRead{reads[i].first, view};
            at << i;
        }
    }
    if (sent.isEmpty())
        return;
    QStringList texts;
    for (const ViewRead &r : sent)
        texts << r.first;
    ReadWaitingSets(
        this, QStringLiteral("正在查询…"), texts,
        [this, sent, at, count = reads.size(), then = std::move(then)](QList<DataSet> *rows) {
            QList<bool> shown(count, false);
            // A failure is said once, for the first view.
            for (int i = 0; i < sent.size() && (rows || i == 0); ++i)
                shown[at[i]] = presentRows(sent[i].first, sent[i].second, rows ? &(*rows)[i] : nullptr);
            if (then)
                then(shown);
        });
}

// Empties the view first, then runs the batch and reads readSQL in one call off the window thread.
// GR(view) and GRDV(view) are used before TemplateCheck, so view must be a valid index. A failed
// call or a refusal shows the write failure hinted for a query.
void TfrmListBase::RunWorkTable(int view, const QString &batch, const QString &readSQL)
{
    GRDV(view)->Stop();
    GR(view)->Clear();
    if (!TemplateCheck(view) || batch.isEmpty())
        return;
    struct Built {
        bool called = false;
        QString refusal;
        QList<DataSet> rows;
    };
    RunWaitingCall<Built>(
        this, QStringLiteral("正在统计…"),
        [batch, readSQL] {
            // The batch and the read of its rows in one call (the batch runs first).
            Built b;
            // The refusal comes back through the pointer; called false means the call itself
            // failed.
            b.called = DATASRV_OpenDataSets({readSQL}, b.rows, batch, &b.refusal);
            return b;
        },
        [this, view, readSQL](Built &b, bool) {
            if (!b.called || !b.refusal.isEmpty()) {
                msg::showWriteFailure(msg::hintFor(b.refusal, QStringLiteral("查询")));
                return;
            }
            if (b.rows.size() != 1) {
                // The batch ran, its rows were lost on the way: read on their own.
                ShowListWaiting(readSQL, view);
                return;
            }
            ShowRows(readSQL, view, &b.rows.first());
        });
}

// Reads texts as one waiting call. then runs while a ReadAheadScope built from those texts and
// their rows is alive, and the scope ends when then returns. With no texts, then runs without a
// scope; a failed read shows the read failure and skips then.
void TfrmListBase::WithReadsAhead(const QStringList &texts, std::function<void()> then)
{
    ReadWaitingSets(this, QStringLiteral("正在读取…"), texts, [texts, then = std::move(then)](QList<DataSet> *rows) {
        if (!rows) {
            ui::warning(msg::caption(), msg::kReadFailed);
            return;
        }
        std::optional<ReadAheadScope> ahead;
        if (!texts.isEmpty())
            ahead.emplace(texts, std::move(*rows));
        if (then)
            then();
    });
}

// Returns true only when rows were laid out with a stored or shipped template. It returns false
// for an out-of-range view, a failed or empty read, a template that fails both ways, or a throw,
// and only the throw shows the read failure from here.
bool TfrmListBase::presentRows(const QString &SQL, int view, DataSet *read)
{
    if (view < 0 || view >= m_views.size())
        return false;
    if (!read && SilentServerScope::active()) {   // a failed read says nothing, unless the server was silent
        ui::warning(msg::caption(), msg::serverSilentText());
        return false;
    }
    // An empty result returns false with no message; the view stays cleared from before.
    if (!read || read->isEmpty())
        return false;
    const View &v = m_views.at(view);
    DataSet &rows = *read;
    const std::optional<bool> shown =
        guardedValue("TfrmListBase::ShowList", std::optional<bool>(), [&]() -> std::optional<bool> {
            // Lays the rows out with the template loaded last.
            auto present = [&] {
                v.GR->SetTitle(v.title);
                v.GR->SetDataSet(rows);
                // Parameters are filled only where ParameterIndex gives above 0. The global print
                // parameters come first, then the search text and both dates, then
                // SetReportParameters, which is empty here.
                if (m_spec.fillParameters) {
                    for (int i = 0; i < gPrintParamNames.size(); ++i)
                        if (v.GR->ParameterIndex(gPrintParamNames.at(i)) > 0)
                            v.GR->ParameterByName(gPrintParamNames.at(i)).SetAsString(gPrintParamValues.value(i));
                    if (v.GR->ParameterIndex(QStringLiteral("检索内容")) > 0)
                        v.GR->ParameterByName(QStringLiteral("检索内容")).SetAsString(edcs->currentText().trimmed());
                    if (v.GR->ParameterIndex(QStringLiteral("开始日期")) > 0)
                        v.GR->ParameterByName(QStringLiteral("开始日期")).SetAsDate(dtpfrom->date());
                    if (v.GR->ParameterIndex(QStringLiteral("结束日期")) > 0)
                        v.GR->ParameterByName(QStringLiteral("结束日期")).SetAsDate(dtpto->date());
                    SetReportParameters(view);
                }
                // The viewer is set up before SetReport and Start, so the first layout already
                // uses these settings.
                v.GRDV->SetShowPreviewLine(false);
                v.GRDV->SetGridCenterView(false);
                v.GRDV->SetResortable(v.resortable);
                v.GRDV->SetReport(v.GR);
                v.GRDV->Start();
            };
            // A display template that does not load or cannot lay the rows out (a shop's edit
            // gone wrong, stored for every computer) does not blank the list: it says which
            // template and why, and the list shows with the template the program ships for it.
            QString problem;
            if (v.GR->LoadFromFile(v.path)) {
                present();
                // A template that loads can still fail at layout; LayoutError after Start reports
                // that case.
                problem = v.GRDV->LayoutError();
            } else {
                problem = v.GR->LastError();
            }
            if (!problem.isEmpty()) {
                v.GRDV->Stop();
                const QString shipped = shippedShowTemplatePath(v.templateId);
                // No shipped template, or one that does not load: the report is emptied and the
                // box names the stored template's problem.
                if (shipped.isEmpty() || !v.GR->LoadFromFile(shipped)) {
                    v.GR->Clear();
                    sayBrokenTemplate(v.templateId, problem);
                    return false;   // said why: no second box
                }
                present();
                const QString alsoShipped = v.GRDV->LayoutError();   // the rows pass what any template may show
                if (!alsoShipped.isEmpty()) {
                    v.GRDV->Stop();
                    v.GR->Clear();
                    sayBrokenTemplate(v.templateId, problem, QStringLiteral("\r") + alsoShipped);
                    return false;
                }
                // The note that the shipped template stands in is shown once per view for the
                // window's life; later searches use it silently.
                if (!m_views[view].brokenShown) {
                    m_views[view].brokenShown = true;
                    sayBrokenTemplate(v.templateId, problem,
                                      QStringLiteral("\r\r列表暂以系统自带的模板显示，请修改或重新设计此模板。"));
                }
            }
            // The SQL is kept for printing only after a successful show; clearView empties it
            // otherwise.
            ls_PrintSQL = SQL;
            return true;
        });
    // An empty optional means the body threw; the explicit false paths have already told the user
    // why.
    if (!shown)
        ui::warning(msg::caption(), msg::kReadFailed);
    return shown.value_or(false);
}

// With TickColumn, a record posted with a null FCHECK gets kUnticked, so each row starts unticked
// and a first click ticks it.
void TfrmListBase::onBeforePost(TGridppReport *report)
{
    if (!(m_spec.features & TickColumn))
        return;
    ReportField f = report->FieldByName(QStringLiteral("FCHECK"));
    if (f.IsValid() && f.Value().isNull())
        f.SetAsInteger(kUnticked);
}

// ---- Handlers ----------------------------------------------------------------------------------

void TfrmListBase::N2Click()
{
    if (WaitingWriteRunning(this))
        return;
    if (m_views.isEmpty()) {
        ui::error(msg::caption(), msg::kTemplateRefreshFailed);
        return;
    }
    // Every template's row in one call off the window thread; the files are written here once it
    // came, so that a call that failed leaves the templates on show as they were.
    QStringList texts;
    for (const View &v : std::as_const(m_views))
        if (const QString sql = ShowTemplateSQL(v.templateId); !texts.contains(sql))
            texts << sql;
    ReadWaitingSets(this, QStringLiteral("正在读取…"), texts, [this, texts](QList<DataSet> *rows) {
        if (!rows) {
            ui::error(msg::caption(),
                      FailureOr(msg::kTemplateRefreshFailed) + QStringLiteral("\r\r列表仍以原来的显示样式显示。"));
            return;
        }
        bool ok = true;
        if (!guarded("TfrmListBase::N2Click", [&] {
                const ReadAheadScope ahead(texts, std::move(*rows));
                QHash<int, bool> fetched;   // a template of several views is written once
                for (View &v : m_views) {
                    const QString id = QString::number(v.templateId);
                    if (!fetched.contains(v.templateId))
                        fetched.insert(v.templateId, DATASRV_DownloadShowTemplate(ShowTemplateSQL(v.templateId), id, true));
                    // ok ends false if any template's download failed, yet every view's path is
                    // still refreshed.
                    ok = ok && fetched.value(v.templateId);
                    v.path = showTemplatePath(id);
                }
            }))
            ok = false;
        if (ok)
            ui::information(msg::caption(), msg::kTemplateRefreshed);
        else
            ui::error(msg::caption(), msg::kTemplateRefreshFailed);
    });
}

namespace {

// The session's user as a right read for him holds: his id, and whether he is an administrator.
QString rightHolder()
{
    // A user u1 who is an administrator gives "u1/admin". A stored sees-others answer is reused
    // only while this string matches the one kept at the opening.
    const Session s = CurrentSession();
    return s.userId + (s.admin ? QStringLiteral("/admin") : QString());
}

} // namespace

// Three paths. Opening reads missing: read them, then search. A stored sees-others answer for the
// current holder: search at once. Otherwise, read the right off the window thread first.
void TfrmListBase::sbsearchClick()
{
    if (WaitingWriteRunning(this))
        return;   // a search or opening on its way: Enter in the box meanwhile starts nothing
    if (!m_openingRead) {
        // The opening's reads failed (or the window was never shown): read them, then search;
        // not from the failed opening itself.
        if (!m_opening)
            readOpening(false, [this] { sbsearchClick(); });
        return;
    }
    if (!guarded("TfrmListBase::sbsearchClick", [&] {
        SearchStarting();
        if (!TemplateCheck(m_currentView))
            return;
        const unsigned features = m_spec.features;
        const QString searchText = edcs->currentText().trimmed();
        // With the search box on, an empty text searches only when the spec's emptySearch allows
        // it.
        if ((features & SearchBox) && searchText.isEmpty() && m_spec.emptySearch == EmptySearch::DoesNothing)
            return;
        // The guard lasts until this lambda returns, covering the synchronous search path.
        BusyGuard busy(sbsearch);
        SearchInput in;
        in.searchText = searchText;
        // When the fuzzy tick is not in use, searches are always fuzzy.
        in.fuzzy = !(features & FuzzyBox) || cbmohu->isChecked();
        in.columns = m_spec.searchColumns;
        in.leadingAnd = !m_spec.firstGroupWithoutAnd;
        in.exactField = m_spec.exactField;
        in.statusFilter = features & StatusFilter;
        in.tickedStatus = edStatus->checkedItems();
        in.dateRange = features & DateRange;
        in.from = dtpfrom->date();
        in.to = dtpto->date();
        in.dateField = m_spec.dateField;
        in.rowLimit = features & RowLimit;
        in.rowLimitText = edfanhuirow->currentText();
        in.ownRowsField = m_spec.ownRowsField;
        // No status ticked is shown as all, matching what the search then does with an empty list.
        if (in.statusFilter && in.tickedStatus.isEmpty())
            edStatus->showAll();
        const int seeAll = m_spec.ownRowsUnlessPermission;
        // seeAll 0 means no restriction. Otherwise the answer stored at the opening is reused only
        // for the same right holder; a renewed session under another user, or with another admin
        // mark, reads it again.
        if (seeAll == 0 || (m_seesOthers && m_seesOthersUser == rightHolder())) {
            // Whether the user sees other users' rows came with the opening.
            if (seeAll != 0 && !*m_seesOthers)
                in.ownRowsUser = gUserName;
            RunSearch(BuildSearchParts(in));
            return;
        }
        // Whether the user sees other users' rows is read off the window thread too.
        RunWaitingCall<bool>(
            this, QStringLiteral("正在查询…"), [seeAll] { return CheckPermission(seeAll, PermRight); },
            [this, in](bool &held, bool) mutable {
                if (SilentServerScope::active()) {
                    ui::warning(msg::caption(), msg::serverSilentText());
                    return;
                }
                // Without the right, the search is limited to the user's own rows.
                if (!held)
                    in.ownRowsUser = gUserName;
                if (!guarded("TfrmListBase::sbsearchClick", [&] { RunSearch(BuildSearchParts(in)); }))
                    ui::warning(msg::caption(), msg::kReadFailed);
            });
    }))
        ui::warning(msg::caption(), msg::kReadFailed);
}

// Sets both dates from the chosen item relative to today and searches at once.
void TfrmListBase::DateMenuClick(DateItem item)
{
    const auto range = DateRangeOf(item, QDate::currentDate());
    dtpfrom->setDate(range.first);
    dtpto->setDate(range.second);
    sbsearchClick();
}

// Toggles every view's toolbar. None does nothing and NoTest toggles at once. The two Checked
// kinds first read the right off the window thread, and only Checked tells the user about a
// refusal.
void TfrmListBase::PTOOLSDblClick()
{
    formkit::guarded("TfrmListBase::PTOOLSDblClick", [&] {
        const auto flip = [this] {
            for (const View &v : m_views)
                v.GRDV->SetShowToolbar(!v.GRDV->ShowToolbar());
        };
        switch (m_spec.toolbar) {
        case ToolbarSwitch::None:
            return;
        case ToolbarSwitch::NoTest:
            flip();
            return;
        case ToolbarSwitch::Checked:
        case ToolbarSwitch::CheckedSilent: {
            // The right is read off the window thread.
            const int right = m_spec.toolbarPermission;
            const bool say = m_spec.toolbar == ToolbarSwitch::Checked;
            RunWaitingCall<QString>(
                this, QStringLiteral("正在读取…"), [right] { return PermissionRefusal(right); },
                [flip, say](QString &refusal, bool) {
                    if (refusal.isEmpty())
                        flip();
                    else if (say)
                        ui::information(msg::caption(), refusal);
                });
            return;
        }
        }
    });
}

// Toggles a tick only with TickColumn, on the CheckBox column of a running view that has a current
// record. Edit, set and Post write FCHECK back; kUnticked becomes kTicked, and any other value
// becomes kUnticked.
void TfrmListBase::GRDVContentCellClick(const QString &columnName)
{
    if (!(m_spec.features & TickColumn) || columnName != QLatin1String("CheckBox"))
        return;
    const View *v = m_currentView < m_views.size() ? &m_views.at(m_currentView) : nullptr;
    if (!v || !v->GRDV->Running())
        return;
    TGridppReport *r = v->GR;
    if (r->RecNo() < 0)
        return;
    r->Edit();
    ReportField f = r->FieldByName(QStringLiteral("FCHECK"));
    f.SetAsInteger(f.AsInteger() == kUnticked ? kTicked : kUnticked);
    r->Post();
    v->GRDV->UpdateSelCell();
}

// Sets FCHECK on every record of the current view's report, then redraws the viewer once after the
// loop rather than per row.
void TfrmListBase::setAllTicks(int value)
{
    if (!(m_spec.features & TickColumn) || m_currentView >= m_views.size())
        return;
    const View &v = m_views.at(m_currentView);
    if (!v.GRDV->Running())
        return;
    TGridppReport *r = v.GR;
    for (r->First(); !r->Eof(); r->Next()) {
        r->Edit();
        r->FieldByName(QStringLiteral("FCHECK")).SetAsInteger(value);
        r->Post();
    }
    v.GRDV->UpdateViewer();
}

void TfrmListBase::N7Click() { setAllTicks(kTicked); }
void TfrmListBase::N8Click() { setAllTicks(kUnticked); }

// Gives one field's texts for every record of the report, in record order. The list is empty when
// the view is not running or has no such field.
QStringList TfrmListBase::ShownTexts(const QString &field, int view) const
{
    QStringList out;
    view = resolveView(view);
    if (view < 0 || view >= m_views.size() || !m_views.at(view).GRDV->Running())
        return out;
    const TGridppReport *r = m_views.at(view).GR;
    const int index = r->FieldIndex(field);
    if (index < 0)
        return out;
    for (int i = 0; i < r->RecordCount(); ++i)
        out << DataSet::valueToText(r->RecordValue(i, index));
    return out;
}

// Deletes every row of view 0's result, not only a selected one. Another waiting call, or a resend
// of a kept delete, stops here before the question. deleteSql gets the FItemID texts and can
// return an empty string to cancel. The search is passed as the follow-up, and a throw shows the
// write failure.
void TfrmListBase::DeleteShownRows(const QString &question,
                                   const std::function<QString(const QStringList &ids)> &deleteSql)
{
    if (!guarded("TfrmListBase::DeleteShownRows", [&] {
        if (WaitingWriteRunning(this) || SendKeptDeleteAgain(QString()))
            return;
        if (!ui::question(msg::caption(), question))
            return;
        // Every row of the result on show, not only a selected one.
        const QString sql = deleteSql(ShownTexts(QStringLiteral("FItemID"), 0));
        if (sql.isEmpty())
            return;
        SendDelete(sql, 0, QString(), QStringLiteral("“%1”的删除").arg(windowTitle()), [this] { sbsearchClick(); });
    }))
        msg::showWriteFailure();
}

// Gives the record indexes whose trimmed FCHECK text is "-3" (kTicked). Unlike ForEachTicked, the
// viewer need not be running here.
QList<int> TfrmListBase::TickedRecords(int view) const
{
    QList<int> out;
    view = resolveView(view);
    if (view < 0 || view >= m_views.size())
        return out;
    const TGridppReport *r = m_views.at(view).GR;
    const int field = r->FieldIndex(QStringLiteral("FCHECK"));
    if (field < 0)
        return out;
    for (int i = 0; i < r->RecordCount(); ++i)
        if (DataSet::valueToText(r->RecordValue(i, field)).trimmed() == QLatin1String("-3"))
            out << i;
    return out;
}

// Moves the report to each ticked record and runs action there; a record that SetRecNo refuses is
// skipped. It returns false with a note when nothing is ticked.
bool TfrmListBase::ForEachTicked(const std::function<void(TGridppReport *)> &action, int view)
{
    view = resolveView(view);
    if (view < 0 || view >= m_views.size() || !m_views.at(view).GRDV->Running())
        return false;
    const QList<int> ticked = TickedRecords(view);
    if (ticked.isEmpty()) {
        ui::information(msg::caption(), msg::kTickFirst);
        return false;
    }
    TGridppReport *r = m_views.at(view).GR;
    for (int rec : ticked)
        if (r->SetRecNo(rec))
            action(r);
    return true;
}

void TfrmListBase::tvclassChange(QTreeWidgetItem *node)
{
    if (!guarded("TfrmListBase::tvclassChange", [&] {
        if (!TemplateCheck(m_currentView))
            return;
        // The search text is cleared because a class selection lists that node's rows instead of a
        // search.
        edcs->setEditText(QString());
        if (!node) {
            sbsearch->setEnabled(true);
            return;
        }
        BusyGuard busy(sbsearch);
        bool ok = false;
        // A node that NodeBase cannot read lists nothing.
        const TBases b = NodeBase(node, &ok);
        if (!ok)
            return;
        const QString sql = ClassQuery(b);
        if (!sql.trimmed().isEmpty())
            ShowListWaiting(sql, m_currentView);
    }))
        ui::warning(msg::caption(), msg::kReadFailed);
}

// ---- Opening -----------------------------------------------------------------------------------

QString TfrmListBase::SearchQuery(const SearchParts &parts) { return m_spec.query ? m_spec.query(parts) : QString(); }

// A spec with no query builder gives an empty SQL, and the search then shows nothing.
void TfrmListBase::RunSearch(const SearchParts &parts)
{
    const QString sql = SearchQuery(parts);
    if (!sql.trimmed().isEmpty())
        ShowListWaiting(sql, m_currentView);
}

QString TfrmListBase::ClassQuery(const TBases &node)
{
    return m_spec.classQuery ? m_spec.classQuery(node) : QString();
}
void TfrmListBase::SetReportParameters(int) {}

// The search box items are the first column's texts of the spec's names query. Without one, they
// are the merchant names for the spec's merchants and customer type. Selection and edit text are
// then cleared, so nothing is preselected.
void TfrmListBase::fillSearchNames()
{
    edcs->clear();
    const QString sql = m_spec.searchNamesSQL.isEmpty()
                            ? MerchantNamesSQL(m_spec.merchants, gSysParas.CON_CUSTOMER_TYPE().text())
                            : m_spec.searchNamesSQL;
    if (sql.isEmpty())
        return;
    DataSet ds;
    if (!DATASRV_OpenDataSet(sql, ds) || ds.fieldCount() < 1)
        return;
    QStringList names;
    const QString column = ds.fieldName(0);
    for (ds.first(); !ds.eof(); ds.next())
        names << ds.text(column);
    edcs->addItems(names);
    edcs->setCurrentIndex(-1);
    edcs->setEditText(QString());
}

// Resets the bar to its opening state: names, empty text, the spec's opening date range, both
// status entries unticked and the first row limit.
void TfrmListBase::FormShow()
{
    fillSearchNames();
    edcs->setEditText(QString());
    if (m_spec.features & DateRange) {
        const auto range = DateRangeOf(m_spec.openingRange, QDate::currentDate());
        dtpfrom->setDate(range.first);
        dtpto->setDate(range.second);
    }
    edStatus->setItems({QStringLiteral("未审核"), QStringLiteral("已审核")});
    edfanhuirow->setCurrentIndex(0);
    if (m_spec.classKind != 0) {
        // Emptying the tree is no selection by the user: only the top node's selection lists rows.
        tvclass->blockSignals(true);
        LoadClassTree(m_spec.classTreeSQL, m_spec.classTable, tvclass, m_spec.classKind, 0, lpBase);
        tvclass->blockSignals(false);
        // Selecting the top node after unblocking emits currentItemChanged, so tvclassChange lists
        // its rows.
        if (tvclass->topLevelItemCount() > 0)
            tvclass->setCurrentItem(tvclass->topLevelItem(0));
    }
}

// Order: templates not on disk, the names query, the class tree, OpeningReads, then the right
// reads; blank texts are dropped. readOpening sends them in one call and keeps them with their
// rows in an AnsweredReadsScope while downloadTemplates and FormShow run.
QStringList TfrmListBase::openingTexts() const
{
    QStringList reads;
    for (const View &v : m_views)
        if (!TemplatePresent(v.path))
            reads << ShowTemplateSQL(v.templateId);
    reads << (m_spec.searchNamesSQL.isEmpty() ? MerchantNamesSQL(m_spec.merchants, gSysParas.CON_CUSTOMER_TYPE().text())
                                              : m_spec.searchNamesSQL);
    if (m_spec.classKind != 0)
        reads << m_spec.classTreeSQL;
    reads << OpeningReads();
    if (m_spec.ownRowsUnlessPermission != 0)
        reads << RightReads(m_spec.ownRowsUnlessPermission);   // a clerk's: whose rows his searches list
    reads.removeIf([](const QString &sql) { return sql.trimmed().isEmpty(); });
    return reads;
}

// Each view's template is asked for again here, including one a read at the opening already
// covered.
void TfrmListBase::downloadTemplates()
{
    for (const View &v : m_views)
        DATASRV_DownloadShowTemplate(ShowTemplateSQL(v.templateId), QString::number(v.templateId), false);
}

// Shown in its window also while that window's tab is not the one on top.
QLabel *TfrmListBase::openingNote() const { return m_openingNote->isHidden() ? nullptr : m_openingNote; }

// first is true only from showEvent, and then FormShow runs. A later call, from a search after a
// failed opening, refills the names and, if it is still empty, the class tree, while keeping the
// typed text. The reads go to opened, which may recheck the open right before shown applies them.
void TfrmListBase::readOpening(bool first, std::function<void()> then)
{
    const QStringList reads = openingTexts();
    // Taken before the reads, so opened can tell whether a session renewal happened while they
    // were on their way.
    const int renewals = SessionRenewalCount();
    auto shown = [this, first, reads, then = std::move(then)](QList<DataSet> *rows) {
        // The rows are taken from here; without them the opening's calls fail at once (the
        // reason was said once) and the next search reads them again.
        const bool read = rows != nullptr;
        const QString reason = SilentServerScope::active() ? msg::serverSilentText() : msg::kReadFailed;
        // Alive until answered.reset(): it covers downloadTemplates and FormShow and ends before
        // then runs.
        std::optional<AnsweredReadsScope> answered(std::in_place, reads, rows);
        // A search that FormShow starts (a picker's given text) goes on once the reads came.
        m_openingRead = read;
        m_opening = true;
        if (read && m_spec.ownRowsUnlessPermission != 0) {
            m_seesOthers = CheckPermission(m_spec.ownRowsUnlessPermission, PermRight);
            m_seesOthersUser = rightHolder();
        }
        formkit::guarded("TfrmListBase::readOpening", [&] {
            downloadTemplates();
            // What was typed into the search box while the reads were on their way stays there.
            const QString typed = edcs->currentText();
            if (first) {
                FormShow();
                if (!typed.isEmpty() && edcs->currentText().isEmpty())
                    edcs->setEditText(typed);
            } else {
                fillSearchNames();
                edcs->setEditText(typed);
                if (m_spec.classKind != 0 && tvclass->topLevelItemCount() == 0) {
                    tvclass->blockSignals(true);
                    LoadClassTree(m_spec.classTreeSQL, m_spec.classTable, tvclass, m_spec.classKind, 0, lpBase);
                    tvclass->blockSignals(false);
                    // The top node is chosen as at the opening: with nothing typed it lists its
                    // rows; a typed text is searched for (then) under it.
                    if (tvclass->topLevelItemCount() > 0) {
                        if (typed.trimmed().isEmpty()) {
                            tvclass->setCurrentItem(tvclass->topLevelItem(0));
                        } else {
                            // Signals are blocked so that selecting the node does not list its
                            // rows; the search that then runs lists under it instead.
                            tvclass->blockSignals(true);
                            tvclass->setCurrentItem(tvclass->topLevelItem(0));
                            tvclass->blockSignals(false);
                        }
                    }
                }
            }
        });
        m_opening = false;
        answered.reset();
        if (!read) {
            // Only the reason's first line, up to the first \r, goes into the note, together with
            // the search button's text.
            m_openingNote->setText(QStringLiteral("本窗口的显示格式和检索内容未能读取：%1\n请按“%2”重新读取。")
                                       .arg(reason.section(QLatin1Char('\r'), 0, 0).trimmed(), sbsearch->text()));
            m_openingNote->show();
            ui::warning(msg::caption(), msg::kReadFailed);   // the reason, once
            return;
        }
        m_openingNote->hide();
        if (then)
            formkit::guarded("TfrmListBase::readOpening", [&] { then(); });
    };
    auto opened = [this, first, renewals, shown = std::move(shown)](QList<DataSet> *rows) {
        if (rows && first && OpenRight() != 0 && SessionRenewalCount() != renewals) {
            // The right was decided under the session that ended while the window opened: it is
            // read again under the renewed one (his administrator mark or rights may be what
            // changed) before anything of the window shows.
            auto kept = std::make_shared<QList<DataSet>>(std::move(*rows));
            RunWaitingCall<QString>(
                this, QStringLiteral("正在读取…"), [right = OpenRight()] { return PermissionRefusal(right); },
                [this, kept, shown](QString &refusal, bool) {
                    if (!refusal.isEmpty()) {
                        ui::information(msg::caption(), refusal);
                        // The close is queued to the event loop instead of called inside the
                        // answer handler.
                        QTimer::singleShot(0, this, &QWidget::close);
                        return;
                    }
                    shown(kept.get());
                });
            return;
        }
        shown(rows);
    };
    // With no reads, the answer path runs at once with an empty set and still passes the renewal
    // check.
    if (reads.isEmpty()) {
        QList<DataSet> none;
        opened(&none);
        return;
    }
    if (WaitingWriteRunning(this)) {
        // Another call of this window waits: the opening's state now, its reads at the next search;
        // the window says so meanwhile.
        if (first) {
            const SilentServerScope held;
            formkit::guarded("TfrmListBase::readOpening", [&] { FormShow(); });
        }
        m_openingNote->setText(QStringLiteral("本窗口的显示格式和检索内容尚未读取：本窗口的另一操作还在等待数据服务器的应答。\n"
                                              "请在应答到达后按“%1”读取。")
                                   .arg(sbsearch->text()));
        m_openingNote->show();
        return;
    }
    ReadWaitingSets(this, QStringLiteral("正在读取…"), reads, std::move(opened));
}

// Only the first show starts the opening; m_shown keeps a later show from reading again.
void TfrmListBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    readOpening(true, [this] {
        if (m_spec.searchOnOpen)
            sbsearchClick();
    });
}

void TfrmListBase::keyPressEvent(QKeyEvent *event)
{
    // Escape is passed on when the dialog is embedded rather than a window, so it does not reject
    // that dialog; as a window, QDialog handles it as usual.
    if (event->key() == Qt::Key_Escape && !isWindow()) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles only key presses and double-clicks, and each handled case returns true to stop the
// event. If the guarded body throws, ran is false and the event goes on to QDialog.
bool TfrmListBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonDblClick)
        return QDialog::eventFilter(watched, event);
    bool handled = false;
    const bool ran = formkit::guarded("TfrmListBase::eventFilter", [&] {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && (watched == edcs || watched == edcs->lineEdit())) {
                sbsearchClick();
                handled = true;
                return;
            }
            if (enter && watched == dtpto && (m_spec.features & EnterInDateTo)) {
                sbsearchClick();
                handled = true;
                return;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            const bool completionBox = watched == edcs->lineEdit()
                                       || std::any_of(m_completionBoxes.cbegin(), m_completionBoxes.cend(),
                                                      [watched](QComboBox *b) { return watched == b->lineEdit(); });
            if (completionBox) {
                // Consumed: a new completer installs its own filter on the box, and the event
                // would otherwise come through this filter a second time.
                setCompletion(!m_completion);
                handled = true;
                return;
            }
            // The picker gets the current text; an empty answer leaves the box as it was. The
            // double-click is consumed even when no picker is set.
            if (watched == Label3 && (m_spec.features & MerchantPicker)) {
                if (pickerHook()) {
                    const QString name = pickerHook()(this, edcs->currentText().trimmed());
                    if (!name.isEmpty())
                        edcs->setEditText(name);
                }
                handled = true;
                return;
            }
            // This test comes before the title-bar one, so with SortToggle a title double-click
            // flips f_PAIXU and does not toggle the toolbars.
            if (watched == ltitle && (m_spec.features & SortToggle)) {
                f_PAIXU = !f_PAIXU;
                handled = true;
                return;
            }
            if (watched == PTOOLS || watched == ltitle) {
                PTOOLSDblClick();
                handled = true;
                return;
            }
        }
    });
    if (ran && handled)
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace tavrin
