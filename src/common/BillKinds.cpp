/*
 * Holds a fixed table of the document kinds, built once, which other code looks up by kind number
 * or by window class. Each entry starts from row, which sets its identity, its module and the
 * TBillParas members that hold its numbering settings. goods then adds the head and line tables of
 * a lined document, money adds the single table of a payment-like one, and stock marks the kinds
 * that move stock. Lookups return pointers into the static list, so they stay valid for the rest
 * of the program.
 */
#include "common/BillKinds.h"

namespace tavrin {

namespace {

// Pointers to the TBillParas members that hold one kind's number prefix, name, number SQL, number
// table and id, so each entry names its own settings without holding their values.
struct Loaded {
    QString TBillParas::*prefix, TBillParas::*name, TBillParas::*sql, TBillParas::*table, TBillParas::*id;
};

BillKindInfo row(int kind, const char *code, const char *window, int module, Loaded loaded)
{
    BillKindInfo k;
    k.kind = kind;
    k.code = QString::fromLatin1(code);
    k.windowClass = QString::fromLatin1(window);
    k.module = module;
    k.prefix = loaded.prefix;
    k.name = loaded.name;
    k.numberSql = loaded.sql;
    k.numberTable = loaded.table;
    k.numberId = loaded.id;
    // The print kind starts equal to the kind number; nothing in this table sets it differently.
    k.printKind = kind;
    return k;
}

BillKindInfo goods(BillKindInfo k, const char *head, const char *lines, const char *typeCondition, const char *view,
                   const char *grid, const char *print, int listPrintKind)
{
    k.headTable = QString::fromLatin1(head);
    k.lineTable = QString::fromLatin1(lines);
    // Lined kinds key their head by FInterID and print line by line, so printQuery adds an
    // FEntryID order for them.
    k.idField = QStringLiteral("FInterID");
    k.typeCondition = QString::fromLatin1(typeCondition);
    k.view = QString::fromLatin1(view);
    k.gridTable = QString::fromLatin1(grid);
    k.printSource = QString::fromLatin1(print);
    k.printByLines = true;
    k.listPrintKind = listPrintKind;
    return k;
}

BillKindInfo stock(BillKindInfo k)
{
    k.movesStock = true;
    return k;
}

BillKindInfo money(BillKindInfo k, const char *head, const char *id, const char *typeCondition, const char *view)
{
    k.headTable = QString::fromLatin1(head);
    k.idField = QString::fromLatin1(id);
    k.typeCondition = QString::fromLatin1(typeCondition);
    k.view = QString::fromLatin1(view);
    // Money kinds print straight from their view.
    k.printSource = k.view;
    return k;
}

QList<BillKindInfo> buildKinds()
{
    using P = TBillParas;
    // Delivery and purchase share cqStockBill and V_STOCKBILL and differ only by their FType
    // condition. Income and expense likewise share piperfinance with FType 1 and 2, keyed by
    // FItemID. The arrears and stock queries rely on the same 103 and 112 types.
    return {
        goods(row(billkind::Order, "sd", "TfrmOrderBill", 1101,
                  {&P::BillPrefix_sd, &P::BillName_sd, &P::BillSQL_sd, &P::BillTB_sd, &P::BillIID_sd}),
              "cqOrderBill", "cqOrderBillEntry", "", "V_ORDERBILL", "cqorderbill", "PNT_ORDERBILL", 0),
        stock(goods(row(billkind::Delivery, "ss", "TfrmSaleBill", 1102,
                        {&P::BillPrefix_ss, &P::BillName_ss, &P::BillSQL_ss, &P::BillTB_ss, &P::BillIID_ss}),
                    "cqStockBill", "cqStockBillEntry", "FType=103", "V_STOCKBILL", "cqsalebill", "PNT_STOCKBILL", 4101)),
        money(row(billkind::Receipt, "sk", "TfrmSaleShoukuan", 1104,
                  {&P::BillPrefix_sk, &P::BillName_sk, &P::BillSQL_sk, &P::BillTB_sk, &P::BillIID_sk}),
              "cqsaleshoukuan", "FInterID", "", "V_SHOUKUAN"),
        stock(goods(row(billkind::Purchase, "cg", "TfrmProcureBill", 1202,
                        {&P::BillPrefix_cg, &P::BillName_cg, &P::BillSQL_cg, &P::BillTB_cg, &P::BillIID_cg}),
                    "cqStockBill", "cqStockBillEntry", "FType=112", "V_STOCKBILL", "cqcgbill", "PNT_STOCKBILL", 4102)),
        money(row(billkind::Payment, "fk", "TfrmProcureFukuan", 1204,
                  {&P::BillPrefix_fk, &P::BillName_fk, &P::BillSQL_fk, &P::BillTB_fk, &P::BillIID_fk}),
              "cqcgfukuan", "FInterID", "", "V_FUKUAN"),
        money(row(billkind::Income, "fs", "TfrmShouRuDan", 1600,
                  {&P::BillPrefix_fs, &P::BillName_fs, &P::BillSQL_fs, &P::BillTB_fs, &P::BillIID_fs}),
              "piperfinance", "FItemID", "FType=1", "V_PERFINANCE"),
        money(row(billkind::Expense, "fz", "TfrmZhiChuDan", 1601,
                  {&P::BillPrefix_fz, &P::BillName_fz, &P::BillSQL_fz, &P::BillTB_fz, &P::BillIID_fz}),
              "piperfinance", "FItemID", "FType=2", "V_PERFINANCE"),
    };
}

} // namespace

QString BillKindInfo::idCondition(const QString &id) const
{
    // id is written unquoted, so callers pass an already parsed whole number, as BatchGuard does
    // with SqlId.
    return QStringLiteral(" where ") + idField + QLatin1Char('=') + id;
}

QString BillKindInfo::printQuery(const QString &id) const
{
    QString sql = QStringLiteral("select * from ") + printSource + idCondition(id);
    if (printByLines)
        sql += QStringLiteral(" order by FEntryID");
    return sql;
}

const QList<BillKindInfo> &BillKinds()
{
    // The function-local static is built on the first call only, and the language makes that first
    // initialisation thread-safe.
    static const QList<BillKindInfo> kinds = buildKinds();
    return kinds;
}

const BillKindInfo *FindBillKind(int kind)
{
    // Linear search over the table that returns the first match, or nullptr for an unknown kind.
    for (const BillKindInfo &k : BillKinds())
        if (k.kind == kind)
            return &k;
    return nullptr;
}

const BillKindInfo *FindBillKindByWindow(const QString &windowClass)
{
    for (const BillKindInfo &k : BillKinds())
        if (k.windowClass == windowClass)
            return &k;
    return nullptr;
}

} // namespace tavrin
