#include "xbase_expr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "dbf_number.h"
#include "dbf_table.h"
#include "errors.h"
#include "little_endian.h"
#include "text.h"

namespace korvel {

struct XbaseExpr::Node {
    enum Op { And, Or, Not, Cmp, Empty, Range } op = Cmp;
    enum Rel { Eq, Ne, Lt, Le, Gt, Ge } rel = Eq;
    // Cmp: two numeric operands; Empty: the field in `left`; Range: the field in
    // `left` between lo and hi, comparisons with constants merged into one test.
    struct Operand {
        enum Kind { Const, NumField, IntField, TextField, BoolField } kind = Const;
        double value = 0;
        int offset = 0;
        int width = 0;
    } left, right;
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    bool loIncl = true, hiIncl = true;
    int a = -1;             // child of Not
    std::vector<int> kids;  // children of And, Or
};

namespace {

using Node = XbaseExpr::Node;
using Operand = Node::Operand;

inline double numberOf(const Operand& o, const char* rec)
{
    switch (o.kind) {
    case Operand::Const: return o.value;
    case Operand::NumField: return fieldNumber(rec + o.offset, o.width);
    case Operand::IntField: return readLeI32(rec + o.offset);
    default: return 0.0;
    }
}

bool isEmptyField(const Operand& o, const char* rec)
{
    const char* p = rec + o.offset;
    switch (o.kind) {
    case Operand::NumField:
    case Operand::IntField: return numberOf(o, rec) == 0.0;
    case Operand::BoolField: return !std::strchr("TtYy", *p) || *p == '\0';
    default:
        for (int i = 0; i < o.width; ++i)
            if (!blankOrControl(p[i])) return false;
        return true;
    }
}

// Recursive descent over the expression text; each rule returns an operand or
// a node index.
class Parser {
public:
    Parser(std::string_view text, const std::vector<FieldDef>& fields, std::vector<Node>& nodes)
        : text_(text), fields_(fields), nodes_(nodes)
    {}

    int parse()
    {
        next();
        Item it = orExpr();
        if (tok_ != End) fail("unexpected '" + std::string(tokText_) + "'");
        return logical(it);
    }

private:
    enum Tok { End, LParen, RParen, Number, Ident, AndOp, OrOp, NotOp, RelOp, Minus, Plus };

    // A parsed piece: a logical node, or a numeric operand, or a field that is neither.
    struct Item {
        enum Kind { Logical, Numeric, Other } kind = Logical;
        int node = -1;
        Operand operand;
        std::string name;
    };

    [[noreturn]] void fail(const std::string& why) const
    {
        throw Error("Invalid selection expression \"" + std::string(text_) + "\": " + why);
    }

    void next()
    {
        while (pos_ < text_.size() && asciiSpace(text_[pos_])) ++pos_;
        size_t start = pos_;
        auto take = [&](Tok t, size_t n) {
            pos_ += n;
            tok_ = t;
            tokText_ = text_.substr(start, n);
        };
        if (pos_ >= text_.size()) {
            tok_ = End;
            tokText_ = "end of text";
            return;
        }
        char c = text_[pos_];
        auto at = [&](size_t i) { return pos_ + i < text_.size() ? text_[pos_ + i] : '\0'; };
        if (c == '(') return take(LParen, 1);
        if (c == ')') return take(RParen, 1);
        if (c == '-') return take(Minus, 1);
        if (c == '+') return take(Plus, 1);
        if (c == '=') {
            rel_ = Node::Eq;
            return take(RelOp, at(1) == '=' ? 2 : 1);
        }
        if (c == '#') {
            rel_ = Node::Ne;
            return take(RelOp, 1);
        }
        if (c == '!' && at(1) == '=') {
            rel_ = Node::Ne;
            return take(RelOp, 2);
        }
        if (c == '<') {
            if (at(1) == '>')
                rel_ = Node::Ne;
            else if (at(1) == '=')
                rel_ = Node::Le;
            else
                rel_ = Node::Lt;
            return take(RelOp, rel_ == Node::Lt ? 1 : 2);
        }
        if (c == '>') {
            rel_ = at(1) == '=' ? Node::Ge : Node::Gt;
            return take(RelOp, rel_ == Node::Ge ? 2 : 1);
        }
        if (asciiDigit(c) || (c == '.' && asciiDigit(at(1)))) {
            size_t n = 0;
            // "1.AND.X": a point that starts a word belongs to the operator
            while (asciiDigit(at(n)) || (at(n) == '.' && !asciiAlpha(at(n + 1)))) ++n;
            return take(Number, n);
        }
        if (c == '.') {
            size_t n = 1;
            while (asciiAlpha(at(n))) ++n;
            if (at(n) == '.') {
                std::string_view w = text_.substr(pos_ + 1, n - 1);
                if (equalsNoCase(w, "AND")) return take(AndOp, n + 1);
                if (equalsNoCase(w, "OR")) return take(OrOp, n + 1);
                if (equalsNoCase(w, "NOT")) return take(NotOp, n + 1);
            }
            fail("unexpected '.' at position " + std::to_string(pos_ + 1));
        }
        if (asciiAlpha(c) || c == '_') {
            size_t n = 0;
            while (asciiAlnum(at(n)) || at(n) == '_') ++n;
            std::string_view w = text_.substr(pos_, n);
            if (equalsNoCase(w, "AND")) return take(AndOp, n);
            if (equalsNoCase(w, "OR")) return take(OrOp, n);
            if (equalsNoCase(w, "NOT")) return take(NotOp, n);
            return take(Ident, n);
        }
        fail("unexpected '" + std::string(1, c) + "' at position " + std::to_string(pos_ + 1));
    }

    // Each parenthesis and NOT goes one level deeper into the parser and,
    // later, into the test; a text nested beyond any real selection would
    // otherwise run the stack out.
    static constexpr int kMaxDepth = 100;
    class Nested {
    public:
        explicit Nested(Parser& p) : p_(p)
        {
            if (++p_.depth_ > kMaxDepth) p_.fail("nested more than " + std::to_string(kMaxDepth) + " levels deep");
        }
        ~Nested() { --p_.depth_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& p_;
    };

    void expect(Tok t, const char* what)
    {
        if (tok_ != t) fail(std::string("expected ") + what + " instead of '" + std::string(tokText_) + "'");
        next();
    }

    int add(Node n)
    {
        nodes_.push_back(std::move(n));
        return static_cast<int>(nodes_.size()) - 1;
    }

    int logical(const Item& it)
    {
        if (it.kind != Item::Logical)
            fail(it.name.empty() ? "a number is not a condition" : "field '" + it.name + "' is not a condition");
        return it.node;
    }

    Item logicalItem(int node)
    {
        Item it;
        it.node = node;
        return it;
    }

    // An OR or AND of two or more terms is one node with a list of children.
    Item orExpr()
    {
        Item l = andExpr();
        if (tok_ != OrOp) return l;
        Node n;
        n.op = Node::Or;
        n.kids.push_back(logical(l));
        while (tok_ == OrOp) {
            next();
            n.kids.push_back(logical(andExpr()));
        }
        return logicalItem(add(std::move(n)));
    }

    Item andExpr()
    {
        Item l = notExpr();
        if (tok_ != AndOp) return l;
        Node n;
        n.op = Node::And;
        n.kids.push_back(logical(l));
        while (tok_ == AndOp) {
            next();
            int k = logical(notExpr());
            if (!mergeRange(n.kids, k)) n.kids.push_back(k);
        }
        return logicalItem(add(std::move(n)));
    }

    static bool sameField(const Operand& x, const Operand& y)
    {
        return x.kind == y.kind && x.offset == y.offset && x.width == y.width;
    }

    // "BILL_NO >= 1 AND BILL_NO <= 9": one range test reads the field once.
    bool mergeRange(const std::vector<int>& kids, int k)
    {
        const Node& r = nodes_[static_cast<size_t>(k)];
        if (r.op != Node::Range) return false;
        for (int i : kids) {
            Node& m = nodes_[static_cast<size_t>(i)];
            if (m.op != Node::Range || !sameField(m.left, r.left)) continue;
            if (r.lo > m.lo || (r.lo == m.lo && !r.loIncl)) {
                m.lo = r.lo;
                m.loIncl = r.loIncl;
            }
            if (r.hi < m.hi || (r.hi == m.hi && !r.hiIncl)) {
                m.hi = r.hi;
                m.hiIncl = r.hiIncl;
            }
            return true;
        }
        return false;
    }

    Item notExpr()
    {
        if (tok_ != NotOp) return comparison();
        next();
        Nested nested(*this);
        Node n;
        n.op = Node::Not;
        n.a = logical(notExpr());
        return logicalItem(add(n));
    }

    Item comparison()
    {
        Item l = primary();
        if (tok_ != RelOp) return l;
        Node n;
        n.op = Node::Cmp;
        n.rel = rel_;
        next();
        Item r = primary();
        n.left = numeric(l);
        n.right = numeric(r);
        bool lConst = n.left.kind == Operand::Const, rConst = n.right.kind == Operand::Const;
        if (lConst != rConst && n.rel != Node::Ne) {
            // field against a constant: a range of the field
            if (lConst) {
                std::swap(n.left, n.right);
                constexpr Node::Rel flip[] = {Node::Eq, Node::Ne, Node::Gt, Node::Ge, Node::Lt, Node::Le};
                n.rel = flip[n.rel];
            }
            double c = n.right.value;
            n.op = Node::Range;
            if (n.rel == Node::Eq || n.rel == Node::Gt || n.rel == Node::Ge) {
                n.lo = c;
                n.loIncl = n.rel != Node::Gt;
            }
            if (n.rel == Node::Eq || n.rel == Node::Lt || n.rel == Node::Le) {
                n.hi = c;
                n.hiIncl = n.rel != Node::Lt;
            }
        }
        return logicalItem(add(n));
    }

    Operand numeric(const Item& it)
    {
        if (it.kind == Item::Numeric) return it.operand;
        if (it.kind == Item::Other) fail("field '" + it.name + "' is not numeric");
        fail("a condition cannot be compared");
    }

    const FieldDef& field(std::string_view name)
    {
        const int i = indexOfName(fields_, name);
        if (i < 0) fail("field '" + std::string(name) + "' not found");
        return fields_[static_cast<size_t>(i)];
    }

    static Operand operandOf(const FieldDef& f)
    {
        Operand o;
        o.offset = f.offset;
        o.width = f.width;
        switch (f.dbfType) {
        case 'N':
        case 'F': o.kind = Operand::NumField; break;
        case 'I': o.kind = f.width >= 4 ? Operand::IntField : Operand::TextField; break;
        case 'L': o.kind = Operand::BoolField; break;
        default: o.kind = Operand::TextField; break;
        }
        return o;
    }

    Item primary()
    {
        Item it;
        switch (tok_) {
        case LParen: {
            next();
            Nested nested(*this);
            it = orExpr();
            expect(RParen, "')'");
            return it;
        }
        case Minus:
        case Plus: {
            bool neg = tok_ == Minus;
            next();
            if (tok_ != Number) fail("expected a number after '" + std::string(neg ? "-" : "+") + "'");
            it = primary();
            if (neg) it.operand.value = -it.operand.value;
            return it;
        }
        case Number: {
            std::string digits(tokText_);
            if (digits.find('.') != digits.rfind('.')) fail("bad number '" + digits + "'");
            it.kind = Item::Numeric;
            // "." whatever the process's locale.
            if (!readDecimal(digits.data(), digits.data() + digits.size(), it.operand.value))
                fail("bad number '" + digits + "'");
            next();
            return it;
        }
        case Ident: {
            std::string name(tokText_);
            next();
            if (equalsNoCase(name, "EMPTY") && tok_ == LParen) {
                next();
                if (tok_ != Ident) fail("EMPTY needs a field name");
                const FieldDef& f = field(tokText_);
                next();
                expect(RParen, "')'");
                Node n;
                n.op = Node::Empty;
                n.left = operandOf(f);
                return logicalItem(add(n));
            }
            const FieldDef& f = field(name);
            it.operand = operandOf(f);
            it.name = f.name;
            bool num = it.operand.kind == Operand::NumField || it.operand.kind == Operand::IntField;
            it.kind = num ? Item::Numeric : Item::Other;
            return it;
        }
        default: fail("unexpected '" + std::string(tokText_) + "'");
        }
    }

    std::string_view text_;
    const std::vector<FieldDef>& fields_;
    std::vector<Node>& nodes_;
    size_t pos_ = 0;
    int depth_ = 0;
    Tok tok_ = End;
    std::string_view tokText_;
    Node::Rel rel_ = Node::Eq;
};

}  // namespace

XbaseExpr::XbaseExpr(std::string_view text, const std::vector<FieldDef>& fields)
{
    root_ = Parser(text, fields, nodes_).parse();
    // "SESSION_NO = 7 AND (PAY_TYPE = 1 OR PAY_TYPE = -1)": one test per field.
    auto isNumRange = [this](int k) {
        const Node& n = nodes_[static_cast<size_t>(k)];
        return n.op == Node::Range && n.left.kind == Operand::NumField;
    };
    auto rangeOf = [this](int k) {
        const Node& n = nodes_[static_cast<size_t>(k)];
        return Range{n.lo, n.hi, n.loIncl, n.hiIncl};
    };
    const Node& root = nodes_[static_cast<size_t>(root_)];
    std::vector<int> terms = root.op == Node::And ? root.kids : std::vector<int>{root_};
    for (int k : terms) {
        const Node& n = nodes_[static_cast<size_t>(k)];
        std::vector<int> alternatives = n.op == Node::Or ? n.kids : std::vector<int>{k};
        const Node& firstAlt = nodes_[static_cast<size_t>(alternatives.front())];
        FieldTest test{firstAlt.left.offset, firstAlt.left.width, {}};
        for (int a : alternatives) {
            const Node& alt = nodes_[static_cast<size_t>(a)];
            if (!isNumRange(a) || alt.left.offset != test.offset || alt.left.width != test.width) {
                tests_.clear();
                return;
            }
            test.anyOf.push_back(rangeOf(a));
        }
        tests_.push_back(std::move(test));
    }
}

bool XbaseExpr::holds(const FieldTest& t, const char* rec)
{
    const double v = fieldNumber(rec + t.offset, t.width);
    for (const Range& r : t.anyOf)
        if ((r.loIncl ? v >= r.lo : v > r.lo) && (r.hiIncl ? v <= r.hi : v < r.hi)) return true;
    return false;
}

bool XbaseExpr::matches(const char* rec) const
{
    if (tests_.empty()) return eval(root_, rec);
    // The common selection, tested without recursion.
    for (const FieldTest& t : tests_)
        if (!holds(t, rec)) return false;
    return true;
}

void XbaseExpr::orderTestsBy(const char* records, uint32_t n, uint32_t stride)
{
    if (tests_.size() < 2 || n == 0) return;
    std::vector<uint32_t> rejected(tests_.size(), 0);
    for (uint32_t i = 0; i < n; ++i) {
        const char* rec = records + static_cast<size_t>(i) * stride;
        for (size_t t = 0; t < tests_.size(); ++t) rejected[t] += !holds(tests_[t], rec);
    }
    std::vector<size_t> order(tests_.size());
    for (size_t t = 0; t < order.size(); ++t) order[t] = t;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rejected[a] > rejected[b]; });
    std::vector<FieldTest> sorted;
    for (size_t t : order) sorted.push_back(std::move(tests_[t]));
    tests_ = std::move(sorted);
}

XbaseExpr::~XbaseExpr() = default;
XbaseExpr::XbaseExpr(XbaseExpr&&) noexcept = default;
XbaseExpr& XbaseExpr::operator=(XbaseExpr&&) noexcept = default;

bool XbaseExpr::eval(int i, const char* rec) const
{
    const Node& n = nodes_[static_cast<size_t>(i)];
    switch (n.op) {
    case Node::Range: {
        double v = numberOf(n.left, rec);
        return (n.loIncl ? v >= n.lo : v > n.lo) && (n.hiIncl ? v <= n.hi : v < n.hi);
    }
    case Node::And:
        for (int k : n.kids)
            if (!eval(k, rec)) return false;
        return true;
    case Node::Or:
        for (int k : n.kids)
            if (eval(k, rec)) return true;
        return false;
    case Node::Not: return !eval(n.a, rec);
    case Node::Empty: return isEmptyField(n.left, rec);
    case Node::Cmp: break;
    }
    double l = numberOf(n.left, rec);
    double r = numberOf(n.right, rec);
    switch (n.rel) {
    case Node::Eq: return l == r;
    case Node::Ne: return l != r;
    case Node::Lt: return l < r;
    case Node::Le: return l <= r;
    case Node::Gt: return l > r;
    case Node::Ge: return l >= r;
    }
    return false;
}

}  // namespace korvel
