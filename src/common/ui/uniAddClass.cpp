/*
 * Runs the modal dialog that names a class before the caller adds or renames it. showEvent builds
 * the title and label from l_Caption and, when editing, puts l_Name in the box. btnYESClick
 * refuses an empty name. It then counts, off the window thread, the rows of l_Table that already
 * carry the trimmed name. l_IFOK is set and the dialog accepted only when that count could be read
 * and is zero.
 */
#include "common/ui/uniAddClass.h"
#include "common/ui/WaitingCall.h"
#include "common/Messages.h"
#include "common/SharedWindowSql.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// Only the three class tables reach the statement.
} // namespace

TfrmAddClass::TfrmAddClass(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddClass"));
    setWindowTitle(QStringLiteral("大类资料"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAutoFillBackground(true);
    // The palette fills the dialog's background white, which is why setAutoFillBackground is
    // needed.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    edClass = new QLineEdit(this);
    edClass->setObjectName(QStringLiteral("edClass"));
    QHBoxLayout *buttons = formkit::okCancelRow(this, &btnYES, &btnNO);
    btnYES->setFlat(true);
    btnNO->setFlat(true);

    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(edClass, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The size is fixed at 281×100, so the label and box share one row and cannot be resized.
    setFixedSize(281, 100);

    connect(btnYES, &QPushButton::clicked, this, &TfrmAddClass::btnYESClick);
    connect(btnNO, &QPushButton::clicked, this, &TfrmAddClass::btnNOClick);
}

void TfrmAddClass::showEvent(QShowEvent *event)
{
    // The title and label are rebuilt on every show from l_Caption, so the caller must set the l_
    // fields before showing the dialog.
    if (l_IFNEW) {
        setWindowTitle(l_Caption + QStringLiteral(" - 新增"));
    } else {
        edClass->setText(l_Name);
        setWindowTitle(l_Caption + QStringLiteral(" - 编辑"));
    }
    Label1->setText(l_Caption + QStringLiteral("名称"));
    layout()->activate();
    edClass->setFocus();
    QDialog::showEvent(event);
}

void TfrmAddClass::keyPressEvent(QKeyEvent *event)
{
    // Enter without Alt or Ctrl moves focus to the next child instead of reaching QDialog, which
    // would press the default button and confirm.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAddClass::btnNOClick() { reject(); }

void TfrmAddClass::btnYESClick()
{
    if (!guarded("TfrmAddClass::btnYESClick", [&] {
        const QString name = edClass->text().trimmed();
        if (name.isEmpty()) {
            ui::information(msg::caption(), QStringLiteral("必须输入【分类名称】！"));
            edClass->setFocus();
            return;
        }
        // An empty or non-numeric l_ClassID gives no value here. l_ClassID is the id the name
        // check is told about.
        const auto classId = ParseInteger(l_ClassID, EmptyText::IsError);
        // A name is accepted only when the check could be read: a failed read refuses it. The
        // check is read off the window thread.
        const QString countSql = sharedsql::ClassNameCountSQL(l_Table, name, classId);
        // An empty statement from ClassNameCountSQL is treated like a failed read. The name is
        // refused and focus goes back to the box.
        if (countSql.isEmpty()) {
            msg::showReadFailure();
            edClass->setFocus();
            return;
        }
        // The callback runs later on the window thread, after btnYESClick has returned, so the
        // dialog is accepted from inside it.
        CountWaiting(this, countSql, [this](std::optional<int> count) {
            if (!count) {
                msg::showReadFailure();
                edClass->setFocus();
                return;
            }
            if (*count > 0) {
                ui::information(msg::caption(), QStringLiteral("请注意：【大类名称】已存在！"));
                edClass->setFocus();
                return;
            }
            l_IFOK = true;
            // l_Name takes the box text without trimming, while the duplicate check above counted
            // the trimmed name.
            l_Name = edClass->text();
            accept();
        });
    }))
        msg::showReadFailure();
}

} // namespace tavrin
