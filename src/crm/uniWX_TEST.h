#pragma once
// "微信通知 - 测试窗口": sends the chosen message template, as edited in the memo, by hand to the
// WeChat users l_UserIDS (ids separated by commas). The sends run on a worker thread with the send
// button disabled; the successful recipients are logged as one send-log row.
#include <QDialog>
#include <QString>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmWX_TEST : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWX_TEST(QWidget *parent = nullptr);

    QString l_UserIDS;

    QComboBox *cbTemplate = nullptr;
    QPlainTextEdit *mContent = nullptr;
    QPushButton *btnPostTempMSG = nullptr;
    QPushButton *btnClose = nullptr;

    bool sending() const { return m_sending; }

public slots:
    void FormShow();
    void cbTemplateChange();
    void btnPostTempMSGClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    qint64 chosenTemplate() const;
    bool m_shown = false;
    bool m_sending = false;
};

} // namespace tavrin
