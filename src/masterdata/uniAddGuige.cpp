/*
 * Provides the product edit dialog on the master edit base. The constructor builds the boxes, the
 * layout and the photo and link-property areas, connects the buttons, installs the Enter handling
 * and binds each box to a cqproduct column with its check in declareFields. prepareMode sets the
 * stock locks, the defaults of a new product, the unit list and the title. openingReads names the
 * reads that go with the opening, and rowRead shows the photo. insertExtras adds the class columns
 * to a new row, and companionStatements adds the log line.
 */
#include "masterdata/uniAddGuige.h"
#include "common/Decimal.h"
#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/Settings.h"
#include "common/Spell.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/uniLookup.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "masterdata/ClassSql.h"
#include "masterdata/ProductSql.h"
#include "masterdata/uniUnitGL.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

using namespace masterdatasql;

TfrmAddGuige::TfrmAddGuige(QWidget *parent)
    : TfrmMasterEditDialog(QStringLiteral("cqproduct"), QStringLiteral("FModelID"), parent)
{
    setObjectName(QStringLiteral("frmAddGuige"));
    setWindowTitle(QStringLiteral("商品资料"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The key is l_ModelID (column FModelID), so the base and the photo buttons read the model id
    // from it.
    setKeyField(&l_ModelID);

    edBianma = formkit::lineEdit(this, "edBianma");
    edtiaoma = formkit::lineEdit(this, "edtiaoma");
    edname = formkit::lineEdit(this, "edname");
    edXHGG = formkit::lineEdit(this, "edXHGG");
    edUnit = formkit::comboBox(this, "edUnit", {}, true);
    sbunitmanagement = formkit::pushButton(this, "sbunitmanagement", QStringLiteral("..."));
    sbunitmanagement->setToolTip(QStringLiteral("管理计量单位"));
    sbunitmanagement->setFixedWidth(32);
    edRetailPrice = formkit::lineEdit(this, "edRetailPrice");
    edWholesalePrice = formkit::lineEdit(this, "edWholesalePrice");
    edinprice = formkit::lineEdit(this, "edinprice");
    edcbprice = formkit::lineEdit(this, "edcbprice");
    edlowestprice = formkit::lineEdit(this, "edlowestprice");
    lblLowestPrice = formkit::label(this, "lblLowestPrice", QString());
    edMinstock = formkit::lineEdit(this, "edMinstock");
    edMaxstock = formkit::lineEdit(this, "edMaxstock");
    edStockQty = formkit::lineEdit(this, "edStockQty");
    edINIStockQty = formkit::lineEdit(this, "edINIStockQty");
    edCPJIFEN = formkit::lineEdit(this, "edCPJIFEN");
    edCPMEMO = new QPlainTextEdit(this);
    edCPMEMO->setObjectName(QStringLiteral("edCPMEMO"));
    edCPMEMO->setMaximumHeight(60);

    // Three label-box pairs a row, so that the short form (378 pixels) holds everything but the
    // linked properties.
    auto *unitBox = new QWidget(this);
    // The unit combo and its management button share one widget, so together they fill a single
    // grid cell.
    auto *unitRow = new QHBoxLayout(unitBox);
    unitRow->setContentsMargins(0, 0, 0, 0);
    unitRow->addWidget(edUnit, 1);
    unitRow->addWidget(sbunitmanagement);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    const struct {
        const char *label;
        QWidget *box;
    } cells[] = {{"商品编码:", edBianma},      {"商品条码:", edtiaoma},        {"计量单位:", unitBox},
                 {"商品名称:", edname},        {"型号规格:", edXHGG},          {"商品积分:", edCPJIFEN},
                 {"零售价:", edRetailPrice},   {"批发价:", edWholesalePrice},  {"进货价:", edinprice},
                 {"成本价:", edcbprice},       {"最低售价:", edlowestprice},   {"最小库存:", edMinstock},
                 {"当前库存:", edStockQty},    {"初始库存:", edINIStockQty},   {"最大库存:", edMaxstock}};
    // Cell i goes to row i/3 and to columns (i%3)*2 and (i%3)*2+1. For example, i=4 (型号规格) lands
    // in row 1, columns 2 and 3. The 15 cells fill rows 0 to 4, so the lowest-price note takes row
    // 5 across all six columns and the memo takes row 6.
    int i = 0;
    for (const auto &c : cells) {
        grid->addWidget(new QLabel(QString::fromUtf8(c.label), this), i / 3, (i % 3) * 2);
        grid->addWidget(c.box, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    grid->addWidget(lblLowestPrice, 5, 0, 1, 6);
    grid->addWidget(new QLabel(QStringLiteral("商品说明:"), this), 6, 0);
    grid->addWidget(edCPMEMO, 6, 1, 1, 5);

    iphoto = formkit::label(this, "iphoto", QString());
    iphoto->setFixedSize(140, 120);
    iphoto->setFrameShape(QFrame::Box);
    iphoto->setAlignment(Qt::AlignCenter);
    sbaddphoto = formkit::pushButton(this, "sbaddphoto", QStringLiteral("添加图片"));
    sbclearphoto = formkit::pushButton(this, "sbclearphoto", QStringLiteral("清除图片"));
    auto *photo = new QVBoxLayout;
    photo->addWidget(iphoto);
    photo->addWidget(sbaddphoto);
    photo->addWidget(sbclearphoto);
    photo->addStretch(1);

    gbLinkProperty = new QGroupBox(QStringLiteral("关联属性"), this);
    gbLinkProperty->setObjectName(QStringLiteral("gbLinkProperty"));
    auto *links = new QGridLayout(gbLinkProperty);
    // Two properties share a row: i=4 goes to row 2, columns 0 and 1.
    for (int i = 0; i < 5; ++i) {
        edLinkProperty[i] = new QLineEdit(gbLinkProperty);
        edLinkProperty[i]->setObjectName(QStringLiteral("edLinkProperty%1").arg(i + 1));
        links->addWidget(new QLabel(QStringLiteral("关联属性%1").arg(i + 1), gbLinkProperty), i / 2, (i % 2) * 2);
        links->addWidget(edLinkProperty[i], i / 2, (i % 2) * 2 + 1);
    }

    QHBoxLayout *buttons = buttonRow(&btnSave, &btnExit, QStringLiteral("保存"), "btnSave", QStringLiteral("退出"), "btnExit");
    spCOPYandNEW = formkit::pushButton(this, "spCOPYandNEW", QStringLiteral("复制并新增"));
    sbmore2 = formkit::pushButton(this, "sbmore2", QStringLiteral("扩展属性"));
    sbmore2->setToolTip(QStringLiteral("更多项目"));
    buttons->insertWidget(0, spCOPYandNEW);
    buttons->insertWidget(1, sbmore2);
    // Both buttons are registered so that loadEnded disables copying as well as saving when the
    // row cannot be read.
    setSaveButtons({btnSave, spCOPYandNEW});

    auto *top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addLayout(photo);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gbLinkProperty);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The width is set here and setExpanded fixes the height. A stored "1" (the default) gives the
    // short form; any other value gives the tall one.
    resize(860, kShortHeight);
    // The height kept in setting.ini, before the opening's reads: the dialog does not change its
    // size when they come.
    setExpanded(ReadSetting(QStringLiteral("FORMSHOW"), QStringLiteral("PRODUCTEXPAND"), QStringLiteral("1")).trimmed()
                != QLatin1String("1"));

    connect(spCOPYandNEW, &QPushButton::clicked, this, [this] { copyAsNew(); });
    connect(sbaddphoto, &QPushButton::clicked, this, [this] { sbaddphotoClick(); });
    connect(sbclearphoto, &QPushButton::clicked, this, [this] { sbclearphotoClick(); });
    connect(sbmore2, &QPushButton::clicked, this, [this] { sbmore2Click(); });
    connect(sbunitmanagement, &QPushButton::clicked, this, [this] { sbunitmanagementClick(); });
    // The two stock boxes copy each other, only while the record is new (see mirror).
    connect(edStockQty, &QLineEdit::textChanged, this, [this] { mirror(edStockQty, edINIStockQty); });
    connect(edINIStockQty, &QLineEdit::textChanged, this, [this] { mirror(edINIStockQty, edStockQty); });
    // No button presses itself on Enter: Enter moves between the boxes or runs the search.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // This runs after every box exists, so each box gets the Enter handling; in the memo a plain
    // Enter keeps its usual behaviour.
    setMemo(edCPMEMO, false);
    declareFields();
}

// The fields in the order of the checks: name or spec, unit, the numbers, equal stock when new,
// then the uniqueness of name+spec, barcode and code.
void TfrmAddGuige::declareFields()
{
    // The rule fails only when both the name and the spec are blank after trimming.
    m_binder.rule(edname, [this] {
        return edname->text().trimmed().isEmpty() && edXHGG->text().trimmed().isEmpty()
                   ? QStringLiteral("【商品名称】和 【规格】必须录入一个！")
                   : QString();
    });
    // Uniqueness compares the pair name-spec against the stored IfNull(FCPName)-IfNull(FCPXHGG).
    // For example, name "螺丝" with an empty spec is checked as "螺丝-".
    m_binder.text(QStringLiteral("FCPName"), edname)
        .unique(QStringLiteral("【商品名称+规格】已经使用，系统不允许有重复的商品名称+型号规格存在，请重新输入！"))
        .matchOn(QStringLiteral("(IfNull(FCPName,\"\")||\"-\"||IfNull(FCPXHGG,\"\"))"),
                 [this] { return edname->text().trimmed() + QLatin1Char('-') + edXHGG->text().trimmed(); });
    m_binder.text(QStringLiteral("FCPXHGG"), edXHGG);
    m_binder.text(QStringLiteral("FCPUnit"), edUnit).required(QStringLiteral("必须输入【计量单位】！"));
    const struct {
        const char *column;
        QLineEdit *box;
        const char *what;
    } prices[] = {{"FRetailPrice", edRetailPrice, "零售价"}, {"FWholesalePrice", edWholesalePrice, "批发价"},
                  {"FInPrice", edinprice, "进货价"},         {"FCBPrice", edcbprice, "成本价"},
                  {"FLOWESTPRICE", edlowestprice, "最低售价"}, {"FMinStock", edMinstock, "最小库存"},
                  {"FMaxStock", edMaxstock, "最大库存"}};
    // Each price and stock limit is bound as a number column, with its own refusal text.
    for (const auto &p : prices)
        m_binder.number(QLatin1String(p.column), p.box, QStringLiteral("【%1】输入错误！").arg(QString::fromUtf8(p.what)));
    // An edit moves both stock columns by what was typed over the loaded current stock.
    m_binder.delta(QStringLiteral("FStockQty"), edStockQty, QStringLiteral("【当前库存】输入错误！"), QtyPattern())
        .alsoMoves(QStringLiteral("FINIStockQty"))
        .when([this] { return stockCounts(); });
    // The initial stock goes only into a new row's insert; for a new record stockCounts is always
    // true.
    m_binder.number(QStringLiteral("FINIStockQty"), edINIStockQty, QStringLiteral("【初始库存】输入错误！"))
        .insertOnly()
        .when([this] { return stockCounts(); });
    m_binder.number(QStringLiteral("FCPJIFEN"), edCPJIFEN, QStringLiteral("【商品积分】输入错误！"));
    m_binder.rule(edStockQty, [this] {
        if (!isNewRecord())
            return QString();
        // A new record refuses a stock pair that fails to parse or differs. The values compare as
        // Decimals, so "0.00" and "0" count as equal.
        const auto a = Decimal::parse(edStockQty->text()), b = Decimal::parse(edINIStockQty->text());
        return a && b && *a == *b ? QString() : QStringLiteral("【当前库存】与【初始库存】必须相等！");
    });
    m_binder.text(QStringLiteral("FCPTiaoma"), edtiaoma)
        .unique(QStringLiteral("【条形码】已经使用，系统不允许有重复的条形码存在，请重新输入！"), Unique::SkipBlank);
    m_binder.text(QStringLiteral("FCPBianma"), edBianma)
        .unique(QStringLiteral("【商品编码】已经使用，系统不允许有重复的商品编码存在，请重新输入！"), Unique::SkipBlank);
    for (int i = 0; i < 5; ++i)
        m_binder.text(QStringLiteral("FLinkProperty%1").arg(i + 1), edLinkProperty[i]);
    m_binder.text(QStringLiteral("FCPMEMO"), edCPMEMO);
    // Both pinyin columns are derived from the trimmed name at save time.
    m_binder.derived(QStringLiteral("FCPNAME_JIANPIN"), [this] { return GetPinyinInitials(edname->text().trimmed()); });
    m_binder.derived(QStringLiteral("FCPNAME_QUANPIN"), [this] { return GetPYM(edname->text().trimmed(), 1, 255); });
}

// Stock is written for a new product always, and for an edit only by an administrator.
bool TfrmAddGuige::stockCounts() const { return isNewRecord() || m_admin; }

void TfrmAddGuige::prepareMode(bool isNew)
{
    // On an edit, the current stock can be changed only by an administrator. The initial stock is
    // locked on every edit.
    m_admin = CheckPermission(0, PermRight);   // read ahead with the opening (openingReads)
    lockBox(edStockQty, !(isNew || m_admin));
    lockBox(edINIStockQty, !isNew);
    if (isNew) {
        edStockQty->setText(QStringLiteral("0.00"));
        edINIStockQty->setText(QStringLiteral("0.00"));
    }
    // This note only tells whether the lowest-price control is on; nothing here enforces it.
    lblLowestPrice->setText(!gSysParas.CON_LOWESTPRICE().off()
                                ? QStringLiteral("本系统已启用最低售价控制")
                                : QStringLiteral("提示:可到系统设置中启用最低售价控制"));
    loadUnits();
    if (isNew)
        enteredNewMode();
    else
        setWindowTitle(QStringLiteral("编辑商品【分类:") + l_ClassName + QStringLiteral("】"));
    edname->setFocus();
}

void TfrmAddGuige::enteredNewMode()
{
    setWindowTitle(QStringLiteral("新增商品【分类:") + l_ClassName + QStringLiteral("】"));
}

// The units, the right to change the stock and an edited product's photo: read off the window
// thread with the row.
QStringList TfrmAddGuige::openingReads(bool isNew) const
{
    // adminRightRead is empty for an administrator. The photo row is read only for an edit whose
    // id parses above 0.
    QStringList reads{ProductUnitListSQL(), adminRightRead()};
    const auto id = ParseInteger(l_ModelID, EmptyText::IsError);
    if (!isNew && id && *id > 0)
        reads << ProductPhotoSQL(*id);
    return reads;
}

void TfrmAddGuige::loadUnits()
{
    // The typed unit is kept across the refill. Setting the index to -1 before restoring the text
    // stops the first listed unit from replacing it. If the read fails, the list stays empty but
    // the text survives.
    const QString typed = edUnit->currentText();
    edUnit->clear();
    DataSet ds;
    if (DATASRV_OpenDataSet(ProductUnitListSQL(), ds))
        for (ds.first(); !ds.eof(); ds.next())
            edUnit->addItem(ds.text(QStringLiteral("FName")));
    edUnit->setCurrentIndex(-1);
    edUnit->setEditText(typed);
}

// The photo is fetched anew every time (its row read with the opening); the file is deleted once
// shown.
void TfrmAddGuige::rowRead(const DataSet &)
{
    // The label is cleared first so a previous picture cannot remain when there is no id or no
    // file.
    iphoto->clear();
    const auto id = ParseInteger(l_ModelID, EmptyText::IsError);
    if (!id || *id <= 0)
        return;
    const QString fileId = QString::number(*id);
    // The photo is downloaded to a file named after the id, shown if it decodes, and then removed,
    // so each opening fetches it again.
    DATASRV_DownloadProductPhoto(ProductPhotoSQL(*id), fileId, true);
    const QString path = productPhotoPath(fileId);
    if (!QFile::exists(path))
        return;
    QPixmap picture(path);
    if (!picture.isNull())
        iphoto->setPixmap(picture.scaled(iphoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QFile::remove(path);
}

bool TfrmAddGuige::hasPhoto() const { return !iphoto->pixmap().isNull(); }

bool TfrmAddGuige::insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras)
{
    return classMemberExtras(newKey, QStringLiteral("FClassID"), QStringLiteral("FCPNumber"), QStringLiteral("FHide"), QStringLiteral("FIndex"), extras);
}

QStringList TfrmAddGuige::companionStatements(bool isNew, const QString &)
{
    return saveLogLine(isNew, edname->text().trimmed() + QLatin1Char('-') + edXHGG->text().trimmed());
}

std::optional<MasterCache> TfrmAddGuige::reloadedCache() const { return MasterCache::Product; }

QWidget *TfrmAddGuige::firstField() const { return edBianma; }

void TfrmAddGuige::mirror(QLineEdit *from, QLineEdit *to)
{
    // m_mirroring stops the copied setText from firing the reverse copy; an edited record is never
    // mirrored.
    if (!isNewRecord() || m_mirroring)
        return;
    m_mirroring = true;
    to->setText(from->text());
    m_mirroring = false;
}

void TfrmAddGuige::setExpanded(bool tall)
{
    gbLinkProperty->setVisible(tall);
    setFixedHeight(tall ? kTallHeight : kShortHeight);
}

void TfrmAddGuige::sbmore2Click()
{
    // The form toggles on its current height: at or below the short height it grows, otherwise it
    // shrinks. It stores "2" for tall and "1" for short, matching the constructor's read.
    const bool tall = height() <= kShortHeight;
    setExpanded(tall);
    WriteSetting(QStringLiteral("FORMSHOW"), QStringLiteral("PRODUCTEXPAND"), tall ? QStringLiteral("2") : QStringLiteral("1"));
}

void TfrmAddGuige::sbunitmanagementClick()
{
    // An administrator's units window opens at once; a clerk's check is read on the waiting road.
    WhenAdministratorWaiting(this, [this] {
        formkit::guarded("unit management", [this] {
            TfrmUnitGL units(this);
            ui::execModal(&units);
        }, msg::kReadFailed);
    });
}

namespace {

const TfrmMasterEditDialog::PhotoTexts &productPhotoTexts()
{
    // The final true is clearNeedsPhoto, so clearing with no picture shown does nothing;
    // clearButton keeps its default text.
    static const TfrmMasterEditDialog::PhotoTexts texts{
        QStringLiteral("必须在编辑状态下才能添加图片，请先保存！"), QStringLiteral("添加商品图片"),
        QStringLiteral("暂时无法添加商品图片，请稍后再试！"), QStringLiteral("添加商品图片成功。"),
        QStringLiteral("必须在编辑状态下才能清除图片，请先保存！"), QStringLiteral("确定要清除商品图片吗？"), true};
    return texts;
}

} // namespace

void TfrmAddGuige::sbaddphotoClick()
{
    // The name is copied when the button is clicked, because the upload runs on a write thread and
    // must not touch edname.
    addPhoto(iphoto, productPhotoTexts(), [name = edname->text().trimmed()](const QString &file, const QString &id, QString &hint) {
        return DATASRV_UploadProductPhoto(file, id, name, hint);
    });
}

void TfrmAddGuige::sbclearphotoClick()
{
    // The clear statement is built from the id that clearPhoto has already checked to be above 0.
    clearPhoto(iphoto, productPhotoTexts(), [](qint64 id) { return ProductPhotoClearSQL(id); });
}

} // namespace tavrin
