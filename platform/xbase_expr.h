#pragma once
// xBase selection expressions, compiled once into a test over raw record bytes.
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvel {

struct FieldDef;

// Comparisons (= == <> # != < <= > >=) of numbers, EMPTY(field), AND/.AND.,
// OR/.OR., NOT/.NOT. and parentheses. A numeric field reads 0 when blank or
// not a number.
class XbaseExpr {
public:
    // Raises Error naming the expression when it cannot be evaluated on these fields.
    XbaseExpr(std::string_view text, const std::vector<FieldDef>& fields);
    ~XbaseExpr();
    XbaseExpr(XbaseExpr&&) noexcept;
    XbaseExpr& operator=(XbaseExpr&&) noexcept;

    bool matches(const char* record) const;

    // Puts first the test that rejects most of these `n` records (a sample),
    // each `stride` bytes after the one before. The order of an AND's tests
    // changes only how fast records are rejected, never which records pass.
    void orderTestsBy(const char* records, uint32_t n, uint32_t stride);

    struct Node;

private:
    bool eval(int node, const char* record) const;
    std::vector<Node> nodes_;
    int root_ = 0;
    // When the whole test is an AND of tests of numeric text fields, each a
    // range of one field or an OR of ranges of the same field: those tests,
    // run without recursion and reading each field once.
    struct Range {
        double lo, hi;
        bool loIncl, hiIncl;
    };
    struct FieldTest {
        int offset, width;
        std::vector<Range> anyOf;
    };
    std::vector<FieldTest> tests_;
    static bool holds(const FieldTest& t, const char* record);
};

}  // namespace korvel
