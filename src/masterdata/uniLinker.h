#pragma once
// "联系人资料": the staff (piperlink) by class (piperlinkclass), a tab page of module 1005. Class
// editing, the ticked delete (no usage test: documents keep a salesman's name as text) and print
// are the class list's; new and edit open the staff dialog TfrmModLinker. Staff have no import.
#include "masterdata/uniClassListBase.h"

namespace tavrin {

class TfrmLinker : public TfrmClassListBase {
    Q_OBJECT
public:
    explicit TfrmLinker(QWidget *parent = nullptr);

protected:
    bool EditMember(bool isNew, qint64 id, const TBases &cls) override;
};

} // namespace tavrin
