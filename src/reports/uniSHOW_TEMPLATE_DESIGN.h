#pragma once
// "界面显示设计": administrators redesign and replace the display templates through which every list
// and report window shows its rows. A tab page of the main window (module 2000). Each row of the
// list has two buttons: "编辑界面模板" fetches the stored file anew, opens the designer over it and
// stores the result; "加载界面模板" stores a chosen file. "显示可用字段" lists the columns of the
// row's query. Every action is for administrators only.
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tavrin {

class PlainGrid;
class TGridppReport;

class TfrmSHOW_TEMPLATE_DESIGN : public QWidget {
    Q_OBJECT
public:
    enum Column { ColNo = 0, ColId, ColName, ColSql, ColStyle, ColDescription, ColCreated, ColEdit, ColLoad };

    explicit TfrmSHOW_TEMPLATE_DESIGN(QWidget *parent = nullptr);
    ~TfrmSHOW_TEMPLATE_DESIGN() override;

    QLabel *ltitle = nullptr;
    QLabel *lnote = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *sbFIELDSLIST = nullptr;
    QPlainTextEdit *MFIELDS = nullptr;
    TGridppReport *GR = nullptr;   // the window's report object (loads a file before it is designed)

    PlainGrid *list() const { return m_list; }

    void FormShow();
    void LoadTemplates();
    // The row buttons: column ColEdit designs the row's template, ColLoad uploads a file for it.
    void gridButtonClick(int column, int row);
    void sbFIELDSLISTClick();
    // The row's button of a column (tests press it).
    QPushButton *rowButton(int column, int row) const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void editTemplate(int row);
    void loadTemplate(int row);
    // The row's id as a whole number above 0 with its name; 0 after "请先选择一个显示模板文件！".
    int rowTemplate(int row, QString &name) const;
    void addRowButtons();
    bool m_shown = false;
    PlainGrid *m_list = nullptr;
};

// The form variable: set while the window lives.
extern TfrmSHOW_TEMPLATE_DESIGN *frmSHOW_TEMPLATE_DESIGN;

} // namespace tavrin
