#include "reportengine/ReportDesignForm.h"

#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportDesigner.h"
#include "reportengine/ReportHost.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tavrin {

TReportDesignForm::TReportDesignForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TReportDesignForm"));
    setWindowTitle(QStringLiteral("模板设计"));
    // A dialog gets no maximise button by default, and window managers do not maximise a window
    // without one: the designer asks for it and opens maximised (showEvent).
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    resize(1100, 750);
    myGridppReport = new TGridppReport(this);
    myGridppReport->setObjectName(QStringLiteral("myGridppReport"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    lTitle = new QLabel(QStringLiteral("模板设计"), this);
    QFont f = lTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    lTitle->setFont(f);
    btnSave = new QPushButton(QStringLiteral("保存模板"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSaveClose = new QPushButton(QStringLiteral("保存并关闭"), this);
    btnSaveClose->setObjectName(QStringLiteral("btnSaveClose"));
    btnSaveClose->setDefault(true);
    top->addWidget(lTitle);
    top->addStretch();
    top->addWidget(btnSave);
    top->addWidget(btnSaveClose);
    lay->addLayout(top);
    lNote = new QLabel(this);
    lNote->setObjectName(QStringLiteral("lNote"));
    lNote->setWordWrap(true);
    lNote->setStyleSheet(QStringLiteral("color: #c00000;"));
    lNote->setVisible(false);
    lay->addWidget(lNote);
    myGRDesigner = new TGRDesigner(this);
    myGRDesigner->SetReport(myGridppReport);
    lay->addWidget(myGRDesigner, 1);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnSaveClose, &QPushButton::clicked, this, [this] { btnSaveCloseClick(); });
}

void TReportDesignForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        // Maximised, and covering the screen's free area also where no window manager maximises it.
        if (QScreen *s = screen())
            setGeometry(s->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
        FormShow();
    }
}

void TReportDesignForm::FormShow()
{
    guarded("TReportDesignForm::FormShow", [&] {
        const QString source = l_StartFrom.isEmpty() ? filePath() : l_StartFrom;
        if (!myGridppReport->LoadFromFile(source))
            ui::warning(report::hostMessageCaption(), myGridppReport->LastError());
        else if (l_Rows.fieldCount() > 0)
            myGridppReport->SetDataSet(l_Rows);
        lNote->setText(l_Note);
        lNote->setVisible(!l_Note.isEmpty());
        myGRDesigner->Reload();
        if (!l_TEMPNAME.isEmpty())
            setWindowTitle(QStringLiteral("模板设计-") + l_TEMPNAME);
    });
}

bool TReportDesignForm::btnSaveClick()
{
    bool posted = false;
    guarded("TReportDesignForm::btnSaveClick", [&] { posted = myGRDesigner->Post(); });
    // A name the rows lack prints as an error in its place: the owner is told each one and may
    // save all the same.
    const QStringList unknown = posted ? myGRDesigner->unknownFields() : QStringList();
    if (!unknown.isEmpty()
        && !ui::question(report::hostMessageCaption(),
                         QStringLiteral("模板读取了数据中没有的字段，打印时这些地方将显示错误：\r") + unknown.join(QLatin1Char('\r'))
                             + QStringLiteral("\r\r仍要保存模板吗？"),
                         false))
        return false;
    bool saved = false;
    if (posted)
        guarded("TReportDesignForm::btnSaveClick", [&] { saved = myGridppReport->SaveToFile(filePath()); });
    if (saved)
        return true;
    // Forms that make no usable template (an expression that does not parse, a wrong value) say why.
    const QString reason = posted ? myGridppReport->LastError() : myGRDesigner->LastError();
    ui::warning(report::hostMessageCaption(), QStringLiteral("打印模板【") + l_FileName + QStringLiteral("】保存失败！！！")
                                                  + (reason.isEmpty() ? QString() : QStringLiteral("\r原因：") + reason));
    return false;
}

void TReportDesignForm::btnSaveCloseClick()
{
    if (btnSaveClick())
        accept();
}

void TReportDesignForm::done(int r)
{
    // Closing commits pending edits into the report (the file is written only by the buttons).
    if (myGRDesigner->Dirty())
        myGRDesigner->Post();
    QDialog::done(r);
}

void TReportDesignForm::closeEvent(QCloseEvent *e)
{
    if (myGRDesigner->Dirty())
        myGRDesigner->Post();
    QDialog::closeEvent(e);
}

} // namespace tavrin
