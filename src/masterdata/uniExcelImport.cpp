/*
 * The file-and-sheet chooser used by the imports. The browse button and leaving the file box both
 * go through readSheets. readSheets refills the sheet list once per file name and remembers a
 * warning when a workbook cannot be read. 确定 checks that the file exists, shows that remembered
 * warning again if it was not just shown, and requires a sheet for a workbook. Only then does it
 * fill the l_ fields and accept.
 */
#include "masterdata/uniExcelImport.h"
#include "common/Messages.h"
#include "common/ui/FormKit.h"
#include "masterdata/ImportRules.h"
#include "platform/UiSeam.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

TfrmExcelImport::TfrmExcelImport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExcelImport"));
    setWindowTitle(QStringLiteral("选择数据文件"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    edfile = formkit::lineEdit(this, "edfile");
    sbfile = formkit::pushButton(this, "sbfile", QStringLiteral("..."));
    edsheet = formkit::comboBox(this, "edsheet");
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(edfile, 1);
    fileRow->addWidget(sbfile);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("数据文件"), fileRow);
    form->addRow(QStringLiteral("表格"), edsheet);
    auto *buttons = formkit::okCancelRow(this, &bOK, &bCANCEL, QStringLiteral("确定(&O)"), "bOK",
                                         QStringLiteral("取消"), "bCANCEL");
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(460, 130);
    connect(edfile, &QLineEdit::editingFinished, this, [this] { edfileExit(); });
    connect(sbfile, &QPushButton::clicked, this, [this] { sbfileClick(); });
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmExcelImport::sbfileClick()
{
    // The file dialog starts from the file already typed in the box.
    const QString file = ui::openFile(QStringLiteral("选择数据文件"),
                                      QStringLiteral("Microsoft Excel xls格式 (*.xls *.xlsx);;Microsoft Excel CSV格式 (*.csv *.CSV)"),
                                      edfile->text().trimmed());
    // Cancelling the file dialog keeps the previous file and its sheet list.
    if (file.isEmpty())
        return;
    edfile->setText(file);
    // Called directly because setText does not emit editingFinished, so the sheets would otherwise
    // not be read until the box lost focus.
    edfileExit();
}

void TfrmExcelImport::edfileExit() { readSheets(); }

bool TfrmExcelImport::readSheets()
{
    const QString file = edfile->text().trimmed();
    // The same file name is not read twice. Leaving the box again, or 确定 after a read, returns
    // false at once, and the remembered m_unreadable still stands for that file.
    if (file.isEmpty() || file == m_sheetsOf)
        return false;
    // The name is marked as looked at before the checks below, so a missing or CSV file also ends
    // with an empty sheet list and no remembered warning.
    m_sheetsOf = file;
    m_unreadable.clear();
    edsheet->clear();
    // A missing file is told by 确定, as is a CSV file's content by the read.
    if (!IsWorkbookFileName(file) || !QFileInfo(file).isFile())
        return false;
    // The names alone: the workbook's directory and first part, read quickly whatever the file.
    SheetError why;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto names = ReadSheetNames(file, &why);
    QApplication::restoreOverrideCursor();
    if (!names || names->isEmpty()) {
        // A read that succeeded but found no sheets gets the no-sheet reason; a failed read passes
        // on the reader's own reason in why.
        m_unreadable = ImportUnreadableText(file, names ? SheetError{SheetError::Kind::NoSheet, kImportNoSheets} : why);
        ui::warning(msg::caption(), m_unreadable);
        // True tells bOKClick that the warning has just been shown, so it is not shown a second
        // time.
        return true;
    }
    edsheet->addItems(*names);
    edsheet->setCurrentIndex(0);
    edsheet->setFocus();
    return false;
}

void TfrmExcelImport::bOKClick()
{
    const QString file = edfile->text().trimmed();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        ui::warning(msg::caption(), kImportChooseFile);
        edfile->setFocus();
        return;
    }
    // A file name not read yet, such as one typed without leaving the box, is read here; toldNow
    // records whether that read already warned.
    const bool toldNow = readSheets();
    const bool workbook = IsWorkbookFileName(file);
    // Only a workbook is refused here; a CSV file's content is checked later by the import's own
    // read.
    if (workbook && !m_unreadable.isEmpty()) {
        if (!toldNow)
            ui::warning(msg::caption(), m_unreadable);
        edfile->setFocus();
        return;
    }
    // A CSV file passes with an empty sheet, which callers such as the import's 刷新 use to ask
    // again.
    const QString sheet = workbook ? edsheet->currentText().trimmed() : QString();
    if (workbook && sheet.isEmpty()) {
        ui::warning(msg::caption(), kImportChooseSheet);
        edsheet->setFocus();
        return;
    }
    // The results are set only on this path, so a rejected dialog leaves l_IFTRUE false and the
    // other fields unset.
    l_IFExcel = workbook;
    l_Excel = file;
    l_Sheet = sheet;
    l_IFTRUE = true;
    accept();
}

} // namespace tavrin
