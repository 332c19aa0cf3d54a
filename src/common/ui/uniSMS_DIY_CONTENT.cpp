/*
 * Edits the stored text of one SMS template beside the list of marker names offered for that
 * template's kind. The caller sets l_ITEMID before the dialog is shown. On the first show,
 * LoadTemplate reads the kind, the text and the field map off the window thread, and only a
 * successful read turns saving on. sbsaveClick writes only after such a read, and it closes the
 * dialog with accept once the update is sent or when nothing needs writing.
 */
#include "common/ui/uniSMS_DIY_CONTENT.h"

#include "common/DocumentSmsSql.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/StoredSettings.h"
#include "common/ui/WaitingCall.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// A whole number that may go into SQL bare.
bool isWhole(const QString &t) { return SqlId(t).has_value(); }
} // namespace

TfrmSMS_DIY_CONTENT::TfrmSMS_DIY_CONTENT(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSMS_DIY_CONTENT"));
    setWindowTitle(QStringLiteral("短信模板编辑"));
    resize(640, 400);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("编辑模板内容"), this));
    mCONTENT = new QPlainTextEdit(this);
    mCONTENT->setObjectName(QStringLiteral("mCONTENT"));
    // The filter lets eventFilter drop Return and Enter presses for this editor.
    mCONTENT->installEventFilter(this);
    left->addWidget(mCONTENT, 1);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("可选字段列表"), this));
    mFIELD = new QListWidget(this);
    mFIELD->setObjectName(QStringLiteral("mFIELD"));
    // The list only shows which markers exist, so picking an item does nothing.
    mFIELD->setSelectionMode(QAbstractItemView::NoSelection);
    right->addWidget(mFIELD, 1);

    auto *middle = new QHBoxLayout;
    middle->addLayout(left, 3);
    middle->addLayout(right, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("取数字段编写规则举例 ：[#字段名称#]，譬如[#客户名称#]"), this), 1);
    sbsave = new QPushButton(QStringLiteral("保存"), this);
    sbsave->setObjectName(QStringLiteral("sbsave"));
    sbsave->setAutoDefault(false);
    sbexit = new QPushButton(QStringLiteral("退出"), this);
    sbexit->setObjectName(QStringLiteral("sbexit"));
    sbexit->setAutoDefault(false);
    bottom->addWidget(sbsave);
    bottom->addWidget(sbexit);

    lbReadFailure = UnreadReasonLabel(this);
    sbsave->setEnabled(false);   // until the stored text is shown
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(lbReadFailure);
    lay->addLayout(middle, 1);
    lay->addLayout(bottom);

    connect(sbsave, &QPushButton::clicked, this, &TfrmSMS_DIY_CONTENT::sbsaveClick);
    connect(sbexit, &QPushButton::clicked, this, &TfrmSMS_DIY_CONTENT::reject);
}

void TfrmSMS_DIY_CONTENT::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // showEvent can run more than once, so this flag limits the read to the first show, after the
    // caller has set l_ITEMID.
    if (!m_shown) {
        m_shown = true;
        LoadTemplate();
    }
}

bool TfrmSMS_DIY_CONTENT::eventFilter(QObject *o, QEvent *e)
{
    if (o == mCONTENT && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Returning true drops the key, so neither key adds a line break to the template. All
        // other keys go on to QDialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(o, e);
}

void TfrmSMS_DIY_CONTENT::LoadTemplate()
{
    const QString id = l_ITEMID.trimmed();
    // With a missing or non-whole id, nothing is read and saving stays disabled.
    if (!isWhole(id))
        return;
    // The template's kind and text, then its kind's markers: one wait off the window thread.
    struct Loaded {
        // Set only when both opening reads came back. A false value makes the finish step show the
        // failure label.
        bool read = false;
        QString kind, text;
        std::optional<DataSet> fields;
    };
    RunWaitingCall<Loaded>(
        this, QStringLiteral("正在读取…"),
        [id] {
            Loaded l;
            QList<DataSet> rows;
            const QStringList reads{docsmssql::TemplateKindSQL(id), docsmssql::TemplateContentSQL(id)};
            // Both queries run in one call, and the reply must hold exactly one set per query, or
            // the whole read counts as failed.
            if (!DATASRV_OpenDataSets(reads, rows) || rows.size() != reads.size())
                return l;
            l.read = true;
            // Gives the first column of the current record as trimmed text, or an empty string
            // when the set has no rows or no columns.
            const auto first = [](DataSet &ds) {
                return ds.recordCount() > 0 && ds.fieldCount() > 0 ? DataSet::valueToText(ds.value(0)).trimmed() : QString();
            };
            rows[0].first();
            rows[1].first();
            l.kind = first(rows[0]);
            l.text = first(rows[1]);
            // The kind is pasted into FieldMapSQL, so it must be whole too. Otherwise the fields
            // stay unset and the finish step shows nothing.
            if (l.kind.isEmpty() || !isWhole(l.kind))
                return l;
            DataSet fields;
            // A failed field read leaves fields empty, and the finish step reports it after the
            // text is already shown.
            if (DATASRV_OpenDataSet(docsmssql::FieldMapSQL(l.kind), fields))
                l.fields = std::move(fields);
            return l;
        },
        [this](Loaded &l, bool) {
            if (!l.read) {
                ShowUnreadReason(lbReadFailure, false);
                ui::warning(msg::caption(), FailureOr(msg::kReadFailed));
                return;
            }
            // A read that worked but found no usable kind leaves the editor empty and saving off,
            // with no message.
            if (l.kind.isEmpty() || !isWhole(l.kind))
                return;
            mCONTENT->setPlainText(l.text);
            // The text is taken back from the editor and trimmed, so it compares the same way as
            // the text sbsaveClick reads.
            m_readText = mCONTENT->toPlainText().trimmed();
            m_read = true;
            // Saving is turned on here, before the field list, so a failed field read still lets
            // the user save.
            sbsave->setEnabled(true);
            mFIELD->clear();
            if (!l.fields) {
                ui::warning(msg::caption(), FailureOr(msg::kReadFailed));
                return;
            }
            for (int i = 0; i < l.fields->recordCount(); ++i)
                mFIELD->addItem(l.fields->textAt(i, QStringLiteral("FMAPName")));
        });
}

void TfrmSMS_DIY_CONTENT::sbsaveClick()
{
    if (!m_read)
        return;   // the stored text was not shown: nothing typed over it is written
    const QString text = mCONTENT->toPlainText().trimmed();
    if (text.isEmpty()) {
        ui::information(msg::caption(), QStringLiteral("必须输入模板内容！"));
        mCONTENT->setFocus();
        return;
    }
    const QString id = l_ITEMID.trimmed();
    if (!isWhole(id))
        return;
    // An unchanged text closes the dialog without a write, unless KeyedWriteRoad::keptFor holds
    // for this window.
    if (text == m_readText && !KeyedWriteRoad::keptFor(this)) {
        accept();   // unchanged: the stored text stays as it is
        return;
    }
    const QString sql = docsmssql::ContentUpdateSQL(id, text);
    // An empty statement means nothing can be sent, and the dialog stays open.
    if (sql.isEmpty())
        return;
    // accept runs only from the completion callback, so the dialog stays open while the save is in
    // flight.
    SendWaitingBatch(this, QStringLiteral("正在保存…"), sql, [this] { accept(); }, true);
}

} // namespace tavrin
