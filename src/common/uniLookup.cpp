/*
 * Answers master-data look-ups for products and merchants, either from the in-memory caches
 * through a filter parsed here, or from the server. It also builds the texts for combo lists,
 * quick adds and class numbers. FilteredCopy parses a simple "field=value and ..." filter into
 * terms bound to columns and installs a row predicate on a copy of the cache. UseCache decides on
 * each call which path is taken, so a caller's SQL and filter must select the same rows. Quick
 * adds are split into functions that build the reads or statements and functions that run them;
 * the plan functions rely on the reads coming back in the order they were listed, and each
 * successful add reloads the matching cache.
 */
#include "common/uniLookup.h"
#include "common/BillKinds.h"
#include "common/ReadBatch.h"
#include "common/bill/BillDocument.h"
#include "common/SqlText.h"
#include "common/Spell.h"
#include "common/uniPublic.h"
#include "common/SessionWork.h"
#include "server/WriteThreads.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavrin {

// ---- Cache filters -----------------------------------------------------------------------------

namespace {

// Fields start with a letter or underscore and go on with letters, digits or underscores; Unicode
// letters count, so a field named in non-Latin letters is accepted.
bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// One comparison of a parsed filter; notEqual marks "<>", and plain "=" otherwise.
struct Term {
    QString field;
    QString value;     // the literal's text (unquoted) or the bare number as written
    // Set for a quoted literal, but matching never looks at it: the literal's number is read from
    // its text either way, so FHide='0' compares numerically just as FHide=0 does.
    bool quoted = false;
    bool notEqual = false;
};

// Reads field = value terms joined by "and" (any case, followed by a blank); a value is a quoted
// literal, where two quotes stand for one, or a bare number up to the next blank. Any other shape
// (another operator, an unclosed quote, a bare word, a trailing "and") gives none. Example:
// "FHide=0 and FCPName='O''Brien'" gives two terms, the second with value O'Brien. An empty or
// blank text gives an empty list, which filters nothing out.
std::optional<QList<Term>> parseTerms(const QString &s)
{
    QList<Term> terms;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipBlanks = [&] {
        while (i < n && s.at(i).isSpace())
            ++i;
    };
    skipBlanks();
    if (i == n)
        return terms;
    while (true) {
        Term t;
        skipBlanks();
        if (i >= n || !isIdentStart(s.at(i)))
            return std::nullopt;
        const qsizetype start = i;
        while (i < n && isIdentChar(s.at(i)))
            ++i;
        t.field = s.mid(start, i - start);
        skipBlanks();
        // mid past the end returns a shorter text, so a filter ending in "<" fails here rather
        // than reading out of range.
        if (s.mid(i, 2) == QLatin1String("<>")) {
            t.notEqual = true;
            i += 2;
        } else if (i < n && s.at(i) == QLatin1Char('=')) {
            ++i;
        } else {
            return std::nullopt;
        }
        skipBlanks();
        if (i < n && s.at(i) == QLatin1Char('\'')) {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s.at(i) == QLatin1Char('\'')) {
                    // A doubled quote inside the literal adds one quote to the value and does not
                    // end it.
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                        t.value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.value += s.at(i++);
            }
            if (!closed)
                return std::nullopt;
        } else {
            const qsizetype vs = i;
            // A bare value runs to the next blank, so "FHide=0and" reads "0and", which is no
            // number and rejects the filter.
            while (i < n && !s.at(i).isSpace())
                ++i;
            t.value = s.mid(vs, i - vs);
            if (!ParseNumber(t.value, EmptyText::IsError))
                return std::nullopt;
        }
        terms << t;
        skipBlanks();
        if (i == n)
            return terms;
        // After a term only "and" plus at least one blank may follow; i + 3 >= n rejects a filter
        // that ends in "and", and a trailing "and " fails at the next field.
        if (s.mid(i, 3).compare(QLatin1String("and"), Qt::CaseInsensitive) != 0 || i + 3 >= n
            || !s.at(i + 3).isSpace())
            return std::nullopt;
        i += 3;
    }
}

// Boolean columns also take the numeric comparison when the literal is a number.
bool isNumericType(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::Float || t == FieldType::Boolean;
}

// literalNumber: the term's value as a number, read once per filter (none for a text that is no
// number).
bool cellMatches(const QVariant &cell, FieldType type, const Term &t, const std::optional<double> &literalNumber)
{
    // Returned before notEqual is applied, so a NULL cell also fails a "<>" term.
    if (!cell.isValid() || cell.isNull())
        return false;   // NULL equals nothing, as in SQL
    bool equal;
    // A numeric column against a numeric literal compares doubles, so a stored 5 matches a literal
    // 5 or 5.0. A cell whose text is no number counts as unequal, and so it passes a "<>" term.
    if (isNumericType(type) && literalNumber) {
        std::optional<double> cellNumber;
        switch (cell.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            cellNumber = double(cell.toLongLong());
            break;
        default:
            cellNumber = ParseNumber(DataSet::valueToText(cell), EmptyText::IsError);
        }
        equal = cellNumber && *cellNumber == *literalNumber;
    } else if (cell.typeId() == QMetaType::QString) {
        equal = *static_cast<const QString *>(cell.constData()) == t.value;
    } else {
        equal = DataSet::valueToText(cell) == t.value;
    }
    return t.notEqual ? !equal : equal;
}

// The same, read in place: integers and texts (nearly every cached cell) are compared without
// building a value; other cells go through the rule above.
bool cellMatches(const DataSet &ds, int row, int col, FieldType type, const Term &t,
                 const std::optional<double> &literalNumber)
{
    // CellView exposes the stored cell without building a QVariant; a Null cell fails any term, as
    // in the rule above.
    const DataSet::CellView c = ds.cellView(row, col);
    if (c.kind == DataSet::CellView::Null)
        return false;
    bool equal;
    // The fast paths mirror the rule above: an integer cell under a numeric comparison, or a text
    // cell under a text comparison, whose UTF-8 bytes are compared with the value. Every other
    // mix, such as a text cell in a numeric column, falls back to the QVariant rule.
    if (isNumericType(type) && literalNumber && c.kind == DataSet::CellView::Integer)
        equal = double(c.integer) == *literalNumber;
    else if (!(isNumericType(type) && literalNumber) && c.kind == DataSet::CellView::Text)
        equal = QAnyStringView::equal(QUtf8StringView(c.bytes), t.value);
    else
        return cellMatches(ds.rawValue(row, col), type, t, literalNumber);
    return t.notEqual ? !equal : equal;
}

} // namespace

// Gives a copy of the cache that shows only the rows matching every term, or none when the filter
// does not parse or names a field the cache lacks. Column indexes and each literal's number are
// worked out once here instead of for every row, so the predicate relies on the copy keeping the
// cache's columns.
std::optional<DataSet> FilteredCopy(const DataSet &cache, const QString &filter)
{
    const auto terms = parseTerms(filter);
    if (!terms)
        return std::nullopt;
    struct Bound {
        Term term;
        int col;
        FieldType type;
        std::optional<double> literalNumber;
    };
    QList<Bound> bound;
    for (const Term &t : *terms) {
        const int col = cache.fieldIndex(t.field);
        if (col < 0)
            return std::nullopt;
        bound << Bound{t, col, cache.fields().at(col).type, ParseNumber(t.value, EmptyText::IsError)};
    }
    DataSet copy = cache;
    // The predicate captures the bound terms by value, so it stays valid after this function
    // returns.
    copy.setFilter([bound](const DataSet &ds, int row) {
        // Cells read in place: a copy of each cell would cost more than the comparison.
        for (const Bound &b : bound)
            if (!cellMatches(ds, row, b.col, b.type, b.term, b.literalNumber))
                return false;
        return true;
    });
    return copy;
}

// The cache path is taken only when the cache exists, is active and DOWNLOADZILIAO is on; the
// setting is read on every call, so switching it redirects later look-ups to the server at once.
bool UseCache(const DataSet *cache)
{
    return cache && cache->isActive() && gSysParas.DOWNLOADZILIAO().on();
}

// ---- Look-ups ----------------------------------------------------------------------------------

namespace {

// The one record of a look-up by id: from the cache (filtered copy) or the server's first row.
// On Found the dataset is positioned on that record. An id that is not a whole number finds
// nothing; a failed query (or a cache filter that cannot be applied) is Failed.
LookupResult recordById(DataSet *cache, const QString &idField, const QString &table, const QString &id,
                        DataSet &out)
{
    // SqlId gives SQL text only for a whole number; that text also serves as the cache filter
    // value, e.g. id "41" filters "FModelID=41".
    const auto key = SqlId(id);
    if (!key)
        return LookupResult::Absent;
    if (UseCache(cache)) {
        auto copy = FilteredCopy(*cache, idField + QLatin1Char('=') + *key);
        if (!copy)
            return LookupResult::Failed;
        if (copy->isEmpty())
            return LookupResult::Absent;
        // Callers read fields of the current row, so the copy is positioned before it is handed
        // back.
        copy->first();
        out = *copy;
        return LookupResult::Found;
    }
    DataSet ds;
    if (!DATASRV_OpenDataSet(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + idField +
                                 QLatin1Char('=') + *key,
                             ds))
        return LookupResult::Failed;
    if (ds.isEmpty())
        return LookupResult::Absent;
    ds.first();
    out = ds;
    return LookupResult::Found;
}

// Counts the rows that the filter selects in the cache or that the SQL selects on the server; none
// when the filter cannot be applied or the server count fails.
std::optional<int> tryCountRows(DataSet *cache, const QString &SQL, const QString &Filter)
{
    if (UseCache(cache)) {
        const auto copy = FilteredCopy(*cache, Filter);
        if (!copy)
            return std::nullopt;
        return copy->recordCount();
    }
    return CountForDecision(SQL);
}

// Folds every failure into 0, so a caller cannot tell a failed count from no rows; the Try forms
// keep that difference.
int countRows(DataSet *cache, const QString &SQL, const QString &Filter)
{
    return tryCountRows(cache, SQL, Filter).value_or(0);
}

// One field of the single selected row. From the cache, zero or several matching rows give an
// empty text, while an unknown field or an unusable filter gives none. From the server, whatever
// DATASRV_GetValue returns is used, regardless of the number of rows.
std::optional<QString> tryOneValue(DataSet *cache, const QString &SQL, const QString &Filter, const QString &Field)
{
    if (UseCache(cache)) {
        auto copy = FilteredCopy(*cache, Filter);
        if (!copy || !copy->hasField(Field))
            return std::nullopt;
        if (copy->recordCount() != 1)
            return QString();
        copy->first();
        return copy->text(Field).trimmed();
    }
    QString value;
    if (!DATASRV_GetValue(SQL, value))
        return std::nullopt;
    return value.trimmed();
}

QString oneValue(DataSet *cache, const QString &SQL, const QString &Filter, const QString &Field)
{
    return tryOneValue(cache, SQL, Filter, Field).value_or(QString());
}

} // namespace

// Copies the texts of the current row, so the dataset must already be positioned, as recordById
// leaves it.
void ProductInfoOf(const DataSet &r, TProductInfo &Info)
{
    Info.Barcode = r.text(QStringLiteral("FCPTiaoma"));
    Info.Code = r.text(QStringLiteral("FCPBianma"));
    Info.Name = r.text(QStringLiteral("FCPName"));
    Info.Spec = r.text(QStringLiteral("FCPXHGG"));
    Info.Unit = r.text(QStringLiteral("FCPUnit"));
    Info.LinkProperty1 = r.text(QStringLiteral("FLinkProperty1"));
    Info.LinkProperty2 = r.text(QStringLiteral("FLinkProperty2"));
    Info.LinkProperty3 = r.text(QStringLiteral("FLinkProperty3"));
    Info.LinkProperty4 = r.text(QStringLiteral("FLinkProperty4"));
    Info.LinkProperty5 = r.text(QStringLiteral("FLinkProperty5"));
    Info.QuanPin = r.text(QStringLiteral("FCPNAME_QUANPIN"));
    Info.StockQty = r.text(QStringLiteral("FStockQty"));
    Info.CostPrice = r.text(QStringLiteral("FCBPrice"));
    Info.InPrice = r.text(QStringLiteral("FINPrice"));
}

bool GetProductInfo(const QString &ModelID, TProductInfo &Info)
{
    return TryGetProductInfo(ModelID, Info) == LookupResult::Found;
}

LookupResult TryGetProductInfo(const QString &ModelID, TProductInfo &Info)
{
    DataSet r;
    // Info is changed only on Found; on Absent or Failed it keeps whatever the caller put in.
    const LookupResult found = recordById(gProductCache, QStringLiteral("FModelID"), QStringLiteral("cqproduct"),
                                          ModelID, r);
    if (found == LookupResult::Found)
        ProductInfoOf(r, Info);
    return found;
}

namespace {

void csInfoOf(const DataSet &r, TCSInfo &Info)
{
    Info.Address = r.text(QStringLiteral("FCSAddress"));
    Info.Phone = r.text(QStringLiteral("FCSPhone"));
    Info.Fax = r.text(QStringLiteral("FCSFax"));
    Info.Linker = r.text(QStringLiteral("FCSLinker"));
    Info.SMSNumber = r.text(QStringLiteral("FCSSMSNUMBER"));
    Info.Salesman = r.text(QStringLiteral("FCSYeWuYuan"));
    Info.Code = r.text(QStringLiteral("FCSBianma"));
    Info.Email = r.text(QStringLiteral("FCSEmail"));
    Info.Number = r.text(QStringLiteral("FCSNumber"));
    Info.CSType = r.text(QStringLiteral("FCSType"));
    // Arrears come from FCQIANKUAN for a 客户 record and from FSQIANKUAN for a 供应商 record; any other
    // type leaves Info.Arrears as it was.
    if (Info.CSType == QStringLiteral("客户"))
        Info.Arrears = r.text(QStringLiteral("FCQIANKUAN"));
    else if (Info.CSType == QStringLiteral("供应商"))
        Info.Arrears = r.text(QStringLiteral("FSQIANKUAN"));
    Info.QuanPin = r.text(QStringLiteral("FCSNAME_QUANPIN"));
}

// Ends in "FItemID=" so that callers can append either a plain id or a sub-select that yields one.
const QString kGradeColumns = QStringLiteral("select FCSDENGJIID,FDJNAME,FDJZHEKOULV from V_CUSTOMER where FItemID=");

// A customer's level from its V_CUSTOMER row; false when there is none.
bool gradeOf(DataSet &ds, int &LevelID, QString &LevelName, QString &Discount)
{
    if (ds.isEmpty())
        return false;
    ds.first();
    // FCSDENGJIID is narrowed to int.
    LevelID = int(ds.asInt(QStringLiteral("FCSDENGJIID")));
    LevelName = ds.text(QStringLiteral("FDJNAME"));
    Discount = ds.text(QStringLiteral("FDJZHEKOULV"));
    return true;
}

} // namespace

bool GetCSInfo(const QString &CSID, TCSInfo &Info)
{
    DataSet r;
    if (recordById(gCSCache, QStringLiteral("FItemID"), QStringLiteral("picuslink"), CSID, r) != LookupResult::Found)
        return false;
    csInfoOf(r, Info);
    return true;
}

QStringList MerchantPickReads(const QString &NameOrCode, bool WithGrade)
{
    // The text is quoted once and matched against both the name and the code; a merchant whose
    // code is NULL compares as empty.
    const QString q = SqlQuote(NameOrCode);
    // The first merchant of that name or code, as the type-ahead's look-up by name finds it.
    const QString id = QStringLiteral("(select FItemID from picuslink where FCSName=") + q
        + QStringLiteral(" or IfNull(FCSBianma,\"\")=") + q + QStringLiteral(" limit 1)");
    // The order is the contract with MerchantPickOf: the merchant row comes first, then the grade
    // row only when WithGrade is set.
    QStringList reads{QStringLiteral("select * from picuslink where FItemID=") + id};
    if (WithGrade)
        reads << kGradeColumns + id;
    return reads;
}

// None only when the number of results does not match the reads. A merchant that is not found
// gives a pick with an empty id, so callers can tell a failed read from an absent merchant.
std::optional<MerchantPick> MerchantPickOf(QList<DataSet> &rows, bool WithGrade)
{
    if (rows.size() != (WithGrade ? 2 : 1))
        return std::nullopt;
    MerchantPick pick;
    DataSet &r = rows[0];
    if (r.isEmpty())
        return pick;
    r.first();
    const qint64 found = r.asInt(QStringLiteral("FItemID"));
    // An FItemID of 0 or below is treated as not found.
    if (found <= 0)
        return pick;
    pick.id = QString::number(found);
    csInfoOf(r, pick.info);
    pick.receivable = r.text(QStringLiteral("FCQIANKUAN"));
    pick.payable = r.text(QStringLiteral("FSQIANKUAN"));
    if (WithGrade)
        pick.graded = gradeOf(rows[1], pick.levelId, pick.levelName, pick.discount);
    return pick;
}

std::optional<MerchantPick> ReadMerchantPick(const QString &NameOrCode, bool WithGrade)
{
    ReadBatch reads;
    for (const QString &sql : MerchantPickReads(NameOrCode, WithGrade))
        reads.add(sql);
    if (!reads.run())
        return std::nullopt;
    QList<DataSet> rows;
    // Takes the results in the order they were added, which is the order MerchantPickReads listed
    // them.
    for (int i = 0; i < (WithGrade ? 2 : 1); ++i)
        rows << reads.rows(i);
    return MerchantPickOf(rows, WithGrade);
}

bool GetCustomerGrade(const QString &CSID, int &LevelID, QString &LevelName, QString &Discount)
{
    // The outputs are reset before any check, so on false the caller sees level 0, no name and
    // discount "100".
    LevelID = 0;
    LevelName.clear();
    Discount = QStringLiteral("100");
    const auto key = SqlId(CSID);
    if (!key)
        return false;
    DataSet ds;
    if (!DATASRV_OpenDataSet(kGradeColumns + *key, ds))
        return false;
    return gradeOf(ds, LevelID, LevelName, Discount);
}

// Each counter uses its own cache; any failure counts as 0.
int CountProducts(const QString &SQL, const QString &Filter) { return countRows(gProductCache, SQL, Filter); }
int CountCS(const QString &SQL, const QString &Filter) { return countRows(gCSCache, SQL, Filter); }
int CountCSClasses(const QString &SQL, const QString &Filter) { return countRows(gCSClassCache, SQL, Filter); }

QString GetProductValue(const QString &SQL, const QString &Filter, const QString &Field)
{
    return oneValue(gProductCache, SQL, Filter, Field);
}

std::optional<int> TryCountProducts(const QString &SQL, const QString &Filter)
{
    return tryCountRows(gProductCache, SQL, Filter);
}

std::optional<QString> TryGetProductValue(const QString &SQL, const QString &Filter, const QString &Field)
{
    return tryOneValue(gProductCache, SQL, Filter, Field);
}

QString GetCSValue(const QString &SQL, const QString &Filter, const QString &Field)
{
    return oneValue(gCSCache, SQL, Filter, Field);
}

// ---- Combo queries -----------------------------------------------------------------------------

namespace {
// The visible staff names in order: the list that Mode 2 of both combos offers.
const char *kStaffSQL = "select FEMName from piperlink where IfNull(FHide,0)=0 order by FEMName";
}

// Mode 1 lists the distinct non-empty salesmen already used on documents of that kind; Delivery
// and Purchase share cqStockBill, split by FType. Mode 2 gives the staff list. Any other mode, or
// a kind not handled here, gives an empty text.
QString SalesmanComboSQL(int BillType, int Mode)
{
    QString mode1;
    switch (BillType) {
    case billkind::Order:
        mode1 = QStringLiteral(" select distinct(fyewuyuan) from cqOrderBill where IfNull(fyewuyuan,\"\")<>\"\" ");
        break;
    case billkind::Delivery:
    case billkind::Purchase:
        mode1 = QStringLiteral(" select distinct(fyewuyuan) from cqStockBill where FType=") + QString::number(BillType) +
                QStringLiteral(" and IfNull(fyewuyuan,\"\")<>\"\" ");
        break;
    case billkind::Receipt:
        mode1 = QStringLiteral(" select distinct(fyewuyuan) from cqsaleshoukuan where IfNull(fyewuyuan,\"\")<>\"\" ");
        break;
    case billkind::Payment:
        mode1 = QStringLiteral(" select distinct(fyewuyuan) from cqcgfukuan where IfNull(fyewuyuan,\"\")<>\"\" ");
        break;
    default:
        return QString();
    }
    if (Mode == 1)
        return mode1;
    if (Mode == 2)
        return QString::fromLatin1(kStaffSQL);
    return QString();
}

// Works as above for the handler column; here only Purchase reads cqStockBill by FType, and Income
// and Expense share piperfinance.
QString HandlerComboSQL(int BillType, int Mode)
{
    QString mode1;
    switch (BillType) {
    case billkind::Receipt:
        mode1 = QStringLiteral(" select distinct(fjingshou) from cqsaleshoukuan where IfNull(fjingshou,\"\")<>\"\"  ");
        break;
    case billkind::Purchase:
        mode1 = QStringLiteral("select distinct(fjingshou) from cqStockBill where FType=") + QString::number(BillType) +
                QStringLiteral(" and IfNull(fjingshou,\"\")<>\"\"");
        break;
    case billkind::Payment:
        mode1 = QStringLiteral(" select distinct(fjingshou) from cqcgfukuan where IfNull(fjingshou,\"\")<>\"\"  ");
        break;
    case billkind::Income:
    case billkind::Expense:
        mode1 = QStringLiteral(" select distinct(fjingshou) from piperfinance where IfNull(fjingshou,\"\")<>\"\" ");
        break;
    default:
        return QString();
    }
    if (Mode == 1)
        return mode1;
    if (Mode == 2)
        return QString::fromLatin1(kStaffSQL);
    return QString();
}

QString ProductNameComboSQL()
{
    return QStringLiteral(" select distinct(FCPNAME) from cqproduct where IfNull(FHide,0)=0 order by FCPNAME ");
}

// ---- Quick add ---------------------------------------------------------------------------------

namespace {

// The answer of both quick adds for every failure or refusal.
const QString kNone = QStringLiteral("0");

// A whole number read from the server ("41", "41.0"); 0 for an empty text; none for anything else.
std::optional<qint64> wholeValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const auto d = ParseNumber(t, EmptyText::IsError);
    if (!d || *d != double(qint64(*d)))
        return std::nullopt;
    return qint64(*d);
}

// The first cell of a read's first row, trimmed ("" when none).
QString firstValue(const DataSet &ds)
{
    if (ds.recordCount() == 0 || ds.fieldCount() == 0)
        return QString();
    return DataSet::valueToText(ds.rawValue(ds.rawIndex(0), 0)).trimmed();
}

} // namespace

// Builds one insert-select that adds a merchant under ClassID, or none when ClassID is not a whole
// number. Example: with a highest FItemID of 40 and class number "1.3.", the new row gets id 41,
// number "1.3.41" and an FIndex one above the class's highest. When a merchant of that name
// already exists, the select yields no row and nothing is inserted.
std::optional<QString> QuickAddCSSQL(const QString &Name, const QString &Code, const QString &Address,
                                     const QString &Phone, const QString &Fax, const QString &Linker,
                                     const QString &CSType, const QString &ClassID)
{
    const auto classId = SqlId(ClassID);
    if (!classId)
        return std::nullopt;
    // The id, order and number are drawn as the statement runs, so that the same statement sent
    // again (its answer lost) still fits; a merchant of that name added meanwhile is not added again.
    const QString newId = QStringLiteral("n.id");
    // The value list follows the column list one to one: FCSNAME_JIANPIN gets GetPinyinInitials of
    // the name, FCSNAME_QUANPIN gets GetPYM's text, and fhide gets '0'.
    return QStringLiteral(" insert into picuslink(FItemID,FParentid,FCSNumber,FCSBianma,FCSName,FCSAddress, FCSPhone,"
                          "FCSFax,FCSLinker,FCSNAME_JIANPIN,FCSNAME_QUANPIN,FCSType,fhide,findex) select ")
        + QStringList{newId, *classId,
                      QStringLiteral("IfNull(trim((select FNumber from picuslinkclass where FClassID=%1)),'')||n.id")
                          .arg(*classId),
                      SqlQuote(Code), SqlQuote(Name), SqlQuote(Address), SqlQuote(Phone), SqlQuote(Fax),
                      SqlQuote(Linker), SqlQuote(GetPinyinInitials(Name)), SqlQuote(GetPYM(Name, 1, 255)),
                      SqlQuote(CSType), SqlQuote(QStringLiteral("0")),
                      QStringLiteral("(select IfNull(max(FIndex),0)+1 from picuslink where FParentID=%1)").arg(*classId)}
              .join(QLatin1Char(','))
        + QStringLiteral(" from (select IfNull(max(FItemID),0)+1 as id from picuslink) n where not exists "
                         "(select 1 from picuslink where FCSname=")
        + SqlQuote(Name) + QLatin1Char(')');
}

// Returns "0" when ClassID is unusable, the name check fails, or a merchant of that name exists.
// After the insert, only an id of 1 or more read back by name counts as added; only then is the
// merchant cache reloaded and the id returned as text.
QString QuickAddCS(const QString &Name, const QString &Code, const QString &Address, const QString &Phone,
                   const QString &Fax, const QString &Linker, const QString &CSType, const QString &ClassID)
{
    const auto sql = QuickAddCSSQL(Name, Code, Address, Phone, Fax, Linker, CSType, ClassID);
    if (!sql)
        return kNone;
    const QString byName = QStringLiteral("select FItemID from picuslink where FCSname=") + SqlQuote(Name);
    const auto existing = CountForDecision(byName);
    if (!existing || *existing > 0)
        return kNone;
    QString hint, id;
    // The id is read back by name, because the insert-select draws it on the server and nothing
    // returns it here.
    if (!DATASRV_ExecSQL(*sql, hint) || !DATASRV_GetValue(byName, id))
        return kNone;
    const auto added = wholeValue(id);
    if (!added || *added < 1)
        return kNone;
    DATASRV_LoadCSCache();
    return QString::number(*added);
}

// Lists the reads PlanTypedProducts expects: the product-id read, the class number, then three
// reads per typed product (by name and spec, by code, by barcode). The results for product i
// therefore sit at 2+3i, 3+3i and 4+3i. Empty when ClassID is not a whole number or nothing is
// typed.
QStringList TypedProductReads(const QList<TypedProduct> &typed, const QString &ClassID)
{
    const auto classId = SqlId(ClassID);
    if (!classId || typed.isEmpty())
        return {};
    QStringList reads{MaxPlusOneSQL(QStringLiteral("cqproduct"), QStringLiteral("FModelID"), QString()),
                      QStringLiteral("select FNumber from cqproductclass where FClassID=") + *classId};
    for (const TypedProduct &p : typed) {
        // An empty code or barcode reads nothing that could match (no product has an empty one
        // counted against it).
        reads << ProductByNameSpecSQL(p.name.trimmed(), p.spec.trimmed())
              << QStringLiteral(" select FModelID from cqproduct where FCPBianma=") + SqlQuote(p.code.trimmed())
                     + (p.code.trimmed().isEmpty() ? QStringLiteral(" and 0") : QString())
              << QStringLiteral(" select FModelID from cqproduct where FCPTiaoma=") + SqlQuote(p.barcode.trimmed())
                     + (p.barcode.trimmed().isEmpty() ? QStringLiteral(" and 0") : QString());
    }
    return reads;
}

// Decides from the reads which typed products exist and which to add, and builds their inserts.
// Gives none when ClassID is unusable, the result count is not 2+3n, or an id read is not a whole
// number. ids and added hold one entry per typed product, but inserts holds one only per added
// product, so the lists do not line up by index.
std::optional<TypedProductsPlan> PlanTypedProducts(const QList<TypedProduct> &typed, const QString &ClassID,
                                                   const QList<DataSet> &rows)
{
    const auto classId = SqlId(ClassID);
    if (!classId || typed.isEmpty() || rows.size() != 2 + 3 * typed.size())
        return std::nullopt;
    const auto highest = wholeValue(firstValue(rows[0]));
    if (!highest)
        return std::nullopt;
    const QString classNumber = firstValue(rows[1]);
    // New ids start one above the first read's value, with a negative value counting as 0: a read
    // of 41 makes the first new product 42 and the next 43.
    qint64 next = std::max<qint64>(*highest, 0) + 1;
    TypedProductsPlan plan;
    QHash<QString, qint64> adding;   // name-model of the products added by this plan
    QSet<QString> codes, barcodes;   // and their codes and barcodes
    for (int i = 0; i < typed.size(); ++i) {
        const TypedProduct &p = typed[i];
        const auto found = wholeValue(firstValue(rows[2 + 3 * i]));
        if (!found)
            return std::nullopt;
        const QString key = p.name.trimmed() + QLatin1Char('-') + p.spec.trimmed();
        const QString code = p.code.trimmed(), barcode = p.barcode.trimmed();
        // An existing product with that name and spec wins. Failing that, a product added earlier
        // in this plan under the same name-spec key is reused, so two typed rows "A" with spec ""
        // give one insert and the same id twice.
        qint64 id = *found > 0 ? *found : adding.value(key, 0);
        bool added = false;
        // A new product is added only when its code and its barcode, where non-empty, are neither
        // on the server nor taken by an earlier product of this plan; a clash leaves id 0 and
        // added false.
        if (id < 1 && !(!code.isEmpty() && (rows[3 + 3 * i].recordCount() > 0 || codes.contains(code)))
            && !(!barcode.isEmpty() && (rows[4 + 3 * i].recordCount() > 0 || barcodes.contains(barcode)))) {
            id = next++;
            added = true;
            adding.insert(key, id);
            if (!code.isEmpty())
                codes.insert(code);
            if (!barcode.isEmpty())
                barcodes.insert(barcode);
            const QString idText = QString::number(id);
            // The inserts use the untrimmed typed texts, while the matching above used trimmed
            // ones; FCPNumber is the class number followed by the new id.
            plan.inserts << QStringLiteral(" insert into cqproduct(FModelID,FClassID,FCPNumber,FCPBianma,FCPTiaoma,FCPName,"
                                           "FCPXHGG,FCPNAME_JIANPIN,FCPNAME_QUANPIN,FHide,FCPUnit  )values( ")
                    + QStringList{idText, *classId, SqlQuote(MemberNumber(classNumber, idText)), SqlQuote(p.code),
                                  SqlQuote(p.barcode), SqlQuote(p.name), SqlQuote(p.spec),
                                  SqlQuote(GetPinyinInitials(p.name)), SqlQuote(GetPYM(p.name, 1, 255)),
                                  SqlQuote(QStringLiteral("0")), SqlQuote(p.unit)}
                          .join(QLatin1Char(','))
                    + QLatin1Char(')');
        }
        // 0 stands for a product that was neither found nor added.
        plan.ids << std::max<qint64>(id, 0);
        plan.added << added;
    }
    return plan;
}

// Adds one product and returns its id, or "0". A product that already exists, or whose code or
// barcode is taken, also gives "0", because only an added product counts. The product cache is
// reloaded only after a successful insert.
QString QuickAddProduct(const QString &Code, const QString &Barcode, const QString &Name, const QString &Spec,
                        const QString &Unit, const QString &ClassID)
{
    const QList<TypedProduct> one{TypedProduct{Code, Barcode, Name, Spec, Unit}};
    const QStringList reads = TypedProductReads(one, ClassID);
    QList<DataSet> rows;
    if (reads.isEmpty() || !DATASRV_OpenDataSets(reads, rows))
        return kNone;
    const auto plan = PlanTypedProducts(one, ClassID, rows);
    QString hint;
    if (!plan || !plan->added.value(0) || !DATASRV_ExecSQL(plan->inserts.first(), hint))
        return kNone;
    DATASRV_LoadProductCache();
    return QString::number(plan->ids.first());
}

void ReloadCacheOffThread(MasterCache which)
{
    // Read on the calling thread before the work leaves it; the fetch is asked to pre-read unless
    // DOWNLOADZILIAO is off.
    const bool preRead = !gSysParas.DOWNLOADZILIAO().off();
    // The fetch runs in the background lane, wrapped by InStartersSession. Its result is held by a
    // shared pointer that the queued call carries, and is installed by a call queued to qApp, so
    // DATASRV_InstallCache runs on the application object's thread once its event loop reaches it.
    RunInBackgroundLane(InStartersSession([which, preRead] {
        auto rows = std::make_shared<std::optional<DataSet>>(DATASRV_FetchCache(which, preRead));
        QMetaObject::invokeMethod(qApp, [which, rows] { DATASRV_InstallCache(which, std::move(*rows)); },
                                  Qt::QueuedConnection);
    }));
}

// ---- Class numbers -----------------------------------------------------------------------------

QString ClassNumber(const QString &parentNumber, int classId)
{
    // Example: parent "1." and class 3 give "1.3."; the closing dot keeps "1.3." from being a
    // prefix of class 30's "1.30.".
    return parentNumber + QString::number(classId) + QLatin1Char('.');
}

// Example: "1.3." and item "41" give "1.3.41".
QString MemberNumber(const QString &classNumber, const QString &itemId) { return classNumber + itemId; }

QString ClassNumberCondition(const QString &field, const QString &classNumber)
{
    // Matches the class and everything below it, since all their numbers begin with the class
    // number: "1.3." gives " and field like '1.3.%'".
    return QStringLiteral(" and ") + field + QStringLiteral(" like ") + SqlQuote(classNumber + QLatin1Char('%'));
}

} // namespace tavrin
