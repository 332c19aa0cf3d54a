#pragma once
// "联系人资料": the modal dialog that creates or edits one person of the staff (piperlink) on the
// edit-dialog base. The list sets l_IFNEW, l_ItemID ("0" when new) and the selected class, shows it
// modally and reads l_IFOK and l_ItemID. The name is required and unique (counted on the server; a
// failed count refuses). The memo travels in the save's batch. A person who cannot be read for
// editing shows the read-failure text and leaves "保存" disabled.
//
// The photo belongs to a saved person only: it is uploaded (at most 100 KB) and cleared directly,
// and fetched anew on every opening; the downloaded file is deleted once shown.
#include "masterdata/MasterEditDialog.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmModLinker : public TfrmMasterEditDialog {
    Q_OBJECT
public:
    explicit TfrmModLinker(QWidget *parent = nullptr);

    QString l_ItemID = QStringLiteral("0");

    QLineEdit *fname = nullptr, *fmobile = nullptr, *femail = nullptr, *fqq = nullptr;
    QComboBox *fsex = nullptr;
    QPlainTextEdit *fmemo = nullptr;
    QLabel *iphoto = nullptr;
    QPushButton *sbaddphoto = nullptr, *sbclearphoto = nullptr, *btnSave = nullptr, *btnExit = nullptr;

    void sbaddphotoClick();
    void sbclearphotoClick();
    bool hasPhoto() const;

protected:
    void prepareMode(bool isNew) override;
    QStringList openingReads(bool isNew) const override;
    void enteredNewMode() override;
    void rowRead(const DataSet &row) override;
    bool insertExtras(const QString &newKey, QList<recordsql::ColumnValue> &extras) override;
    QStringList companionStatements(bool isNew, const QString &key) override;
    std::optional<MasterCache> reloadedCache() const override;
    QWidget *firstField() const override;
};

} // namespace tavrin
