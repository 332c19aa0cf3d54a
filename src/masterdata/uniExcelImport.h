#pragma once
// "选择数据文件": the chooser of the import windows. A data file and, for a workbook (.xls/.xlsx),
// one of its sheets; a CSV file needs no sheet. The caller reads l_IFTRUE and, when set, l_Excel,
// l_Sheet and l_IFExcel.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tavrin {

class TfrmExcelImport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExcelImport(QWidget *parent = nullptr);

    bool l_IFTRUE = false;    // confirmed
    bool l_IFExcel = false;   // a workbook sheet rather than a CSV file
    QString l_Excel;          // the file (trimmed)
    QString l_Sheet;          // the sheet (trimmed); empty for a CSV file

    QLineEdit *edfile = nullptr;
    QPushButton *sbfile = nullptr;    // the browse button of edfile
    QComboBox *edsheet = nullptr;
    QPushButton *bOK = nullptr;       // "确定(&O)"
    QPushButton *bCANCEL = nullptr;   // "取消"

    // Leaving the file box: the sheet list is refilled from a workbook (first sheet chosen); a
    // workbook that cannot be read is told at once, with the reason, and again by 确定.
    void edfileExit();
    void sbfileClick();
    void bOKClick();

private:
    // Reads the sheets of a file not read yet; true when it has just warned.
    bool readSheets();

    QString m_sheetsOf;     // the file whose sheets edsheet holds
    QString m_unreadable;   // the warning about that file when it cannot be read
};

} // namespace tavrin
