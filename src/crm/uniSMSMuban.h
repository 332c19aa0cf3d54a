#pragma once
// "短信模板": the stored SMS texts (SMS_Muban). Searched by a word of the text, added, edited,
// deleted and exported; as a picker it hands the chosen text back: after the window closes,
// f_selected is true when the user chose one, and s_SelContent holds it (trimmed).
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavrin {

class PlainGrid;

class TfrmSMSMuban : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSMSMuban(QWidget *parent = nullptr);

    bool f_selected = false;
    QString s_SelContent;

    QLineEdit *edsearch = nullptr;
    QPushButton *sbsearch = nullptr;
    QPushButton *sbNEW = nullptr;
    QPushButton *sbEDIT = nullptr;
    QPushButton *sbDELETE = nullptr;
    QPushButton *sbEXCEL = nullptr;
    QTableWidget *advgrid = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

    PlainGrid *list() const { return m_list; }

public slots:
    void FormShow();
    void LoadTexts();
    void btnYESClick();
    void btnNOClick();
    void sbNEWClick();
    void sbEDITClick();
    void sbDELETEClick();
    void sbEXCELClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The edit window for a text (id "0": a new one); true when it saved.
    bool editText(const QString &id, const QString &content);
    PlainGrid *m_list = nullptr;
    bool m_shown = false;
};

} // namespace tavrin
