#pragma once
// "仓库存货查询": the products with their stock (display template 126), a tab page of module 1307.
// Filters: the class tree, name (by part or whole), spec (by part), free words, zero stock hidden,
// and a row limit from a fixed list. Nothing is listed until the user searches or picks a class; a
// picked class restricts that one search only. The statements are masterdata/StockQuerySql.h's.
#include "common/ui/uniListBase.h"
#include "masterdata/StockQuerySql.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace tavrin {

class Tfrmquerystock : public TfrmListBase {
    Q_OBJECT
public:
    explicit Tfrmquerystock(QWidget *parent = nullptr);

    QLabel *lblsearchcontent = nullptr;   // "检索:"
    QComboBox *edsearchcontent = nullptr; // free words
    QLabel *lblcpname = nullptr;          // "名称:"
    QComboBox *edcpname = nullptr;        // product names
    QCheckBox *cbCPNAMEMOHU = nullptr;    // "模糊"
    QLabel *lblcpxhgg = nullptr;          // "规格:"
    QComboBox *edcpxhgg = nullptr;        // specs
    QCheckBox *cb21 = nullptr;            // "存货数量为零不显示"

    // The filters as the boxes hold them now (no class).
    masterdatasql::StockQueryFilter CurrentFilter() const;
    // Hides the class tree or shows it again, and remembers the choice (double-click on the caption).
    void ltoolcaptionDblClick();
    // Whether a box offers its completion list while typing (toggled by a double-click on it).
    static bool CompletionOn(const QComboBox *box);

protected:
    QString SearchQuery(const SearchParts &parts) override;
    QString ClassQuery(const TBases &node) override;
    void FormShow() override;
    QStringList OpeningReads() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void toggleCompletion(QComboBox *box);
    void setCompletion(QComboBox *box, bool on);
};

} // namespace tavrin
