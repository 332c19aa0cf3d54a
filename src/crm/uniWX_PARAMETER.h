#pragma once
// "微信相关参数设置": the WeChat customer id (saved on "确定", right 190060, logged) and, per
// document kind, whether its automatic notice goes out on saving, on auditing or never (the
// grid's popup; each choice is stored at once).
#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

namespace tavrin {

class DataSet;
class PlainGrid;

class TfrmWX_PARAMETER : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWX_PARAMETER(QWidget *parent = nullptr);

    QLineEdit *edCUSTOMERID = nullptr;
    QTableWidget *billgrid = nullptr;
    QMenu *pm = nullptr;
    QAction *NSAVEPOST = nullptr;
    QAction *NAUDITPOST = nullptr;
    QAction *NNOPOST = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;
    // Why the window cannot save (its opening read failed); hidden otherwise.
    QLabel *lbReadFailure = nullptr;

    void LoadBillTypes();

public slots:
    void FormShow();
    void btnYESClick();
    // Stores the notice setting of the current row's kind.
    void setNotice(const QString &value);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void showKinds(DataSet &rows, int row);

    PlainGrid *m_types = nullptr;
    bool m_shown = false;
    bool m_read = false;   // the stored customer id was read and shown
    QString m_readId;      // the id as shown after that read
};

} // namespace tavrin
