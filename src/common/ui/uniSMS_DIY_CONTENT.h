#pragma once
// "短信模板编辑": edits the text of one document SMS template beside the marker names its document
// kind offers.
#include <QDialog>
#include <QString>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmSMS_DIY_CONTENT : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSMS_DIY_CONTENT(QWidget *parent = nullptr);

    QString l_ITEMID;   // the template's FItemID

    void LoadTemplate();

    QPlainTextEdit *mCONTENT = nullptr;
    QListWidget *mFIELD = nullptr;
    QPushButton *sbsave = nullptr;
    QPushButton *sbexit = nullptr;

public slots:
    void sbsaveClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_shown = false;
};

} // namespace tavrin
