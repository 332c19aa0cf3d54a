/*
 * Parses report expressions into a tree and evaluates that tree against an EvalContext that
 * supplies field values, the rows an aggregate walks, and page numbers. A Lexer turns the text
 * into tokens, a recursive-descent Parser builds ExprNode trees while collecting referenced names
 * and flagging aggregates and page functions, and eval walks the tree, recording the first failure
 * in ctx.error instead of throwing. Expression::evaluate resets that error and a work budget
 * before each run and turns a failure into an error text that later readers recognise.
 * TextTemplate splits text on [# ... #] places and evaluates each place as an Expression.
 */
#include "reportengine/Expression.h"

#include "reportengine/Format.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::report {

// Const keeps its value; Name keeps the lower-cased name and the spelling as written in value; Neg
// and Not have one argument; Binary, And and Or have two; Call has its argument list.
struct ExprNode {
    enum Kind { Const, Name, Neg, Not, Binary, And, Or, Call };
    Kind kind = Const;
    QVariant value;
    QString name;      // lower-case name, or upper-case function name
    QString op;        // binary operator
    std::vector<std::unique_ptr<ExprNode>> args;
    // Set by withDepth for operator and call nodes; leaves keep 1.
    int depth = 1;     // levels of the tree below and including this node
};

namespace {

struct Token {
    enum Type { End, Number, String, Ident, Quoted, Op, LParen, RParen, Comma } type = End;
    QString text;
    double number = 0;
    // Offset of the token's first character after skipped spaces, used as the position in parse
    // errors.
    int pos = 0;
};

class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}
    // Returns an End token at the end of the input; returns false with err set on a malformed
    // number, an unclosed quote or bracket, or an unknown character.
    bool next(Token &t, QString &err)
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        t = Token();
        t.pos = m_i;
        if (m_i >= m_s.size())
            return true;
        const QChar c = m_s.at(m_i);
        // A number may start with a dot only when a digit follows, so ".5" is a number.
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s.at(m_i + 1).isDigit())) {
            int j = m_i;
            while (j < m_s.size() && (m_s.at(j).isDigit() || m_s.at(j) == QLatin1Char('.')))
                ++j;
            // An exponent: 1e9, 2.5E-3.
            if (j < m_s.size() && (m_s.at(j) == QLatin1Char('e') || m_s.at(j) == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < m_s.size() && (m_s.at(k) == QLatin1Char('+') || m_s.at(k) == QLatin1Char('-')))
                    ++k;
                // The exponent is taken only when a digit follows, so in "2e" or "2e+" the "e" is
                // left for the next token.
                if (k < m_s.size() && m_s.at(k).isDigit()) {
                    while (k < m_s.size() && m_s.at(k).isDigit())
                        ++k;
                    j = k;
                }
            }
            bool ok = false;
            t.type = Token::Number;
            t.text = m_s.mid(m_i, j - m_i);
            t.number = t.text.toDouble(&ok);
            if (!ok) {
                err = QStringLiteral("数字“%1”无效").arg(t.text);
                return false;
            }
            m_i = j;
            return true;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString out;
            int j = m_i + 1;
            for (;;) {
                if (j >= m_s.size()) {
                    err = QStringLiteral("文本常量没有结束引号");
                    return false;
                }
                if (m_s.at(j) == c) {
                    // A doubled quote character stands for one, so 'it''s' yields it's.
                    if (j + 1 < m_s.size() && m_s.at(j + 1) == c) {   // doubled quote inside
                        out += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                out += m_s.at(j++);
            }
            t.type = Token::String;
            t.text = out;
            m_i = j + 1;
            return true;
        }
        if (c == QLatin1Char('[')) {
            // A bracketed name runs to the first ']' with no escaping, so it can hold spaces and
            // operator characters but never ']'.
            const int end = m_s.indexOf(QLatin1Char(']'), m_i + 1);
            if (end < 0) {
                err = QStringLiteral("名称缺少“]”");
                return false;
            }
            t.type = Token::Quoted;
            t.text = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
            m_i = end + 1;
            return true;
        }
        // Characters above U+2E7F, such as CJK ideographs, count as name characters, so field
        // names written in Chinese lex as identifiers.
        if (c.isLetter() || c == QLatin1Char('_') || c.unicode() > 0x2e7f) {
            int j = m_i;
            while (j < m_s.size()) {
                const QChar d = m_s.at(j);
                if (!(d.isLetterOrNumber() || d == QLatin1Char('_') || d.unicode() > 0x2e7f))
                    break;
                ++j;
            }
            t.type = Token::Ident;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return true;
        }
        // Two-character operators come first so that "<=" is not read as "<" followed by "=".
        static const char *ops[] = {"<>", "<=", ">=", "==", "!=", "+", "-", "*", "/", "%", "&", "=", "<", ">"};
        for (const char *op : ops) {
            const QLatin1String o(op);
            if (QStringView(m_s).mid(m_i).startsWith(o)) {
                t.type = Token::Op;
                t.text = o;
                m_i += int(o.size());
                return true;
            }
        }
        if (c == QLatin1Char('(')) { t.type = Token::LParen; ++m_i; return true; }
        if (c == QLatin1Char(')')) { t.type = Token::RParen; ++m_i; return true; }
        if (c == QLatin1Char(',')) { t.type = Token::Comma; ++m_i; return true; }
        err = QStringLiteral("无法识别的字符“%1”").arg(c);
        return false;
    }

private:
    // The text is held by reference, so it must outlive the Lexer; in Expression::parse the
    // caller's text lives through the whole parse.
    const QString &m_s;
    int m_i = 0;
};

// Argument counts are checked when a call is parsed; aggregate marks functions that walk the rows
// of a scope.
struct FunctionInfo {
    const char *name;
    int minArgs;
    int maxArgs;
    bool aggregate;
};

// Names are upper case because the parser upper-cases identifiers before lookup, which makes calls
// case-insensitive.
const FunctionInfo kFunctions[] = {
    {"IF", 3, 3, false}, {"IIF", 3, 3, false}, {"IFNULL", 2, 2, false}, {"ISNULL", 1, 1, false},
    {"LEN", 1, 1, false}, {"LEFT", 2, 2, false}, {"RIGHT", 2, 2, false}, {"MID", 2, 3, false},
    {"UPPER", 1, 1, false}, {"LOWER", 1, 1, false}, {"TRIM", 1, 1, false}, {"TEXT", 1, 1, false},
    {"NUMBER", 1, 1, false}, {"FORMAT", 2, 2, false}, {"FORMATDATE", 2, 2, false}, {"YEAR", 1, 1, false},
    {"MONTH", 1, 1, false}, {"DAY", 1, 1, false}, {"DATE", 1, 1, false}, {"TODAY", 0, 0, false},
    {"NOW", 0, 0, false}, {"ROUND", 1, 2, false}, {"ABS", 1, 1, false}, {"INT", 1, 1, false},
    {"CHINESEMONEY", 1, 1, false}, {"SUM", 1, 1, true}, {"COUNT", 0, 1, true}, {"AVG", 1, 1, true},
    {"MIN", 1, 1, true}, {"MAX", 1, 1, true}, {"RUNNINGSUM", 1, 1, true}, {"PAGENUMBER", 0, 0, false},
    {"PAGECOUNT", 0, 0, false},
};

const FunctionInfo *findFunction(const QString &upper)
{
    for (const FunctionInfo &f : kFunctions)
        if (upper == QLatin1String(f.name))
            return &f;
    return nullptr;
}

class Parser {
public:
    // names, aggregate and page are references into the Expression being built, so the parser
    // fills them in as it goes.
    Parser(const QString &text, QStringList &names, bool &aggregate, bool &page)
        : m_lexer(text), m_names(names), m_aggregate(aggregate), m_page(page), m_length(text.size()) {}

    // Checks the length first, then reads the first token and parses one whole expression; any
    // token left before End is reported as extra content.
    std::unique_ptr<ExprNode> parseAll(QString &err)
    {
        if (m_length > kMaxExpressionLength) {
            m_err = QStringLiteral("表达式过长（超过 %1 个字符）").arg(kMaxExpressionLength);
            return fail(err);
        }
        if (!advance())
            return fail(err);
        auto n = parseOr();
        if (!n)
            return fail(err);
        if (m_tok.type != Token::End) {
            m_err = QStringLiteral("多余的内容“%1”").arg(m_tok.text.isEmpty() ? QStringLiteral(")") : m_tok.text);
            return fail(err);
        }
        return n;
    }

private:
    std::unique_ptr<ExprNode> fail(QString &err)
    {
        // The position is 1-based and points at the current token, where parsing stopped.
        err = QStringLiteral("%1（位置 %2）").arg(m_err).arg(m_tok.pos + 1);
        return nullptr;
    }
    bool advance() { return m_lexer.next(m_tok, m_err); }
    bool isKeyword(const char *kw) const
    {
        return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char *op) const { return m_tok.type == Token::Op && m_tok.text == QLatin1String(op); }

    // Nesting is bounded, so that a hostile template cannot exhaust the stack.
    struct DepthGuard {
        int &d;
        explicit DepthGuard(int &depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    };
    // m_depth counts the active recursive parse calls and so guards the parser's own stack, while
    // withDepth guards the height of the finished tree.
    bool tooDeep()
    {
        if (m_depth <= kMaxExpressionDepth)
            return false;
        m_err = QStringLiteral("表达式嵌套过深");
        return true;
    }
    // A node over its arguments; a chain of operators counts one level per operator, so that a
    // flat chain of thousands of terms is refused like deep brackets (evaluation recurses).
    std::unique_ptr<ExprNode> withDepth(std::unique_ptr<ExprNode> n)
    {
        // For a+b+c the first "+" node gets depth 2 and the second 3, because its left child is
        // the first; a chain of N terms reaches depth N and is refused past kMaxExpressionDepth.
        int d = 0;
        for (const auto &a : n->args)
            d = std::max(d, a->depth);
        n->depth = d + 1;
        if (n->depth > kMaxExpressionDepth) {
            m_err = QStringLiteral("表达式过长或嵌套过深（超过 %1 层）").arg(kMaxExpressionDepth);
            return nullptr;
        }
        return n;
    }

    // Precedence from lowest: or, and, not, one comparison, then + - &, then * / %, then a unary
    // sign, then primaries; each loop builds left-associative nodes.
    std::unique_ptr<ExprNode> parseOr()
    {
        DepthGuard g(m_depth);
        if (tooDeep())
            return nullptr;
        auto left = parseAnd();
        while (left && isKeyword("or")) {
            if (!advance())
                return nullptr;
            auto right = parseAnd();
            if (!right)
                return nullptr;
            left = binary(ExprNode::Or, QString(), std::move(left), std::move(right));
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseAnd()
    {
        auto left = parseNot();
        while (left && isKeyword("and")) {
            if (!advance())
                return nullptr;
            auto right = parseNot();
            if (!right)
                return nullptr;
            left = binary(ExprNode::And, QString(), std::move(left), std::move(right));
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseNot()
    {
        DepthGuard g(m_depth);
        if (tooDeep())
            return nullptr;
        // not applies to a whole comparison, so "not a = b" means not (a = b).
        if (isKeyword("not")) {
            if (!advance())
                return nullptr;
            auto inner = parseNot();
            if (!inner)
                return nullptr;
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Not;
            n->args.push_back(std::move(inner));
            return withDepth(std::move(n));
        }
        return parseCompare();
    }
    std::unique_ptr<ExprNode> parseCompare()
    {
        // Comparisons do not chain: in "a < b < c" the second "<" is left unconsumed and ends in
        // an error.
        auto left = parseAdd();
        if (left && m_tok.type == Token::Op
            && (isOp("=") || isOp("==") || isOp("<>") || isOp("!=") || isOp("<") || isOp(">") || isOp("<=")
                || isOp(">="))) {
            // "==" and "!=" are stored as "=" and "<>" so that eval tests only one spelling of
            // each.
            QString op = m_tok.text;
            if (op == QLatin1String("=="))
                op = QStringLiteral("=");
            if (op == QLatin1String("!="))
                op = QStringLiteral("<>");
            if (!advance())
                return nullptr;
            auto right = parseAdd();
            if (!right)
                return nullptr;
            return binary(ExprNode::Binary, op, std::move(left), std::move(right));
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseAdd()
    {
        auto left = parseMul();
        while (left && (isOp("+") || isOp("-") || isOp("&"))) {
            const QString op = m_tok.text;
            if (!advance())
                return nullptr;
            auto right = parseMul();
            if (!right)
                return nullptr;
            left = binary(ExprNode::Binary, op, std::move(left), std::move(right));
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseMul()
    {
        auto left = parseUnary();
        while (left && (isOp("*") || isOp("/") || isOp("%"))) {
            const QString op = m_tok.text;
            if (!advance())
                return nullptr;
            auto right = parseUnary();
            if (!right)
                return nullptr;
            left = binary(ExprNode::Binary, op, std::move(left), std::move(right));
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseUnary()
    {
        DepthGuard g(m_depth);
        if (tooDeep())
            return nullptr;
        // A unary plus is dropped and only a minus makes a Neg node, so "+-x" gives Neg(x) and
        // "--x" gives Neg(Neg(x)).
        if (isOp("-") || isOp("+")) {
            const bool neg = isOp("-");
            if (!advance())
                return nullptr;
            auto inner = parseUnary();
            if (!inner || !neg)
                return inner;
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Neg;
            n->args.push_back(std::move(inner));
            return withDepth(std::move(n));
        }
        return parsePrimary();
    }
    std::unique_ptr<ExprNode> parsePrimary()
    {
        auto n = std::make_unique<ExprNode>();
        switch (m_tok.type) {
        case Token::Number:
            n->value = m_tok.number;
            // Each case moves to the next token before returning its node, so the caller always
            // sees the token that follows it.
            return advance() ? std::move(n) : nullptr;
        case Token::String:
            n->value = m_tok.text;
            return advance() ? std::move(n) : nullptr;
        case Token::Quoted:
            if (m_tok.text.isEmpty()) {
                m_err = QStringLiteral("空的名称“[]”");
                return nullptr;
            }
            n->kind = ExprNode::Name;
            n->name = m_tok.text.toLower();
            n->value = m_tok.text;   // as written, for messages
            addName(n->name);
            return advance() ? std::move(n) : nullptr;
        case Token::LParen: {
            if (!advance())
                return nullptr;
            auto inner = parseOr();
            if (!inner)
                return nullptr;
            if (m_tok.type != Token::RParen) {
                m_err = QStringLiteral("缺少“)”");
                return nullptr;
            }
            // Parentheses add no node: the inner tree is returned as it is.
            return advance() ? std::move(inner) : nullptr;
        }
        case Token::Ident: {
            const QString ident = m_tok.text;
            if (!advance())
                return nullptr;
            const QString upper = ident.toUpper();
            // An identifier followed by "(" is a call; otherwise TRUE, FALSE and NULL are
            // constants, PAGENUMBER and PAGECOUNT may be written without brackets, and anything
            // else is a name.
            if (m_tok.type == Token::LParen)
                return parseCall(upper, ident);
            if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
                n->value = upper == QLatin1String("TRUE");
                return n;
            }
            // NULL becomes a Const node holding an invalid QVariant, which isNullish treats like
            // an absent value.
            if (upper == QLatin1String("NULL"))
                return n;
            if (upper == QLatin1String("PAGENUMBER") || upper == QLatin1String("PAGECOUNT")) {
                n->kind = ExprNode::Call;
                n->name = upper;
                m_page = true;
                return n;
            }
            n->kind = ExprNode::Name;
            n->name = ident.toLower();
            n->value = ident;   // as written, for messages
            addName(n->name);
            return n;
        }
        case Token::End:
            m_err = QStringLiteral("表达式不完整");
            return nullptr;
        default:
            m_err = QStringLiteral("此处不应出现“%1”").arg(m_tok.text.isEmpty() ? QStringLiteral("符号") : m_tok.text);
            return nullptr;
        }
    }
    // Arguments are parsed with parseOr, so each can be a full expression; an empty list, as in
    // Today(), skips the loop.
    std::unique_ptr<ExprNode> parseCall(const QString &upper, const QString &ident)
    {
        const FunctionInfo *f = findFunction(upper);
        if (!f) {
            m_err = QStringLiteral("未知函数“%1”").arg(ident);
            return nullptr;
        }
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Call;
        n->name = upper;
        if (!advance())
            return nullptr;
        if (m_tok.type != Token::RParen) {
            for (;;) {
                auto arg = parseOr();
                if (!arg)
                    return nullptr;
                n->args.push_back(std::move(arg));
                if (m_tok.type == Token::Comma) {
                    if (!advance())
                        return nullptr;
                    continue;
                }
                break;
            }
            if (m_tok.type != Token::RParen) {
                m_err = QStringLiteral("函数“%1”缺少“)”").arg(ident);
                return nullptr;
            }
        }
        const int argc = int(n->args.size());
        // The count is checked once the list is closed: Mid(s), with one argument against a
        // minimum of two, is refused.
        if (argc < f->minArgs || argc > f->maxArgs) {
            m_err = QStringLiteral("函数“%1”的参数个数不对").arg(ident);
            return nullptr;
        }
        if (f->aggregate)
            m_aggregate = true;
        // Sets page for PageNumber() and PageCount(), the only listed functions whose names start
        // with PAGE.
        if (upper.startsWith(QLatin1String("PAGE")))
            m_page = true;
        n = withDepth(std::move(n));
        if (!n)
            return nullptr;
        // The closing ")" is consumed only after the node passes the depth check.
        return advance() ? std::move(n) : nullptr;
    }
    std::unique_ptr<ExprNode> binary(ExprNode::Kind k, const QString &op, std::unique_ptr<ExprNode> l,
                                     std::unique_ptr<ExprNode> r)
    {
        auto n = std::make_unique<ExprNode>();
        n->kind = k;
        n->op = op;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        return withDepth(std::move(n));
    }
    // Keeps each name once, in order of first use.
    void addName(const QString &lower)
    {
        if (!m_names.contains(lower))
            m_names << lower;
    }

    Lexer m_lexer;
    Token m_tok;
    QString m_err;
    QStringList &m_names;
    bool &m_aggregate;
    bool &m_page;
    qsizetype m_length = 0;
    int m_depth = 0;
};

bool isText(const QVariant &v)
{
    // Only a real, non-null string counts as text; numbers, dates and nulls do not.
    return v.isValid() && !v.isNull() && v.typeId() == QMetaType::QString;
}

bool isNullish(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Null is false, a bool is itself, a value toNumber can read is true when non-zero, and any other
// value is true when its text is not empty.
bool truth(const QVariant &v)
{
    if (isNullish(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    bool ok = false;
    const double d = toNumber(v, &ok);
    if (ok)
        return d != 0;
    return !valueText(v).isEmpty();
}

// Null against null, or against a value whose text is empty, is equal; otherwise null sorts first.
// Two values that both read as numbers compare numerically, and anything else compares by text,
// case-sensitively.
int compare(const QVariant &a, const QVariant &b)
{
    const bool an = isNullish(a), bn = isNullish(b);
    if (an || bn) {
        if (an && bn)
            return 0;
        const QString other = valueText(an ? b : a);
        if (other.isEmpty())
            return 0;
        return an ? -1 : 1;
    }
    bool okA = false, okB = false;
    const double da = toNumber(a, &okA), db = toNumber(b, &okB);
    if (okA && okB)
        return da < db ? -1 : (da > db ? 1 : 0);
    return QString::compare(valueText(a), valueText(b));
}

// A whole number from a value, clamped so that a huge or odd value never overflows an int.
int wholeNumber(const QVariant &v)
{
    // NaN becomes 0, and the clamp to ±1e9 keeps the conversion to int defined.
    const double d = toNumber(v);
    if (std::isnan(d))
        return 0;
    return int(std::clamp(d, -1e9, 1e9));
}

// Refuses the evaluation: the first reason given is kept.
QVariant refuse(EvalContext &ctx, const QString &why)
{
    if (ctx.error.isEmpty())
        ctx.error = why;
    return QVariant();
}

// A text result, refused when it grows past the limit.
QVariant textResult(EvalContext &ctx, const QString &s)
{
    if (s.size() > kMaxTextLength)
        return refuse(ctx, QStringLiteral("文本过长（超过 %1 个字符）").arg(kMaxTextLength));
    return s;
}

// NaN and infinite results become null instead of printing as nan or inf.
QVariant number(double d)
{
    if (std::isnan(d) || std::isinf(d))
        return QVariant();
    return d;
}

QVariant eval(const ExprNode &n, EvalContext &ctx);

// Walks the row indexes in [scopeBegin, scopeEnd), setting ctx.row to each and evaluating the
// argument there; RunningSum runs instead from runningBegin, or scopeBegin, to runningEnd
// inclusive. ctx.row is restored on every exit.
QVariant aggregate(const ExprNode &n, EvalContext &ctx)
{
    const int saved = ctx.row;
    const int *begin = ctx.scopeBegin;
    const int *end = ctx.scopeEnd;
    if (n.name == QLatin1String("RUNNINGSUM") && ctx.runningEnd) {
        if (ctx.runningBegin)
            begin = ctx.runningBegin;
        end = ctx.runningEnd + 1;
    }
    double sum = 0;
    int count = 0;
    QVariant best;
    EvalContext::RunningStep *step = nullptr;
    // RunningSum keeps a per-node cache of the sum up to its last end; when the next call has the
    // same start and an end no earlier, only the new rows are added, so rows 0..4 then 0..7 sums
    // five rows and then three more.
    if (n.name == QLatin1String("RUNNINGSUM") && ctx.runningSteps && begin && end) {
        step = &(*ctx.runningSteps)[&n];
        if (step->begin == begin && step->end && step->end <= end) {
            sum = step->sum;
            begin = step->end;   // the rows up to the last record are summed already
        } else {
            step->begin = begin;
        }
    }
    const bool isCount = n.name == QLatin1String("COUNT");
    const bool isMin = n.name == QLatin1String("MIN"), isMax = n.name == QLatin1String("MAX");
    if (begin && end) {
        for (const int *p = begin; p < end; ++p) {
            ctx.row = *p;
            // Count() without an argument counts every row; with an argument, only rows where it
            // is not null.
            if (isCount && n.args.empty()) {
                ++count;
                continue;
            }
            const QVariant v = eval(*n.args[0], ctx);
            if (!ctx.error.isEmpty()) {
                ctx.row = saved;
                return QVariant();
            }
            // Nulls are skipped by every aggregate, so Avg divides by the count of non-null values
            // only.
            if (isNullish(v))
                continue;
            ++count;
            if (isMin || isMax) {
                // Min and Max use compare, so they also work on texts and return the original
                // value rather than a number.
                if (!best.isValid() || (isMin ? compare(v, best) < 0 : compare(v, best) > 0))
                    best = v;
            } else if (!isCount) {
                sum += toNumber(v);
            }
        }
    }
    ctx.row = saved;
    if (step) {
        step->end = end;
        step->sum = sum;
    }
    if (isCount)
        return double(count);
    if (isMin || isMax)
        return best;
    if (n.name == QLatin1String("AVG"))
        return count ? QVariant(sum / count) : QVariant();
    return sum;
}

// Arguments are evaluated only when arg(i) is called, so If evaluates just the branch it picks and
// IfNull reads its fallback only on null.
QVariant call(const ExprNode &n, EvalContext &ctx)
{
    const QString &f = n.name;
    auto arg = [&](int i) { return eval(*n.args[size_t(i)], ctx); };
    auto text = [&](int i) { return valueText(arg(i)); };
    if (f == QLatin1String("IF") || f == QLatin1String("IIF"))
        return truth(arg(0)) ? arg(1) : arg(2);
    if (f == QLatin1String("IFNULL")) {
        const QVariant v = arg(0);
        return isNullish(v) ? arg(1) : v;
    }
    if (f == QLatin1String("ISNULL"))
        return isNullish(arg(0));
    if (f == QLatin1String("SUM") || f == QLatin1String("COUNT") || f == QLatin1String("AVG")
        || f == QLatin1String("MIN") || f == QLatin1String("MAX") || f == QLatin1String("RUNNINGSUM"))
        return aggregate(n, ctx);
    if (f == QLatin1String("PAGENUMBER"))
        return double(ctx.pageNumber);
    if (f == QLatin1String("PAGECOUNT"))
        return double(ctx.pageCount);
    if (f == QLatin1String("LEN"))
        return double(text(0).size());
    if (f == QLatin1String("LEFT"))
        return text(0).left(qMax(0, wholeNumber(arg(1))));
    if (f == QLatin1String("RIGHT"))
        return text(0).right(qMax(0, wholeNumber(arg(1))));
    if (f == QLatin1String("MID")) {
        const QString s = text(0);
        // Mid counts from 1 and treats a start below 1 as 1: Mid('abcdef', 2, 3) gives bcd.
        const int start = qMax(1, wholeNumber(arg(1)));
        if (n.args.size() > 2)
            return s.mid(start - 1, qMax(0, wholeNumber(arg(2))));
        return s.mid(start - 1);
    }
    if (f == QLatin1String("UPPER"))
        return text(0).toUpper();
    if (f == QLatin1String("LOWER"))
        return text(0).toLower();
    if (f == QLatin1String("TRIM"))
        return text(0).trimmed();
    if (f == QLatin1String("TEXT"))
        return text(0);
    if (f == QLatin1String("NUMBER")) {
        bool ok = false;
        const double d = toNumber(arg(0), &ok);
        return ok ? QVariant(d) : QVariant();
    }
    if (f == QLatin1String("FORMAT")) {
        // Tries the value as a number, then as a date, and otherwise returns its text unchanged;
        // null gives an empty text.
        const QVariant v = arg(0);
        if (isNullish(v))
            return QString();
        bool ok = false;
        const double d = toNumber(v, &ok);
        if (ok)
            return textResult(ctx, formatNumber(d, text(1)));
        const QDateTime dt = parseDate(v);
        return textResult(ctx, dt.isValid() ? formatDate(dt, text(1)) : valueText(v));
    }
    if (f == QLatin1String("FORMATDATE"))
        return textResult(ctx, formatDate(parseDate(arg(0)), text(1)));
    if (f == QLatin1String("DATE")) {
        const QDateTime dt = parseDate(arg(0));
        // Keeps only the day, as yyyy-MM-dd text, or null when the value is no date.
        return dt.isValid() ? QVariant(dt.date().toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    }
    if (f == QLatin1String("YEAR") || f == QLatin1String("MONTH") || f == QLatin1String("DAY")) {
        const QDateTime dt = parseDate(arg(0));
        if (!dt.isValid())
            return QVariant();
        const QDate d = dt.date();
        return double(f == QLatin1String("YEAR") ? d.year() : f == QLatin1String("MONTH") ? d.month() : d.day());
    }
    if (f == QLatin1String("TODAY"))
        return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (f == QLatin1String("NOW"))
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (f == QLatin1String("ROUND")) {
        const QVariant v = arg(0);
        if (isNullish(v))
            return QVariant();
        // The places are evaluated before the checks so that an error raised while reading them
        // stops here.
        const double wanted = n.args.size() > 1 ? toNumber(arg(1)) : 0;
        if (!ctx.error.isEmpty())
            return QVariant();
        // A double holds 15 significant digits: more places only cost time and memory.
        if (std::isnan(wanted) || std::fabs(wanted) > 15)
            return refuse(ctx, QStringLiteral("Round 的小数位数应在 0 到 15 之间"));
        const int places = int(wanted);
        // Rounds through formatNumber with a pattern of that many zeros and reads the text back; 2
        // places gives the pattern 0.00, and zero or negative places give 0.
        return formatNumber(toNumber(v), places > 0 ? QStringLiteral("0.") + QString(places, QLatin1Char('0'))
                                                    : QStringLiteral("0"))
            .toDouble();
    }
    if (f == QLatin1String("ABS"))
        return std::fabs(toNumber(arg(0)));
    if (f == QLatin1String("INT"))
        return std::trunc(toNumber(arg(0)));
    if (f == QLatin1String("CHINESEMONEY"))
        return chineseMoney(toNumber(arg(0)));
    // A listed function without a branch here yields null.
    return QVariant();
}

// A name's value. A name that is no field, parameter or computed field would print as a plausible
// blank or 0: it stops the evaluation with the reason instead. (One returned variable, so that the
// value is built in place: the sums of a report read a name for every record.)
QVariant nameValue(const ExprNode &n, EvalContext &ctx)
{
    QVariant v = ctx.value(n.name);
    if (!v.isValid() && !ctx.knows(n.name))
        v = refuse(ctx, unknownFieldText(n.value.toString()));
    else if (v.typeId() == QMetaType::QString) {
        // A computed field that was refused holds its error text: what reads it (a sum under its
        // column, a sum in an expression) is refused for the same reason rather than counting it as 0.
        const QString why = evaluationErrorReason(v.toString());
        if (!why.isEmpty())
            v = refuse(ctx, why);
    }
    return v;
}

// Returns at once when an error is already set, so after the first refusal the rest of the tree
// costs almost nothing; each node visited spends one unit of ctx.budget.
QVariant eval(const ExprNode &n, EvalContext &ctx)
{
    if (!ctx.error.isEmpty())
        return QVariant();
    if (--ctx.budget < 0)
        return refuse(ctx, QStringLiteral("表达式计算量超出限制"));
    switch (n.kind) {
    case ExprNode::Const:
        return n.value;
    case ExprNode::Name:
        return nameValue(n, ctx);
    case ExprNode::Neg: {
        const QVariant v = eval(*n.args[0], ctx);
        return isNullish(v) ? QVariant() : QVariant(-toNumber(v));
    }
    case ExprNode::Not:
        // And and Or short-circuit through C++ && and ||, so the right side is not evaluated when
        // the left decides.
        return !truth(eval(*n.args[0], ctx));
    case ExprNode::And:
        return truth(eval(*n.args[0], ctx)) && truth(eval(*n.args[1], ctx));
    case ExprNode::Or:
        return truth(eval(*n.args[0], ctx)) || truth(eval(*n.args[1], ctx));
    case ExprNode::Call:
        return call(n, ctx);
    case ExprNode::Binary: {
        // Both operands are evaluated before the operator is looked at, so an error in either one
        // stops the result.
        const QVariant a = eval(*n.args[0], ctx);
        const QVariant b = eval(*n.args[1], ctx);
        if (!ctx.error.isEmpty())
            return QVariant();
        const QString &op = n.op;
        // & joins the texts of both sides whatever their types.
        if (op == QLatin1String("&"))
            return textResult(ctx, valueText(a) + valueText(b));
        if (op == QLatin1String("+")) {
            // 'a' + 3 joins into text, and two texts always join even when both read as numbers.
            if (isText(a) || isText(b)) {
                bool okA = false, okB = false;
                const double da = toNumber(a, &okA), db = toNumber(b, &okB);
                // Texts join; a number stored as text still adds to a number.
                if (!(okA && okB) || (isText(a) && isText(b)))
                    return textResult(ctx, valueText(a) + valueText(b));
                return number(da + db);
            }
            // Null plus null stays null rather than becoming 0.
            if (isNullish(a) && isNullish(b))
                return QVariant();
            return number(toNumber(a) + toNumber(b));
        }
        if (op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("/")
            || op == QLatin1String("%")) {
            if (isNullish(a) && isNullish(b))
                return QVariant();
            const double x = toNumber(a), y = toNumber(b);
            if (op == QLatin1String("-"))
                return number(x - y);
            if (op == QLatin1String("*"))
                return number(x * y);
            // A null divisor gives null, while a zero divisor refuses the whole evaluation.
            if (isNullish(b))
                return QVariant();   // an unknown divisor gives an unknown result
            if (y == 0)
                return refuse(ctx, QStringLiteral("除数为零"));
            return number(op == QLatin1String("/") ? x / y : std::fmod(x, y));
        }
        // Comparison operators yield bools from compare.
        const int c = compare(a, b);
        if (op == QLatin1String("="))
            return c == 0;
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<"))
            return c < 0;
        if (op == QLatin1String(">"))
            return c > 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        if (op == QLatin1String(">="))
            return c >= 0;
        return QVariant();
    }
    }
    return QVariant();
}

} // namespace

// On failure the message quotes at most 60 characters of a text longer than 80, and the collected
// names are dropped so that an invalid expression reports none; on success the tree is held by a
// shared_ptr to const, so copies of the Expression share it.
Expression Expression::parse(const QString &text)
{
    Expression e;
    e.m_text = text;
    QString err;
    Parser p(text, e.m_names, e.m_aggregate, e.m_page);
    std::unique_ptr<ExprNode> root = p.parseAll(err);
    if (!root) {
        const QString shown = text.size() > 80 ? text.left(60) + QStringLiteral("…") : text;
        e.m_error = QStringLiteral("表达式“%1”有误：%2").arg(shown, err);
        e.m_names.clear();
        return e;
    }
    e.m_root = std::shared_ptr<const ExprNode>(root.release());
    return e;
}

QString evaluationErrorText(const QString &why) { return QStringLiteral("【错误：%1】").arg(why); }

// Returns a reason only for text built exactly like evaluationErrorText's: the same opening and
// closing marks with at least one character between them; any other text gives an empty string.
QString evaluationErrorReason(const QString &text)
{
    static const QString open = QStringLiteral("【错误：");
    if (text.size() <= open.size() + 1 || text.at(0) != open.at(0) || !text.startsWith(open)
        || !text.endsWith(QChar(u'】')))
        return QString();
    return text.mid(open.size(), text.size() - open.size() - 1);
}

QString unknownFieldText(const QString &name) { return QStringLiteral("未知字段“%1”").arg(name); }

QVariant Expression::evaluate(EvalContext &ctx) const
{
    if (!m_root)
        return QVariant();
    // The work an evaluation may do grows with the rows its aggregates walk; nested aggregates
    // over many rows (rows squared) run out of it.
    qint64 rows = 0;
    if (ctx.scopeBegin && ctx.scopeEnd)
        rows += ctx.scopeEnd - ctx.scopeBegin;
    if (ctx.runningEnd)
        rows += ctx.runningEnd - (ctx.runningBegin ? ctx.runningBegin : ctx.scopeBegin) + 1;
    // The error is cleared before each run, so one context can be reused across evaluations.
    ctx.error.clear();
    ctx.budget = 2000000 + 512 * qMax<qint64>(0, rows);
    const int row = ctx.row;
    const QVariant v = eval(*m_root, ctx);
    // ctx.row is put back, so aggregates that moved it leave the caller's current row unchanged.
    ctx.row = row;
    if (!ctx.error.isEmpty())
        return evaluationErrorText(ctx.error);
    return v;
}

// Splits text into literal and expression parts in order; the first unclosed place or invalid
// expression sets the error and stops, keeping the parts found so far.
TextTemplate TextTemplate::parse(const QString &text)
{
    TextTemplate t;
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1String("[#"), i);
        if (open < 0) {
            t.m_parts.append({false, text.mid(i), Expression()});
            break;
        }
        if (open > i)
            t.m_parts.append({false, text.mid(i, open - i), Expression()});
        // The closing "#]" outside quoted literals.
        int j = open + 2;
        // Quotes are tracked so that a "#]" inside a literal, as in [# 'a#]b' #], does not end the
        // place.
        QChar quote;
        int close = -1;
        for (; j < text.size(); ++j) {
            const QChar c = text.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char('#') && j + 1 < text.size() && text.at(j + 1) == QLatin1Char(']')) {
                close = j;
                break;
            }
        }
        if (close < 0) {
            t.m_error = QStringLiteral("文本“%1”中的“[#”没有对应的“#]”")
                            .arg(text.size() > 80 ? text.left(60) + QStringLiteral("…") : text);
            return t;
        }
        Part p;
        p.isExpr = true;
        p.expr = Expression::parse(text.mid(open + 2, close - open - 2));
        if (!p.expr.isValid()) {
            t.m_error = p.expr.error();
            return t;
        }
        t.m_parts.append(p);
        // Scanning resumes right after "#]".
        i = close + 2;
    }
    return t;
}

QStringList TextTemplate::names() const
{
    QStringList out;
    for (const Part &p : m_parts)
        for (const QString &n : p.expr.names())
            if (!out.contains(n))
                out << n;
    return out;
}

bool TextTemplate::hasAggregate() const
{
    for (const Part &p : m_parts)
        if (p.isExpr && p.expr.hasAggregate())
            return true;
    return false;
}

bool TextTemplate::usesPage() const
{
    for (const Part &p : m_parts)
        if (p.isExpr && p.expr.usesPage())
            return true;
    return false;
}

// Parts are appended in order and the length is checked after each, so a huge result stops early;
// a failed expression contributes its error text in place of a value.
QString TextTemplate::evaluate(EvalContext &ctx) const
{
    QString out;
    for (const Part &p : m_parts) {
        out += p.isExpr ? valueText(p.expr.evaluate(ctx)) : p.literal;
        if (out.size() > kMaxTextLength)
            return evaluationErrorText(QStringLiteral("文本过长（超过 %1 个字符）").arg(kMaxTextLength));
    }
    return out;
}

} // namespace tavrin::report
