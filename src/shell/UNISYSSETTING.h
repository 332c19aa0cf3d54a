#pragma once
// The system settings window: the system parameters (pisysparameter), the company information
// printed on every document (cqcompanyinfo), the document kinds' names and prefixes (through
// TfrmBillInfoEdit), the data set's compaction and the report engine's registration.
//
// Everything is saved in one batch; the parameters reach gSysParas only after the server
// confirmed the save.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace tavrin {

class LongCall;
struct SysParaKey;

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
    // The save's batch lines (parameters then the company row), dialect 1.
    QStringList SaveStatements() const;
    // 1234.56 formatted with a precision pattern; empty when it does not give a number.
    static QString PrecisionSample(const QString &pattern);

    QTabWidget *pc = nullptr;
    // 基本参数
    QComboBox *edqtyround = nullptr, *edpriceround = nullptr, *edjineround = nullptr;
    QLabel *lqtysample = nullptr, *lpricesample = nullptr, *ljinesample = nullptr;
    QCheckBox *cbtiaomastart = nullptr;
    QLineEdit *edtiaomaqty = nullptr;
    QSpinBox *udtiaomaqty = nullptr;
    QRadioButton *AutoNewBill_yes = nullptr, *AutoNewBill_no = nullptr;
    QLineEdit *edDefRowCount = nullptr;
    QSpinBox *udDefRowCount = nullptr;
    QLineEdit *edTIAOMAINPUTQTY = nullptr;
    QRadioButton *CON_LOWESTPRICE_0 = nullptr, *CON_LOWESTPRICE_1 = nullptr;
    QRadioButton *USECP_PYM_yes = nullptr, *USECP_PYM_no = nullptr;
    QComboBox *C_MAINFORM_TITLE_COLOR = nullptr, *C_MAINFORM_TITLE_COLORTO = nullptr;
    QRadioButton *CON_CUSTOMER_TYPE_1 = nullptr, *CON_CUSTOMER_TYPE_0 = nullptr;
    QLineEdit *edADDBILLDATE = nullptr;
    QRadioButton *DOWNLOADZILIAO_1 = nullptr, *DOWNLOADZILIAO_0 = nullptr;
    // 单据参数
    QRadioButton *AutoFillPrice_yes = nullptr, *AutoFillPrice_no = nullptr;
    QRadioButton *AutoSaveJH_yes = nullptr, *AutoSaveJH_no = nullptr;
    QComboBox *edPriceSource = nullptr;
    QLineEdit *edGuigeToQtyFM = nullptr;
    QRadioButton *TUIDAOSUANFA[6] = {};
    QComboBox *cbENTERTOCOLUMN = nullptr, *cbMATERIALTOCOLUMN = nullptr;
    QRadioButton *CON_AFTER_QTY_NEWLINE_1 = nullptr, *CON_AFTER_QTY_NEWLINE_0 = nullptr;
    // 单据编号
    QLineEdit *edBILLNODECIMAL = nullptr;
    QSpinBox *udBILLNODECIMAL = nullptr;
    QLineEdit *edBEGINBILLNO = nullptr;
    QComboBox *cbBILLNOSTYLE = nullptr;
    QComboBox *edPRINTERNAME = nullptr;
    QTableWidget *billgrid = nullptr;
    QPushButton *sbbilledit = nullptr;
    // 公司信息
    QLineEdit *edCName = nullptr, *edCAddress = nullptr, *edCPhone = nullptr, *edCFax = nullptr,
              *edCLinker = nullptr, *edCMail = nullptr, *edCHttp = nullptr, *edCSimpleName = nullptr,
              *edBank = nullptr, *edAccount = nullptr, *edShuihao = nullptr;
    QComboBox *edHANGYEFANWEI = nullptr;
    QRadioButton *edHANGYEFANWEI_PIFA = nullptr, *edHANGYEFANWEI_LINGSHOU = nullptr,
                 *edHANGYEFANWEI_PILING = nullptr;
    QCheckBox *cbIFSHOWRIGHTPANEL = nullptr;

    QPushButton *btnsave = nullptr;
    QPushButton *btnclose = nullptr;
    QPushButton *btnvacuumdatabase = nullptr;
    QPushButton *btnprintregister = nullptr;

    // Fixed lists of the window.
    static const QStringList &PrecisionPatterns();
    static const QStringList &NumberingStyles();
    static const QStringList &Industries();
    static const QStringList &ColourNames();

public slots:
    void FormShow();
    bool LoadBillTypes();   // false when the kinds could not be read
    bool precisionExit(QComboBox *combo);
    void btnsaveClick();
    void btnvacuumdatabaseClick();
    void btnprintregisterClick();
    void sbbilleditClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildBasicPage();
    QWidget *buildBillPage();
    QWidget *buildNumberPage();
    QWidget *buildCompanyPage();
    // Shows the text, then the page and the control of the parameter whose value is refused.
    void refuse(const char *key, const QString &text);
    bool runChecks();
    void applyToMemory(const QList<ParaValue> &values);
    // A parameter's control (by the table's objectName), the value it shows and the value it saves.
    QWidget *controlOf(const SysParaKey &k) const;
    void showParameter(const SysParaKey &k, const QString &value);
    QString parameterOf(const SysParaKey &k) const;
    QLabel *sampleOf(const QComboBox *combo) const;
    // The company row's boxes and their columns of cqcompanyinfo.
    QList<std::pair<QLineEdit *, const char *>> companyFields() const;

    bool m_shown = false;
    LongCall *m_vacuum = nullptr;
    QHash<QString, QString> m_shownValues;   // key → value on opening (kept by a radio group left unchosen)
};

} // namespace tavrin
