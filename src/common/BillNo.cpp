// Document numbering (see BillNo.h).
#include "common/BillNo.h"

#include "common/BillKinds.h"
#include "common/Failure.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "server/DataSet.h"
#include "server/Session.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace tavrin {

namespace {

// Pads with zeros on the left up to width and never cuts: "7" at width 4 gives "0007", while
// "12345" at width 4 stays "12345".
QString padded(const QString &digits, int width)
{
    if (digits.size() >= width)
        return digits;
    return QString(width - digits.size(), QLatin1Char('0')) + digits;
}

// A whole-number setting as the numbering reads it (trimmed; no separators).
std::optional<qint64> setting(const QString &text)
{
    // A text with a comma is refused before parsing, so a value such as "1,000" never counts as a
    // setting.
    if (text.contains(QLatin1Char(',')))
        return std::nullopt;
    // An empty text is an error here, so a blank setting gives no value and numbering treats it as
    // "no integer".
    return ParseInteger(text, EmptyText::IsError);
}

} // namespace

// Unknown kinds leave kind empty; known ones copy the four session texts through the row's member
// pointers, in BillKind's field order.
bool BillKindOf(int BillType, BillKind &kind)
{
    const BillKindInfo *k = FindBillKind(BillType);
    if (!k) {
        kind = BillKind{};
        return false;
    }
    const TBillParas &b = SessionBillParas();   // a write thread's: its session's
    kind = {b.*k->prefix, b.*k->numberSql, b.*k->numberTable, b.*k->numberId};
    return true;
}

namespace {

// The head of a style as its fixed text and the first `digits` digits of the date written yyyyMMdd
// (styles 7 and 8 add the time: their head is the whole number).
struct HeadParts {
    // The fixed text before the date digits: the prefix, or the customer code with its dash.
    QString text;
    // How many leading characters of yyyyMMdd follow the text: 4 is the year, 6 the year and
    // month, 8 the whole date, 0 none.
    int digits = 0;
};

HeadParts headParts(int style, int billType, const QString &prefix, const QString &customerCode)
{
    const QString &P = prefix;
    // A blank customer code falls back to the prefix, so styles 9 and 10 still have a head without
    // a merchant.
    QString C = customerCode.trimmed().isEmpty() ? P : customerCode.trimmed();
    // A code that already ends in '-' loses it, so that the dash added below does not give "AB--".
    if ((style == 9 || style == 10) && C.endsWith(QLatin1Char('-')))
        C.chop(1);
    // Only the customer order puts its prefix after the dash: code "AB" and prefix "DH" give
    // "AB-DH" followed by the year under style 9.
    const QString orderP = billType == billkind::Order ? P : QString();
    switch (style) {
    case 2: return {QString(), 6};
    case 3: return {QString(), 8};
    case 4: return {P, 0};
    case 5: return {P, 6};
    case 6: return {P, 8};
    // Style 7 has no fixed text; BillNoHead appends the time, because the style has no sequence.
    case 7: return {QString(), 8};
    case 8: return {P, 8};
    case 9: return {C + QLatin1Char('-') + orderP, 4};
    case 10: return {C + QLatin1Char('-') + orderP, 6};
    // Style 1 and every unknown style have an empty head, so the number is the bare sequence.
    default: return {QString(), 0};
    }
}

// Whether the style continues among the numbers of its head (else among all of the kind).
bool continuesHead(int style)
{
    // Style 4 (prefix only) and the styles without a head continue from the kind's last-id query
    // as it stands, across all dates.
    switch (style) {
    case 2: case 3: case 5: case 6: case 9: case 10: return true;
    default: return false;
    }
}

// " and FBillNo like <text>||<date digits>||'%'": a "%", "_" or "\" of the fixed text (a customer
// code) would otherwise match other heads, whose sequences would then be continued here, so the text
// is matched literally.
QString headCondition(const HeadParts &head, const QString &timeSql)
{
    // Escaping is added only when needed: each '%', '_' or '\' then gets a backslash, and an
    // escape clause is appended.
    const bool plain = !head.text.contains(QLatin1Char('%')) && !head.text.contains(QLatin1Char('_'))
                       && !head.text.contains(QLatin1Char('\\'));
    QString literal;
    for (const QChar c : head.text) {
        if (!plain && (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')))
            literal += QLatin1Char('\\');
        literal += c;
    }
    // Takes characters 1–4, 6–7 and 9–10 of the time text, which is yyyyMMdd for a yyyy-MM-dd…
    // layout, and keeps the first head.digits of them; with 0 digits this is empty.
    const QString digits = QStringLiteral("substr(substr(%1,1,4)||substr(%1,6,2)||substr(%1,9,2),1,%2)")
                               .arg(timeSql)
                               .arg(head.digits);
    // This condition is appended to the kind's last-id query, whose text ends in a where clause.
    return QStringLiteral(" and FBillNo like ") + SqlQuote(literal) + QStringLiteral("||") + digits
        + QStringLiteral("||'%'") + (plain ? QString() : QStringLiteral(" escape '\\'"));
}

} // namespace

QString BillNoHead(int style, int billType, const QString &prefix, const QString &customerCode, const QDateTime &now)
{
    const HeadParts head = headParts(style, billType, prefix, customerCode);
    const QString date = now.date().toString(QStringLiteral("yyyyMMdd"));
    // For example, style 5 with prefix "XS" gives "XS" and six date digits, with no sequence yet.
    QString text = head.text + date.left(head.digits);
    // Styles 7 and 8 append HHmmss, so their head is the whole number.
    if (!BillNoHasSequence(style))
        text += now.time().toString(QStringLiteral("HHmmss"));
    return text;
}

bool BillNoHasSequence(int style)
{
    return style != 7 && style != 8;
}

bool NextBillSequence(const QString &lastNumber, int headLength, int width, QString &sequence, QString *error)
{
    sequence.clear();
    // A stored number that is only the head yields an empty tail, taken as 0, so the next value is
    // 1.
    QString tail = lastNumber.mid(headLength);
    if (tail.isEmpty())
        tail = QStringLiteral("0");
    // A tail with letters or separators fails instead of restarting at 1; the maximum is refused
    // because adding one would overflow.
    const auto value = setting(tail);
    if (!value || *value == std::numeric_limits<qint64>::max())
        return fail(error, QStringLiteral("单据编号“%1”的流水号不是整数，请检查单据编号方式").arg(lastNumber));
    // For example, a last number of "XS0009" with head "XS" and width 4 gives "0010"; after "9999"
    // it grows to "10000".
    sequence = padded(QString::number(*value + 1), width);
    return true;
}

QString FirstBillSequence(int width, const QString &beginBillNo)
{
    // BEGINBILLNO counts only as an integer above 1: "500" at width 4 gives "0500", while 0, 1,
    // negatives and text all give "0001".
    const auto begin = setting(beginBillNo);
    if (begin && *begin > 1)
        return padded(QString::number(*begin), width);
    return padded(QStringLiteral("1"), width);
}

BillNoSettings BillNoSettings::fromSession()
{
    // Only the raw texts are taken; parsing happens in BillNoReadSQL and ComposeBillNo, which
    // report bad values.
    const TSysParas &sys = SessionSysParas();
    return BillNoSettings{sys.BILLNOSTYLE(), sys.BILLNODECIMAL(), sys.BEGINBILLNO()};
}

QString BillNoReadSQL(int BillType, const QString &CustomerCode, const BillKind &kind, const BillNoSettings &settings,
                      const QString &timeSql)
{
    const auto style = setting(settings.style);
    // Settings that are not integers read nothing; ComposeBillNo then refuses them with its own
    // message.
    if (!style || !setting(settings.width))
        return QString();
    // Clamping keeps an out-of-range style from wrapping; INT_MAX or INT_MIN then falls to the
    // default style.
    const int s = int(std::clamp<qint64>(*style, INT_MIN, INT_MAX));
    if (!BillNoHasSequence(s))
        return QStringLiteral("select %1 as FNow").arg(timeSql);
    // A kind without a numbering row reads nothing, and ComposeBillNo refuses it at the same
    // check.
    if (kind.lastIdSql.trimmed().isEmpty() || kind.table.trimmed().isEmpty() || kind.idField.trimmed().isEmpty())
        return QString();
    // The time is taken once, so that the head of the condition and FNow never straddle midnight.
    const QString now = QStringLiteral("(select t from zn)");
    // Styles that do not continue a head use the last-id query unchanged.
    const QString condition =
        continuesHead(s) ? headCondition(headParts(s, BillType, kind.prefix, CustomerCode), now) : QString();
    // zl's first row is the last id; FLastNo is that id's number read back from the head table,
    // and both are NULL when the query finds no row.
    return QStringLiteral("with zn(t) as materialized (select %1), zl(id) as (%2%3) "
                          "select (select t from zn) as FNow, (select id from zl) as FLastID, "
                          "(select FBillNo from %4 where %5=(select id from zl)) as FLastNo")
        .arg(timeSql, kind.lastIdSql, condition, kind.table, kind.idField);
}

std::optional<BillNoRead> BillNoReadFrom(const DataSet &rows)
{
    DataSet ds = rows;
    ds.first();
    // With no row, or without FNow, there is no value, which GetBillNo reports as a failed read.
    if (ds.eof() || !ds.hasField(QStringLiteral("FNow")))
        return std::nullopt;
    const std::optional<QDateTime> now = ParseServerDateTime(ds.text(QStringLiteral("FNow")));
    if (!now)
        return std::nullopt;
    BillNoRead read;
    read.now = *now;
    // The number is taken only when FLastID is present and not NULL; a found document with a NULL
    // number gives an empty lastNumber.
    read.found = ds.hasField(QStringLiteral("FLastID")) && !ds.isNull(QStringLiteral("FLastID"));
    if (read.found)
        read.lastNumber = ds.text(QStringLiteral("FLastNo")).trimmed();
    return read;
}

bool ComposeBillNo(int BillType, const QString &CustomerCode, const BillKind &kind, const BillNoSettings &settings,
                   const BillNoRead &read, QString &BillNo, QString *error, QString *headOut)
{
    // The outputs are cleared first, so every refusal leaves BillNo and the head empty.
    BillNo.clear();
    if (headOut)
        headOut->clear();
    const auto style = setting(settings.style);
    if (!style)
        return fail(error, QStringLiteral("单据编号方式不是整数：") + settings.style);
    const auto width = setting(settings.width);
    if (!width)
        return fail(error, QStringLiteral("单据编号流水号位数不是整数：") + settings.width);
    const int s = int(std::clamp<qint64>(*style, INT_MIN, INT_MAX));
    // Width is clamped to 0–1000: a negative width means no padding, and a huge one cannot ask for
    // an endless run of zeros.
    const int w = int(std::clamp<qint64>(*width, 0, 1000));
    // The head is built before the sequence check, so headOut is set for styles 7 and 8 too.
    const QString head = BillNoHead(s, BillType, kind.prefix, CustomerCode, read.now);
    if (headOut)
        *headOut = head;
    if (!BillNoHasSequence(s)) {
        BillNo = head;
        return true;
    }
    if (kind.lastIdSql.trimmed().isEmpty() || kind.table.trimmed().isEmpty() || kind.idField.trimmed().isEmpty())
        return fail(error, QStringLiteral("单据类型%1没有编号设置").arg(BillType));
    QString sequence;
    if (read.found) {
        // The head length comes from read.now, so a stored number whose part after that length is
        // not an integer stops numbering.
        if (!NextBillSequence(read.lastNumber, int(head.size()), w, sequence, error))
            return false;
    } else {
        sequence = FirstBillSequence(w, settings.begin);
    }
    BillNo = head + sequence;
    return true;
}

bool BillNoUsesCustomerCode()
{
    const auto style = setting(SessionSysParas().BILLNOSTYLE());
    return style && (*style == 9 || *style == 10);
}

QString GetBillNoReadSQL(int BillType, const QString &CustomerCode)
{
    BillKind kind;
    return BillKindOf(BillType, kind) ? BillNoReadSQL(BillType, CustomerCode, kind, BillNoSettings::fromSession())
                                      : QString();
}

QString NumberingRefusedText(const QString &reason)
{
    return reason + QStringLiteral("！\r\r提示：可直接输入本单的单号后保存。");
}

bool GetBillNo(int BillType, const QString &CustomerCode, QString &BillNo, QString *error, BillNoFailure *why,
               QString *head)
{
    BillNo.clear();
    // Setting is assumed until the read fails (Read) or a number is built (None).
    if (why)
        *why = BillNoFailure::Setting;
    BillKind kind;
    if (!BillKindOf(BillType, kind))
        return fail(error, QStringLiteral("未知的单据类型：%1").arg(BillType));
    const BillNoSettings settings = BillNoSettings::fromSession();
    BillNoRead read;
    // This clock is used only when no statement is built, which happens only for settings that
    // ComposeBillNo refuses.
    read.now = QDateTime::currentDateTime();
    if (const QString sql = BillNoReadSQL(BillType, CustomerCode, kind, settings); !sql.isEmpty()) {
        DataSet rows;
        const bool readOk = DATASRV_OpenDataSet(sql, rows);
        const std::optional<BillNoRead> r = readOk ? BillNoReadFrom(rows) : std::nullopt;
        if (!r) {
            if (why)
                *why = BillNoFailure::Read;
            // An open that succeeds with no usable row means the server time could not be read; a
            // failed open means the last document could not be read.
            return fail(error, readOk ? QStringLiteral("无法读取服务器时间") : QStringLiteral("读取最后单据失败"));
        }
        read = *r;
    }
    if (!ComposeBillNo(BillType, CustomerCode, kind, settings, read, BillNo, error, head))
        return false;
    if (why)
        *why = BillNoFailure::None;
    return true;
}

QString DrawnBillNoSQL(int BillType, const DrawnBillNo &drawn)
{
    const BillKindInfo *k = FindBillKind(BillType);
    const QString number = drawn.number.trimmed();
    if (!k || k->headTable.isEmpty() || number.isEmpty())
        return QString();
    QString head;
    // The given head is used only if the candidate begins with it; otherwise trailing ASCII digits
    // are stripped, so "XS0012" gives head "XS" and width 4.
    if (drawn.head && number.startsWith(*drawn.head)) {
        head = *drawn.head;
    } else {
        qsizetype end = number.size();
        while (end > 0 && number.at(end - 1).isDigit() && number.at(end - 1).unicode() < 128)
            --end;
        head = number.left(end);
    }
    // The sequence is at least one digit long: a number without one (styles 7 and 8) continues with "1".
    const qsizetype width = std::max<qsizetype>(1, number.size() - head.size());
    // Kinds that share a head table are limited to their own rows by the type condition.
    const QString where = k->typeCondition.isEmpty() ? QStringLiteral(" where ")
                                                     : QStringLiteral(" where ") + k->typeCondition + QStringLiteral(" and ");
    const QString h = SqlQuote(head);
    const QString candidate = SqlQuote(number);
    // The tail after the head, of the kind's numbers that begin with it (trimmed, as numbering reads them).
    const QString tail = QStringLiteral("substr(trim(FBillNo),length(") + h + QStringLiteral(")+1)");
    // The format "%0<width>d" pads the new sequence: a highest sequence of 12 at width 4 becomes
    // "XS0013".
    const QString format = SqlQuote(QStringLiteral("%0") + QString::number(width) + QLatin1Char('d'));
    // Tails with any non-digit are left out by the glob; with no match IfNull gives 0, so the
    // first sequence is 1.
    return QStringLiteral("(select case when not exists(select 1 from ") + k->headTable + where
        + QStringLiteral("FBillNo=") + candidate + QStringLiteral(") then ") + candidate + QStringLiteral(" else ")
        + h + QStringLiteral("||printf(") + format + QStringLiteral(",IfNull((select max(cast(") + tail
        + QStringLiteral(" as integer)) from ") + k->headTable + where + QStringLiteral("substr(trim(FBillNo),1,length(")
        + h + QStringLiteral("))=") + h + QStringLiteral(" and ") + tail
        + QStringLiteral(" not glob '*[^0-9]*'),0)+1) end)");
}

QString NewIdInBatchSQL(const QString &table, const QString &idField)
{
    // The new id is one above what NewDocumentIdSQL yields.
    return QStringLiteral("((") + NewDocumentIdSQL(table, idField) + QStringLiteral(")+1)");
}

QString InsertedIdSQL(const QString &table, const QString &idField)
{
    return QStringLiteral("(select max(%2) from %1)").arg(table, idField);
}

QString InsertedBillNoSQL(const QString &table, const QString &idField)
{
    return QStringLiteral("(select FBillNo from %1 where %2=%3)").arg(table, idField, InsertedIdSQL(table, idField));
}

QString DrawnAnswerSQL(const QString &table, const QString &idField)
{
    // "id number": the id is digits, so the first space ends it whatever the number holds.
    return QStringLiteral("select writeanswer(%2||' '||IfNull(FBillNo,'')) from %1 where %2=%3")
        .arg(table, idField, InsertedIdSQL(table, idField));
}

std::optional<DrawnDocument> DrawnDocumentFrom(const QString &answer)
{
    const qsizetype space = answer.indexOf(QLatin1Char(' '));
    // Rejects an answer with no space or a leading space, since either leaves no id.
    if (space < 1)
        return std::nullopt;
    // The id must pass SqlPositiveId; the number is everything after the first space, trimmed, and
    // is empty for a NULL FBillNo.
    const std::optional<QString> id = SqlPositiveId(answer.left(space));
    if (!id)
        return std::nullopt;
    return DrawnDocument{*id, answer.mid(space + 1).trimmed()};
}

} // namespace tavrin
