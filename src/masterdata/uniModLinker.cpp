/*
 * Builds the staff dialog: a form of name, sex, mobile, email, QQ and memo beside a photo frame,
 * each field declared to the binder of the edit-dialog base. For an edited person, openingReads
 * adds the photo row to the opening's reads, and rowRead then downloads the photo by id, shows it
 * scaled in the frame and deletes the file. Adding and clearing go through the base's addPhoto and
 * clearPhoto, with the staff texts and the upload or clear call. Saving adds the class-member
 * columns and a log line.
 */
#include "masterdata/uniModLinker.h"
#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "masterdata/ClassSql.h"
#include "platform/UiSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

using namespace masterdatasql;

TfrmModLinker::TfrmModLinker(QWidget *parent) : TfrmMasterEditDialog(QStringLiteral("piperlink"), QStringLiteral("FItemID"), parent)
{
    setObjectName(QStringLiteral("frmModLinker"));
    setKeyField(&l_ItemID);
    setWindowTitle(QStringLiteral("联系人资料"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    fname = formkit::lineEdit(this, "fname");
    fsex = formkit::comboBox(this, "fsex", {QStringLiteral("男"), QStringLiteral("女")}, true);
    // No sex is preselected, so a person saved without choosing one keeps FSex blank.
    fsex->setCurrentIndex(-1);
    fmobile = formkit::lineEdit(this, "fmobile");
    femail = formkit::lineEdit(this, "femail");
    fqq = formkit::lineEdit(this, "fqq");
    fmemo = new QPlainTextEdit(this);
    fmemo->setObjectName(QStringLiteral("fmemo"));

    auto *grid = new QGridLayout;
    const struct {
        const char *label;
        QWidget *box;
    } rows[] = {{"姓名:", fname}, {"性别:", fsex}, {"手机:", fmobile}, {"邮件:", femail}, {"ＱＱ:", fqq}};
    int r = 0;
    for (const auto &f : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(f.label), this), r, 0);
        grid->addWidget(f.box, r, 1);
        ++r;
    }
    grid->addWidget(new QLabel(QStringLiteral("备注:"), this), r, 0, Qt::AlignTop);
    grid->addWidget(fmemo, r, 1);

    iphoto = formkit::label(this, "iphoto", QString());
    // The fixed 140 by 120 frame is the size rowRead scales each photo to, keeping the aspect
    // ratio.
    iphoto->setFixedSize(140, 120);
    iphoto->setFrameShape(QFrame::Box);
    iphoto->setAlignment(Qt::AlignCenter);
    iphoto->setToolTip(QStringLiteral("建议图片大小(像素)：140*120，不符合将会被缩放"));
    sbaddphoto = formkit::pushButton(this, "sbaddphoto", QStringLiteral("添加照片"));
    sbclearphoto = formkit::pushButton(this, "sbclearphoto", QStringLiteral("清除照片"));
    auto *photo = new QVBoxLayout;
    photo->addWidget(iphoto);
    photo->addWidget(sbaddphoto);
    photo->addWidget(sbclearphoto);
    photo->addStretch(1);

    auto *top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addLayout(photo);

    QHBoxLayout *buttons = buttonRow(&btnSave, &btnExit, QStringLiteral("保存"), "btnSave", QStringLiteral("退出"), "btnExit");
    setSaveButtons({btnSave});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(480, 330);

    connect(sbaddphoto, &QPushButton::clicked, this, [this] { sbaddphotoClick(); });
    connect(sbclearphoto, &QPushButton::clicked, this, [this] { sbclearphotoClick(); });
    // No button presses itself on Enter.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    setMemo(fmemo, true);

    // Declared in check order: the required, unique name is checked first.
    m_binder.text(QStringLiteral("FEMName"), fname)
        .required(QStringLiteral("请输入【姓名】！"))
        .unique(QStringLiteral("【姓名】已经使用，系统不允许有重复的姓名存在，请重新输入！"));
    m_binder.text(QStringLiteral("FSex"), fsex);
    m_binder.text(QStringLiteral("FMobile"), fmobile);
    m_binder.text(QStringLiteral("FEMEmail"), femail);
    m_binder.text(QStringLiteral("FEMQQ"), fqq);
    // The memo travels in the save's batch.
    m_binder.text(QStringLiteral("FEMMemo"), fmemo);
}

void TfrmModLinker::prepareMode(bool isNew)
{
    fname->setFocus();
    if (isNew)
        enteredNewMode();
    else
        setWindowTitle(QStringLiteral("编辑职员【分类:") + l_ClassName + QStringLiteral("】"));
}

void TfrmModLinker::enteredNewMode()
{
    setWindowTitle(QStringLiteral("新增职员【分类:") + l_ClassName + QStringLiteral("】"));
}

// An edited member's photo: its row read off the window thread with the dialog's row.
QStringList TfrmModLinker::openingReads(bool isNew) const
{
    // For example, l_ItemID "0" parses to 0 and empty text fails to parse; either way no photo row
    // is read.
    const auto id = ParseInteger(l_ItemID, EmptyText::IsError);
    if (isNew || !id || *id <= 0)
        return {};
    return {StaffPhotoSQL(*id)};
}

// The photo is fetched anew every time (its row read with the opening); the file is deleted once
// shown.
void TfrmModLinker::rowRead(const DataSet &)
{
    // Cleared first, so a previous photo never stays when the download or the decode fails.
    iphoto->clear();
    const auto id = ParseInteger(l_ItemID, EmptyText::IsError);
    if (!id || *id <= 0)
        return;
    const QString fileId = QString::number(*id);
    // The file is named by the id (for example "17"), and employeePhotoPath gives where that file
    // is expected.
    DATASRV_DownloadEmployeePhoto(StaffPhotoSQL(*id), fileId, true);
    const QString path = employeePhotoPath(fileId);
    if (!QFile::exists(path))
        return;
    QPixmap picture(path);
    // A file that is not a readable image leaves the frame empty, and the file is still removed
    // below.
    if (!picture.isNull())
        iphoto->setPixmap(picture.scaled(iphoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QFile::remove(path);
}

// Reflects only what the frame shows, not the server's row.
bool TfrmModLinker::hasPhoto() const { return !iphoto->pixmap().isNull(); }

bool TfrmModLinker::insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras)
{
    return classMemberExtras(newKey, QStringLiteral("FParentID"), QStringLiteral("FEMNumber"), QStringLiteral("FHide"),
                             QStringLiteral("FIndex"), extras);
}

QStringList TfrmModLinker::companionStatements(bool isNew, const QString &)
{
    return saveLogLine(isNew, fname->text().trimmed());
}

std::optional<MasterCache> TfrmModLinker::reloadedCache() const { return MasterCache::Employee; }

QWidget *TfrmModLinker::firstField() const { return fname; }

namespace {

const TfrmMasterEditDialog::PhotoTexts &staffPhotoTexts()
{
    // Built once, on first use, and shared by both photo buttons.
    static const TfrmMasterEditDialog::PhotoTexts texts{
        QStringLiteral("必须在编辑状态下才能添加照片，请先保存！"), QStringLiteral("添加照片"),
        QStringLiteral("暂时无法添加职员照片，请稍后再试！"), QStringLiteral("添加职员照片成功。"),
        QStringLiteral("必须在编辑状态下才能清除职员照片，请先保存！"), QStringLiteral("确定要清除职员照片吗？"), false,
        QStringLiteral("清除照片")};
    return texts;
}

} // namespace

void TfrmModLinker::sbaddphotoClick()
{
    // The trimmed name is captured when the button is clicked and is sent with the upload.
    addPhoto(iphoto, staffPhotoTexts(), [name = fname->text().trimmed()](const QString &file, const QString &id, QString &hint) {
        return DATASRV_UploadEmployeePhoto(file, id, name, hint);
    });
}

void TfrmModLinker::sbclearphotoClick()
{
    // The clear statement is built from the saved person's id.
    clearPhoto(iphoto, staffPhotoTexts(), [](qint64 id) { return StaffPhotoClearSQL(id); });
}

} // namespace tavrin
