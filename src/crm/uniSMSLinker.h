#pragma once
// "短信联系人": the SMS address book. Groups on the left (a list of "<id> : <name>"), the contacts of
// a group or of a word search on the right (display template 201 with its tick column), with adding,
// renaming and deleting groups and adding, editing and deleting contacts. As the send window's
// picker it hands back the phone numbers of the ticked contacts: after it closes, f_selected is
// true when the user pressed "选择" (also with none ticked) and s_SelLinker holds the numbers
// separated by single blanks, in list order.
#include "common/ui/uniListBase.h"

#include <QString>
#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

namespace tavrin {

// The list row of the address book: template 201 with its tick column, words over name, phone,
// company, address and postcode (an empty box lists every contact), listed at opening.
ListSpec SmsContactListSpec();

class TfrmSMSLinker : public TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmSMSLinker(QWidget *parent = nullptr);

    bool f_selected = false;
    QString s_SelLinker;

    QListWidget *LBSMSCLASS = nullptr;
    QPushButton *sbaddclass = nullptr;
    QPushButton *sbeditclass = nullptr;
    QPushButton *sbdelclass = nullptr;
    QPushButton *sbNEW = nullptr;
    QPushButton *sbEDIT = nullptr;
    QPushButton *sbDELETE = nullptr;
    QPushButton *btnYES = nullptr;
    QPushButton *btnNO = nullptr;

    // Fills the group list (none selected), read on the waiting road; then() runs once it is filled.
    void LoadGroups(std::function<void()> then = {});
    // Shows the contacts of a group, or of the search box's words over every group, read on the
    // waiting road.
    void SearchContacts(std::optional<qint64> groupId);
    // The selected group's id (a whole number) and name; no id when none is selected or it is no number.
    std::optional<qint64> selectedGroup(QString *name = nullptr, bool *selected = nullptr) const;

public slots:
    void LBSMSCLASSClick();
    void sbaddclassClick();
    void sbeditclassClick();
    void sbdelclassClick();
    void sbNEWClick();
    void sbEDITClick();
    void sbDELETEClick();
    void btnYESClick();

protected:
    QString SearchQuery(const SearchParts &parts) override;
    void FormShow() override;
    void reject() override;

private:
    // Shows the contacts of the selected group when one is selected, else of the words.
    void searchAgain();
    // The selected group for an action: none selected says "请先选择一个短信联系人分组！"; an id that
    // is no number gives no value, after notANumber when that is not empty.
    std::optional<qint64> groupForAction(QString *name = nullptr, const QString &notANumber = QString());
    // The group dialog (new, or renaming id); the groups are read again after a save.
    void runGroupDialog(bool isNew, qint64 id, const QString &name);
};

} // namespace tavrin
