#pragma once
// The template's small expression language, without side effects.
//
//   literals      12, 3.5, 'text' or "text", true, false, null
//   names         FAmount, 打印公司名称, [SUM(FQTY)] (brackets quote any name); case does not matter
//   operators     + - * / %   (+ joins texts when either side is text), & (always joins texts),
//                 = <> < > <= >=, and, or, not, unary -
//   functions     If(c,a,b) IfNull(a,b) IsNull(a) Len Left Right Mid(s,start[,len]) Upper Lower Trim
//                 Text(v) Number(v) Format(v,pattern) FormatDate(v,pattern) Year Month Day Date(v)
//                 Today() Now() Round(x[,n]) Abs(x) Int(x) ChineseMoney(x)
//   aggregates    Sum(e) Count() Count(e) Avg(e) Min(e) Max(e) RunningSum(e), over the rows in scope
//                 (the group, the page or the whole report, by where the expression stands)
//   page          PageNumber() PageCount()
// A text with placed expressions reads "客户：[#FCSName#]  合计 [#Format(Sum(FAmount),'#,##0.00')#]".
//
// Templates travel through the data set, so a hostile one must never crash or stall a client: an
// expression longer than kMaxExpressionLength characters or deeper than kMaxExpressionDepth levels
// (brackets and operator chains alike) does not parse; an evaluation that walks more than its work
// budget, builds a text longer than kMaxTextLength, or asks Round for more than 15 places stops and
// gives an error text ("【错误：…】") in place of its value. So do a division by zero, a name
// that is no field, parameter or computed field of the report (EvalContext::knows), and a name
// whose value is itself an error text (a computed field refused for that record, read by a sum
// under its column), so that a wrong template never prints a plausible blank or 0.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace tavrin::report {

// What an expression reads while it is evaluated. Aggregates walk [scopeBegin, scopeEnd), records
// in display order, setting `row` to each record; RunningSum walks from `runningBegin` (or the
// scope's start) to `runningEnd` (inclusive).
class EvalContext {
public:
    virtual ~EvalContext() = default;
    // Value of a name (given in lower case) for the record `row`; invalid QVariant when unknown.
    virtual QVariant value(const QString &lowerName) = 0;
    // Whether a name (lower case) is one that can be read at all: a field of the records, a
    // parameter, a computed field. An unknown name stops the evaluation with an error text.
    virtual bool knows(const QString &lowerName) { Q_UNUSED(lowerName); return true; }

    int row = -1;
    const int *scopeBegin = nullptr;
    const int *scopeEnd = nullptr;
    const int *runningBegin = nullptr;   // RunningSum walks [runningBegin, runningEnd]
    const int *runningEnd = nullptr;
    // When records are evaluated one after another with a growing runningEnd, a RunningSum goes on
    // from where it stood for the record before instead of walking from the start again.
    struct RunningStep {
        const int *begin = nullptr;
        const int *end = nullptr;   // exclusive
        double sum = 0;
    };
    QHash<const void *, RunningStep> *runningSteps = nullptr;
    int pageNumber = 1;
    int pageCount = 1;
    // Set while an evaluation runs: why it was refused, and the node visits it may still make.
    QString error;
    qint64 budget = 0;
};

constexpr int kMaxExpressionLength = 65536;
constexpr int kMaxExpressionDepth = 200;
constexpr int kMaxTextLength = 1000000;

// The text that stands in place of a refused value.
QString evaluationErrorText(const QString &why);
// The reason inside an error text ("【错误：除数为零】" → "除数为零"); empty for any other text.
QString evaluationErrorReason(const QString &text);
// Why a field could not be read: "未知字段“FNOSUCH”".
QString unknownFieldText(const QString &name);

struct ExprNode;

class Expression {
public:
    Expression() = default;
    // Parses; on failure isValid() is false and error() tells why and where.
    static Expression parse(const QString &text);

    bool isValid() const { return bool(m_root); }
    bool isEmpty() const { return m_text.trimmed().isEmpty(); }
    QString error() const { return m_error; }
    QString text() const { return m_text; }
    // Names the expression reads (lower case, without function names), and whether it aggregates.
    QStringList names() const { return m_names; }
    bool hasAggregate() const { return m_aggregate; }
    bool usesPage() const { return m_page; }

    // Evaluates; an invalid expression gives an invalid QVariant, a refused evaluation the error
    // text (evaluationErrorText).
    QVariant evaluate(EvalContext &ctx) const;

private:
    std::shared_ptr<const ExprNode> m_root;
    QString m_text;
    QString m_error;
    QStringList m_names;
    bool m_aggregate = false;
    bool m_page = false;
};

// A text with [#expression#] places.
class TextTemplate {
public:
    TextTemplate() = default;
    static TextTemplate parse(const QString &text);
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QStringList names() const;
    bool hasAggregate() const;
    bool usesPage() const;
    bool isConstant() const { return m_parts.size() <= 1 && (m_parts.isEmpty() || !m_parts[0].isExpr); }
    QString evaluate(EvalContext &ctx) const;

private:
    struct Part {
        bool isExpr = false;
        QString literal;
        Expression expr;
    };
    QList<Part> m_parts;
    QString m_error;
};

} // namespace tavrin::report
