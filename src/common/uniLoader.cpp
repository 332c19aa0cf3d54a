/*
 * Start-up loading of shared settings. LoadSysParas reads the document kinds into gBillParas, the
 * system parameters into gSysParas with defaults filled in, and the server date into gServerDate.
 * It also clears the print parameters and points each data cache at an empty placeholder set.
 * LoadCompanyPrintParams then appends the company's name, address and phone to the print
 * parameters that LoadSysParas cleared, so it must run after it. StartUpReads lists the four query
 * texts used here.
 */
#include "common/uniLoader.h"

#include "common/BillKinds.h"
#include "common/Settings.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <array>

namespace tavrin {

namespace {
// The loaders and the ReadAheadScope in LoadSysParas and StartUpReads use these same strings.
const QString kBillTypesRead = QStringLiteral("select * from cqStockBillType");
const QString kSysParasRead = QStringLiteral("select FItemID,fname,fparameter from pisysparameter");
const QString kCompanyInfoRead = QStringLiteral("select * from cqcompanyinfo where FItemID=1");
} // namespace

namespace {


// The six placeholders the cache references point at until the caches are loaded.
std::array<DataSet, 6> &placeholders()
{
    // A function-local static keeps the six sets at fixed addresses for the whole run. The cache
    // pointers therefore stay valid, and IsCachePlaceholder can compare by address.
    static std::array<DataSet, 6> sets;
    return sets;
}

} // namespace

bool ApplySysParaRow(TSysParas &paras, const QString &key, const QString &value)
{
    const SysParaKey *k = FindSysParaKey(key);
    // An unknown key changes nothing and returns false.
    if (!k)
        return false;
    SetSysParaValue(paras, *k, value.trimmed());
    return true;
}

void ApplySysParaDefaults(TSysParas &paras)
{
    for (const SysParaKey &k : SysParaKeys()) {
        // A default is written only when the key has a non-empty default text and its current
        // value is blank after trimming.
        if (*k.defaultValue && SysParaValue(paras, k).trimmed().isEmpty())
            SetSysParaValue(paras, k, QString::fromUtf8(k.defaultValue));
    }
    // Where the update checker reads the update information when the data set names none: the
    // settings file's [CONFIG] UPDATEINF; there is no built-in location.
    if (paras.UPDATEINF4VIP().trimmed().isEmpty())
        paras.set(SysPara::UPDATEINF4VIP, ReadConfigValue(QStringLiteral("UPDATEINF"), QString()));
    // Only an exact "0" becomes "1"; a blank value is left as it is.
    if (paras.HOWMUCHJIFEN().trimmed() == QLatin1String("0"))
        paras.set(SysPara::HOWMUCHJIFEN, QStringLiteral("1"));
    // Any value that is not a whole number, or is zero or negative, becomes "30". For example,
    // "-5" and "abc" both give "30".
    const std::optional<int> days = ParseInt32(paras.RIZHISTAYDAYS().trimmed());
    if (!days || *days <= 0)
        paras.set(SysPara::RIZHISTAYDAYS, QStringLiteral("30"));
}

QString SysParasSQL() { return kSysParasRead; }

void ApplySysParaRows(TSysParas &paras, const DataSet &rows)
{
    const int nameCol = rows.fieldIndex(QStringLiteral("fname"));
    const int valueCol = rows.fieldIndex(QStringLiteral("fparameter"));
    // If either column is missing, no row is applied, but the defaults below still are.
    if (nameCol >= 0 && valueCol >= 0) {
        for (int i = 0; i < rows.rawRowCount(); ++i)
            ApplySysParaRow(paras, DataSet::valueToText(rows.rawValue(i, nameCol)),
                            DataSet::valueToText(rows.rawValue(i, valueCol)));
    }
    ApplySysParaDefaults(paras);
}

bool ApplyBillTypeRow(TBillParas &p, int typeId, const QString &prefix, const QString &caption,
                      const QString &billNoSql, const QString &table, const QString &idField)
{
    const BillKindInfo *k = FindBillKind(typeId);
    if (!k)
        return false;
    // The pointers-to-member in BillKindInfo decide which five TBillParas fields this type id
    // writes.
    p.*k->prefix = prefix;
    p.*k->name = caption;
    p.*k->numberSql = billNoSql;
    p.*k->numberTable = table;
    p.*k->numberId = idField;
    return true;
}

bool LoadBillParas()
{
    bool read = false;
    if (!guarded("LoadBillParas", [&] {
        DataSet rows;
        if (!DATASRV_OpenDataSet(kBillTypesRead, rows))
            return;
        read = true;
        for (rows.first(); !rows.eof(); rows.next()) {
            // Rows whose FTypeID is empty or not an integer are skipped, so they do not stop the
            // rest.
            const std::optional<qint64> type = ParseInteger(rows.text(QStringLiteral("FTypeID")), EmptyText::IsError);
            if (!type)
                continue;
            ApplyBillTypeRow(gBillParas, int(*type), rows.text(QStringLiteral("FPrefix")),
                             rows.text(QStringLiteral("FCaptionName")), rows.text(QStringLiteral("FBillNoSQL")),
                             rows.text(QStringLiteral("FTableName")),
                             rows.text(QStringLiteral("FInterIDFieldByName")));
        }
    }))
        return false;
    // True only when the open succeeded; an unknown type id in a row does not change the result.
    return read;
}

bool LoadSysParas()
{
    SetShortDateFormat(QStringLiteral("yyyy-MM-dd"));
    // The document kinds, the parameters and the server's date in one call.
    const ReadAheadScope ahead({kBillTypesRead, kSysParasRead, ServerDateSQL()});
    bool read = LoadBillParas();
    // This runs before the parameters are read below, so ExePath is whatever gSysParas held before
    // this call; an empty one falls back to DataFolder().
    CreateDataFolders(gSysParas.ExePath().isEmpty() ? DataFolder() : gSysParas.ExePath());
    if (!guarded("LoadSysParas", [&] {
        DataSet rows;
        if (DATASRV_OpenDataSet(kSysParasRead, rows)) {
            ApplySysParaRows(gSysParas, rows);
        } else {
            // The run goes on with the built-in defaults, but the user learns that the shop's own
            // settings could not be read.
            ApplySysParaDefaults(gSysParas);
            // A failed parameter read still leaves usable defaults, but the false result lets the
            // caller tell the user.
            read = false;
        }

        // Cleared before LoadCompanyPrintParams appends, so repeated loads do not pile up
        // duplicate names.
        gPrintParamNames.clear();
        gPrintParamValues.clear();

        std::array<DataSet, 6> &ph = placeholders();
        // Each placeholder is closed, and every cache pointer is reset to one, which
        // IsCachePlaceholder can then recognise.
        for (DataSet &d : ph)
            d.close();
        gProductCache = &ph[0];
        gProductClassCache = &ph[1];
        gCSCache = &ph[2];
        gCSClassCache = &ph[3];
        gEmployeeCache = &ph[4];
        gEmployeeClassCache = &ph[5];

        const std::optional<QDate> date = GetServerDate();
        if (date && date->isValid()) {
            gServerDate = date->startOfDay();
        } else {
            // New documents still need a date: the local one, and the user is told.
            gServerDate = QDate::currentDate().startOfDay();
            read = false;
        }

        // Set after the stored rows were applied, so any stored zhekoulvround is always
        // overridden.
        gSysParas.set(SysPara::zhekoulvround, QStringLiteral("0.000000"));
        gRestartApp = false;
    }))
        return false;
    // True only when the document kinds, the parameters and a valid server date were all read; an
    // exception gives false.
    return read;
}

void LoadCompanyPrintParams()
{
    // A failed open or an empty table appends nothing and reports nothing; the print parameters
    // stay as LoadSysParas left them.
    guarded("LoadCompanyPrintParams", [&] {
        DataSet rows;
        if (!DATASRV_OpenDataSet(kCompanyInfoRead, rows))
            return;
        if (rows.recordCount() < 1)
            return;
        rows.first();
        for (int col = 0; col < rows.fieldCount(); ++col) {
            // The names are compared in upper case, so column case does not matter. Only these
            // three columns are used, taken from the first row.
            const QString name = rows.fieldName(col).toUpper();
            const char *param = nullptr;
            if (name == QLatin1String("FCNAME"))
                param = "打印公司名称";
            else if (name == QLatin1String("FCADDRESS"))
                param = "打印公司地址";
            else if (name == QLatin1String("FCPHONE"))
                param = "打印公司联系方式";
            if (!param)
                continue;
            gPrintParamNames.append(QString::fromUtf8(param));
            gPrintParamValues.append(DataSet::valueToText(rows.value(col)));
        }
    });
}

QStringList StartUpReads() { return {kBillTypesRead, kSysParasRead, ServerDateSQL(), kCompanyInfoRead}; }

bool IsCachePlaceholder(const DataSet *dataSet)
{
    // The match is by address only, so a different set with the same contents is not counted as a
    // placeholder.
    for (const DataSet &d : placeholders())
        if (&d == dataSet)
            return true;
    return false;
}

} // namespace tavrin
