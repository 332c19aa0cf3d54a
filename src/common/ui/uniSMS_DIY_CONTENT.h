#pragma once
// "短信模板编辑": edits the text of one document SMS template beside the marker names its document
// kind offers.
#include <QDialog>
#include <QString>

class QLabel;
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
    // Why the window cannot save (its opening read failed); hidden otherwise.
    QLabel *lbReadFailure = nullptr;

public slots:
    void sbsaveClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_shown = false;
    bool m_read = false;   // the stored text was read and shown
    QString m_readText;    // that text
};

} // namespace tavrin
