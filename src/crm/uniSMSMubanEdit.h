#pragma once
// "短信模板": edits one stored SMS text (l_ItemID, l_Content) or adds one (l_ItemID "0"). After a
// save l_ItemID holds the text's id and l_IFOK is true.
#include "common/ui/EditDialogBase.h"

#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TfrmSMSMubanEdit : public TfrmEditDialogBase {
    Q_OBJECT
public:
    explicit TfrmSMSMubanEdit(QWidget *parent = nullptr);

    QString l_ItemID = QStringLiteral("0");
    QString l_Content;

    QPlainTextEdit *edcontent = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

protected:
    void prepareMode(bool isNew) override;
};

} // namespace tavrin
