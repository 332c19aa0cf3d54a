/*
 * Sets up the staff class list on the class-list base, hides its import button, and opens the
 * staff dialog for each new or edited member, returning that dialog's result.
 */
#include "masterdata/uniLinker.h"
#include "masterdata/uniModLinker.h"

#include <QPushButton>

namespace tavrin {

TfrmLinker::TfrmLinker(QWidget *parent)
    : TfrmClassListBase(masterdatasql::StaffClassRow(), QStringLiteral("联系人资料"), 5, QStringLiteral("ZELMOR - 职员管理"),
                        QStringLiteral("   职员资料"), parent)
{
    setObjectName(QStringLiteral("frmLinker"));
    spImport->hide();
}

bool TfrmLinker::EditMember(bool isNew, qint64 id, const TBases &cls)
{
    TfrmModLinker dlg(this);
    return dlg.OpenForClass(isNew, id, cls);
}

} // namespace tavrin
