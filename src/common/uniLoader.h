#pragma once
// The start-up loader: after login it fills the shared records that the rest of the run reads:
// the document kinds (gBillParas), the folders of the data folder, the system parameters
// (gSysParas, from pisysparameter with built-in defaults), the company print fields, the
// placeholders of the master-data caches and the server's date. Main thread only.
#include "common/SysParams.h"
#include "server/uniType.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin {

class DataSet;

// Stores the trimmed value in the field of the key; the key is compared exactly (case and blanks
// count). False when no parameter has the key.
bool ApplySysParaRow(TSysParas &paras, const QString &key, const QString &value);
// Replaces empty fields by their defaults; HOWMUCHJIFEN "0" becomes "1"; RIZHISTAYDAYS "0", a
// negative number or no 32-bit integer becomes "30"; an empty UPDATEINF4VIP becomes the
// update-information location of setting.ini ([CONFIG] UPDATEINF; empty when none is set).
void ApplySysParaDefaults(TSysParas &paras);
// Every row of a "select FItemID,fname,fparameter from pisysparameter" result in turn (the later
// of two rows with one key wins), then the defaults.
void ApplySysParaRows(TSysParas &paras, const DataSet &rows);
// That read of every parameter row.
QString SysParasSQL();

// The five fields of a document kind (102, 103, 104, 112, 113, 150, 151); false for other kinds.
bool ApplyBillTypeRow(TBillParas &paras, int typeId, const QString &prefix, const QString &caption,
                      const QString &billNoSql, const QString &table, const QString &idField);

// The whole start-up load, in this order: short-date format, document kinds, folders, then
// system parameters and defaults, empty company print lists, the six cache
// placeholders (owned here: never delete them), the server's date, zhekoulvround "0.000000" and
// gRestartApp false. False when a read failed (the run goes on with the defaults and the local
// date); the caller tells the user.
bool LoadSysParas();
// Fills gBillParas from cqStockBillType (called by LoadSysParas); false when the read failed.
bool LoadBillParas();
// Appends the company's name, address and phone (cqcompanyinfo row 1) to gPrintParamNames and
// gPrintParamValues as "打印公司名称", "打印公司地址" and "打印公司联系方式", in the order of the
// columns. Swallows every failure.
void LoadCompanyPrintParams();

// What LoadSysParas and LoadCompanyPrintParams read, in one list: a caller that reads these texts
// ahead (off the window thread, ReadAheadScope) has both served from there.
QStringList StartUpReads();

// True when the dataset is one of the loader's cache placeholders.
bool IsCachePlaceholder(const DataSet *dataSet);

} // namespace tavrin
