#pragma once
// The system settings window: the system parameters (pisysparameter), the company information
// printed on every document (cqcompanyinfo), the document kinds' names and prefixes (through
// TfrmBillInfoEdit), the data set's compaction and the report engine's registration.
//
// The parameters' controls are made from their rows of SysParaKeys() (common/SysParams.h): each
// row with a page gets, on that page at its place, the control of its kind (line edit with or
// without up-down arrows, check box, radio buttons, combo box, pattern combo with its sample,
// colour combo), named by the row; showing a value and reading the value to save follow the kind
// too. Find a control with control<T>(objectName).
//
// The window shows the parameters and the company row as read at its opening (the parameters read
// also refresh gSysParas); when that read fails it says why in itself and its 确定 stays shut.
// A save writes, in one batch, only the parameters and company fields whose value differs from
// what the window showed on opening, so that another computer's newer change of a value this user
// did not touch stays stored; the changed parameters reach gSysParas after the server confirmed.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace tavrin {

class DataSet;
class LongCall;
struct SysParaKey;
enum class SysParaPage;

class TFRMSYSSETTING : public QDialog {
    Q_OBJECT
public:
    explicit TFRMSYSSETTING(QWidget *parent = nullptr);

    bool l_IFOK = false;

    // One parameter statement of the save: key and value.
    using ParaValue = QPair<QString, QString>;
    // The thirty parameters of the window (rows of SysParaKeys with a page), in the table's order,
    // from the controls (after the checks ran).
    QList<ParaValue> ParameterValues() const;
    // The save's batch lines (the changed parameters, then the changed company fields), dialect 1;
    // empty when nothing differs from what the window showed on opening.
    QStringList SaveStatements() const;
    // The opening read came and is shown: only then does 确定 save.
    bool openingRead() const { return m_read; }
    // 1234.56 formatted with a precision pattern; empty when it does not give a number.
    static QString PrecisionSample(const QString &pattern);

    // A control of the window by its objectName (a parameter's control, button or arrows).
    template <typename T>
    T *control(const char *name) const
    {
        return findChild<T *>(QString::fromLatin1(name));
    }

    QTabWidget *pc = nullptr;
    // 单据编号
    QTableWidget *billgrid = nullptr;
    QPushButton *sbbilledit = nullptr;
    // 公司信息
    QLineEdit *edCName = nullptr, *edCAddress = nullptr, *edCPhone = nullptr, *edCFax = nullptr,
              *edCLinker = nullptr, *edCMail = nullptr, *edCHttp = nullptr, *edCSimpleName = nullptr,
              *edBank = nullptr, *edAccount = nullptr, *edShuihao = nullptr;

    QPushButton *btnsave = nullptr;
    QPushButton *btnclose = nullptr;
    QPushButton *btnvacuumdatabase = nullptr;
    QPushButton *btnprintregister = nullptr;
    // Why the window cannot save (its opening read failed); hidden otherwise.
    QLabel *lbReadFailure = nullptr;

public slots:
    void FormShow();
    // The kinds read again on the waiting road (after one was edited); a failed read shows why and
    // keeps the rows on show.
    void LoadBillTypes();
    void ShowBillTypes(DataSet &ds);
    bool precisionExit(QComboBox *combo);
    void btnsaveClick();
    void btnvacuumdatabaseClick();
    void btnprintregisterClick();
    void sbbilleditClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The parameter rows of a page, in their places, into its form.
    void addParameters(QWidget *page, QFormLayout *form, SysParaPage which);
    // The control of a row (the row's own widget in the form, or the one it stands in).
    QWidget *makeControl(const SysParaKey &k, QWidget *page);
    QWidget *buildNumberPage();
    QWidget *buildCompanyPage();
    // Shows the text, then the page and the control of the parameter whose value is refused.
    void refuse(const char *key, const QString &text);
    bool runChecks();
    // The database's vacuum, once the user is known to be an administrator: asks, then runs it.
    void vacuumDatabase();
    void applyToMemory(const QList<ParaValue> &values);
    // The stored parameters (in gSysParas by now), the company row and the kinds, as read.
    void showRead(QList<DataSet> &sets);
    void showParameters();
    // The parameters whose value differs from the one shown on opening.
    QList<ParaValue> changedParameters() const;
    // A parameter's control (by the table's objectName), the value it shows and the value it saves.
    QWidget *controlOf(const SysParaKey &k) const;
    void showParameter(const SysParaKey &k, const QString &value);
    QString parameterOf(const SysParaKey &k) const;
    QLineEdit *textBox(const char *key) const;
    // The company row's boxes and their columns of cqcompanyinfo.
    QList<std::pair<QLineEdit *, const char *>> companyFields() const;

    bool m_shown = false;
    LongCall *m_vacuum = nullptr;
    QHash<QString, QString> m_shownValues;   // key → value on opening (kept by a radio group left unchosen)
    bool m_read = false;                     // the opening read came and is shown
    QHash<QString, QString> m_readParameters;   // key → the value its control gave once the read was shown
    QList<QString> m_readCompany;               // the company boxes' trimmed texts once the read was shown
};

} // namespace tavrin
