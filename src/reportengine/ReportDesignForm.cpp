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
        if (!myGridppReport->LoadFromFile(filePath()))
            ui::warning(report::hostMessageCaption(), myGridppReport->LastError());
        myGRDesigner->Reload();
        if (!l_TEMPNAME.isEmpty())
            setWindowTitle(QStringLiteral("模板设计-") + l_TEMPNAME);
    });
}

bool TReportDesignForm::btnSaveClick()
{
    bool saved = false;
    guarded("TReportDesignForm::btnSaveClick",
            [&] { saved = myGRDesigner->Post() && myGridppReport->SaveToFile(filePath()); });
    if (saved)
        return true;
    ui::warning(report::hostMessageCaption(), QStringLiteral("打印模板【") + l_FileName + QStringLiteral("】保存失败！！！"));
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
