/*
 * Builds the about dialog: a heading band, a drawn badge, six labels filled from global state (the
 * version from gSysParas, gUserName, gCSName, gDBName) every time the dialog is shown, and two
 * fixed text labels. The dialog filters the events of every label it holds, so a mouse release on
 * any label, or on the dialog itself, accepts and closes it. formkit::installFormKeys adds the
 * form-level keys.
 */
#include "shell/UNIABOUT.h"

#include "common/ui/FormKit.h"
#include "server/uniType.h"
#include "shell/ShellWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin {

namespace {

QPixmap companyPicture()
{
    // A 96x96 transparent square with a rounded panel inset 4 px on each side (88 = 96 - 2 * 4)
    // and a bold 44 px letter centred over the whole pixmap.
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1E, 0x6F, 0xB8));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 16, 16);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("T"));
    return pm;
}

} // namespace

TFRMABOUT::TFRMABOUT(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FRMABOUT"));
    setWindowTitle(QStringLiteral("关于 - Tavrin"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));

    auto *heading = formkit::label(this, QStringLiteral("phead"), QStringLiteral("Tavrin  ·  商铺业务云管理系统"));
    heading->setStyleSheet(QStringLiteral("background:#1E6FB8; color:white; font-size:16px; font-weight:bold; padding:10px;"));
    heading->setFixedHeight(48);
    // This label carries only the picture; its text stays empty.
    ICOMPANY = formkit::label(this, QStringLiteral("ICOMPANY"), QString());
    ICOMPANY->setPixmap(companyPicture());
    linfo1 = formkit::label(this, QStringLiteral("linfo1"), QString());
    linfo2 = formkit::label(this, QStringLiteral("linfo2"), QString());
    linfo3 = formkit::label(this, QStringLiteral("linfo3"), QString());
    luser = formkit::label(this, QStringLiteral("luser"), QString());
    pVIP = formkit::label(this, QStringLiteral("pVIP"), QString());
    pDATABASE = formkit::label(this, QStringLiteral("pDATABASE"), QString());
    auto *features = formkit::label(this, QStringLiteral("lfeatures"),
                                    QStringLiteral("『通过网络实现业务管理』『多个办公地点业务协作』\n"
                                                   "『进销存与资金往来一体』『随时随地查询经营数据』\n"
                                                   "『短信微信通知客户』『数据安全保存在云端』"));
    features->setAlignment(Qt::AlignCenter);
    auto *resolution = formkit::label(this, QStringLiteral("lresolution"), QStringLiteral("本系统要求的最低屏幕分辨率1024*768"));

    auto *info = new QVBoxLayout;
    // The six labels stack in this order in the column to the right of the picture.
    for (QLabel *l : {linfo1, linfo2, linfo3, luser, pVIP, pDATABASE})
        info->addWidget(l);
    auto *middle = new QHBoxLayout;
    // AlignTop keeps the picture at the top when the text column is taller than it.
    middle->addWidget(ICOMPANY, 0, Qt::AlignTop);
    middle->addLayout(info, 1);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 10);
    box->addWidget(heading);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 0);
    body->addLayout(middle);
    body->addWidget(features);
    body->addWidget(resolution);
    box->addLayout(body);
    resize(480, 330);

    // Only labels that exist at this point are watched, the heading, features and resolution
    // labels included; a label added later would not close the dialog on a click.
    for (QLabel *l : findChildren<QLabel *>())
        l->installEventFilter(this);
    formkit::installFormKeys(this);
}

void TFRMABOUT::showEvent(QShowEvent *event)
{
    // The texts are set on every showing, not once, so a dialog shown again picks up a changed
    // user, account or data set.
    QDialog::showEvent(event);
    FormShow();
}

void TFRMABOUT::FormShow()
{
    linfo1->setText(QStringLiteral("  系统名称: Tavrin"));
    linfo2->setText(QStringLiteral("  系统版本: ") + gSysParas.Version());
    linfo3->setText(QStringLiteral("  适用范围: 需要高效管理物流、资金流的商铺或公司"));
    // The user name is wrapped in brackets: a user "a" shows as "【a】".
    luser->setText(QStringLiteral("【") + gUserName + QStringLiteral("】"));
    pVIP->setText(gCSName);
    pDATABASE->setText(QStringLiteral("数据标识：") + gDBName);
}

void TFRMABOUT::mouseReleaseEvent(QMouseEvent *event)
{
    QDialog::mouseReleaseEvent(event);
    // A release anywhere on the dialog's own area closes it as accepted, after the base handling.
    accept();
}

bool TFRMABOUT::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QLabel *>(watched)) {
        accept();
        // Returning true consumes the release, so the label does no handling of its own; other
        // events, and events of objects that are not labels, go to the base filter.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tavrin
