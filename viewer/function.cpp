/*
 * Reads a formula into a postfix program for a small stack machine, then runs that program once
 * per grid sample and hands each result to the caller's point callback. The reader is a
 * recursive-descent parser with one method per grammar level. Each method emits its operands' ops
 * before its own operator's, so the program comes out in postfix order. The reader keeps only the
 * first error, with its 1-based position, and each level returns as soon as failed_ is set.
 * evaluate_surface_into picks the variable names, checks how many comma-separated values the
 * formula yields, and walks the grid row by row through run.
 */
#include "function.h"

#include <fast_float/fast_float.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// strtod skips spaces before each number, so "-10, 10" reads as {-10, 10}. The first number must
// be followed directly by a comma and the second must reach the end, so "3", "1,2x" and "-10 ,10"
// fail. inf and nan, which strtod accepts, are refused by the isfinite checks.
bool number_pair(const char* text, double out[2]) {
    char* end = nullptr;
    out[0] = strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    out[1] = strtod(second, &end);
    return end != second && *end == 0 && std::isfinite(out[0]) && std::isfinite(out[1]);
}

// ---- formulas ----------------------------------------------------------------
//
// A formula is read once into a program for a small stack machine, then run
// for each sample.  (A hand-written reader: Debian has the expression
// libraries only as shared objects, and linking one would cost every run of
// every program its static start, some 1.7 ms, twice a small plot's time.)
//
//   list    := choice { "," choice }
//   choice  := or [ "?" choice ":" choice ]
//   or      := and { "||" and }
//   and     := compare { "&&" compare }
//   compare := sum { ("<" | "<=" | ">" | ">=" | "==" | "!=") sum }
//   sum     := product { ("+" | "-") product }
//   product := unary { ("*" | "/") unary }
//   unary   := ("-" | "+" | "!") unary | power
//   power   := atom [ "^" unary ]              (so -x^2 is -(x^2), 2^-1 is 0.5)
//   atom    := number | name | name "(" choice { "," choice } ")" | "(" choice ")"

namespace {

// PUSH, VAR_A and VAR_B push one value; NEG, NOT and CALL1 rewrite the top; ADD through OR and
// CALL2 pop two and push one; CHOOSE pops three and pushes one.
enum op_code : unsigned char {
    PUSH, VAR_A, VAR_B, NEG, NOT, ADD, SUB, MUL, DIV, POW, LT, LE, GT, GE, EQ, NE, AND, OR, CHOOSE, CALL1, CALL2
};

// Only the field that matches code is used; ops are built as op{code} or op{PUSH, value}, and the
// other fields keep their defaults.
struct op {
    op_code code;
    double value = 0;                 // PUSH
    double (*f1)(double) = nullptr;   // CALL1
    double (*f2)(double, double) = nullptr;  // CALL2
};

struct function1 {
    const char* name;
    double (*f)(double);
};
// Zero and NaN come back unchanged, so sign(-0.0) is -0.0 and sign(NaN) is NaN.
double sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : v; }
// One named function serves both log and ln, the natural logarithm.
double plain_log(double v) { return std::log(v); }
const function1 functions1[] = {
    {"sin", [](double v) { return std::sin(v); }},     {"cos", [](double v) { return std::cos(v); }},
    {"tan", [](double v) { return std::tan(v); }},     {"asin", [](double v) { return std::asin(v); }},
    {"acos", [](double v) { return std::acos(v); }},   {"atan", [](double v) { return std::atan(v); }},
    {"sinh", [](double v) { return std::sinh(v); }},   {"cosh", [](double v) { return std::cosh(v); }},
    {"tanh", [](double v) { return std::tanh(v); }},   {"asinh", [](double v) { return std::asinh(v); }},
    {"acosh", [](double v) { return std::acosh(v); }}, {"atanh", [](double v) { return std::atanh(v); }},
    {"exp", [](double v) { return std::exp(v); }},     {"log", plain_log},
    {"ln", plain_log},                                 {"log10", [](double v) { return std::log10(v); }},
    {"log2", [](double v) { return std::log2(v); }},   {"sqrt", [](double v) { return std::sqrt(v); }},
    {"abs", [](double v) { return std::fabs(v); }},    {"floor", [](double v) { return std::floor(v); }},
    {"ceil", [](double v) { return std::ceil(v); }},   {"round", [](double v) { return std::round(v); }},
    {"sign", sign},
};
struct function2 {
    const char* name;
    double (*f)(double, double);
};
const function2 functions2[] = {
    {"atan2", [](double a, double b) { return std::atan2(a, b); }},
    {"pow", [](double a, double b) { return std::pow(a, b); }},
    {"hypot", [](double a, double b) { return std::hypot(a, b); }},
    {"min", [](double a, double b) { return std::fmin(a, b); }},
    {"max", [](double a, double b) { return std::fmax(a, b); }},
    {"mod", [](double a, double b) { return std::fmod(a, b); }},
};

class reader {
public:
    reader(const std::string& text, const char* a, const char* b) : s_(text), a_(a), b_(b) {}

    // The formula's program and how many values it leaves; false with a
    // message.
    bool read(std::vector<op>& program, int& results, std::string& error) {
        // Ops are appended to the caller's vector. Each top-level comma-separated value leaves
        // exactly one value on the stack, so results counts them; commas inside a call are used up
        // by call and are not counted.
        program_ = &program;
        results = 0;
        skip();
        if (at_ >= s_.size()) {
            fail("the formula is empty");
            return finish(error);
        }
        do {
            choice();
            results++;
        } while (!failed_ && take(","));
        // Text left over means the grammar stopped early: "x y" stops at 'y' and reports character
        // 3.
        if (!failed_ && at_ < s_.size()) fail("unexpected '" + s_.substr(at_, 1) + "'");
        return finish(error);
    }

private:
    // A reference: the text passed in must outlive the reader.
    const std::string& s_;
    const char *a_, *b_;
    size_t at_ = 0;
    // The current nesting, counted by deeper in choice and unary.
    int depth_ = 0;
    bool failed_ = false;
    std::string error_;
    std::vector<op>* program_ = nullptr;

    bool finish(std::string& error) {
        if (failed_) error = error_;
        return !failed_;
    }
    // Only the first failure is kept; positions are 1-based, so a fault at the very start reads
    // "at character 1".
    void fail(const std::string& why) {
        if (failed_) return;
        failed_ = true;
        error_ = why + " at character " + std::to_string(at_ + 1);
    }
    void emit(op_code c) { program_->push_back(op{c}); }
    void skip() {
        while (at_ < s_.size() && isspace(static_cast<unsigned char>(s_[at_]))) at_++;
    }
    // Matches a literal token at the current place and skips the spaces after it; compare returns
    // nonzero when the text ends first, so nothing is taken past the end.
    bool take(const char* token) {
        const size_t n = strlen(token);
        if (s_.compare(at_, n, token) != 0) return false;
        at_ += n;
        skip();
        return true;
    }
    // (Deep nesting is refused, not followed down the stack.)
    struct deeper {
        reader& r;
        explicit deeper(reader& rr) : r(rr) {
            // Each level of parentheses passes through both choice and unary, so it counts twice
            // and roughly a hundred nested "(" are accepted. The destructor restores the count
            // even after a failure.
            if (++r.depth_ > 200) r.fail("the formula nests too deeply");
        }
        ~deeper() { r.depth_--; }
    };

    void choice() {
        deeper d(*this);
        if (failed_) return;
        either();
        // The condition is already emitted. Both branches follow, so the program computes the
        // condition, yes and no before CHOOSE picks one. Branches are themselves choices, so "a ?
        // b : c ? d : e" nests to the right.
        if (failed_ || !take("?")) return;
        choice();
        if (!failed_ && !take(":")) fail("':' expected");
        if (failed_) return;
        choice();
        emit(CHOOSE);
    }
    void either() {
        both();
        while (!failed_ && take("||")) {
            both();
            emit(OR);
        }
    }
    void both() {
        compare();
        while (!failed_ && take("&&")) {
            compare();
            emit(AND);
        }
    }
    void compare() {
        sum();
        for (;;) {
            if (failed_) return;
            op_code c;
            // Two-character operators are tried first, so "<=" is not read as "<" followed by "=".
            // Comparisons chain left to right: "1<2<3" is (1<2)<3, which is 1.
            if (take("<="))
                c = LE;
            else if (take(">="))
                c = GE;
            else if (take("=="))
                c = EQ;
            else if (take("!="))
                c = NE;
            else if (take("<"))
                c = LT;
            else if (take(">"))
                c = GT;
            else
                return;
            sum();
            emit(c);
        }
    }
    void sum() {
        product();
        for (;;) {
            if (failed_) return;
            if (take("+")) {
                product();
                emit(ADD);
            } else if (take("-")) {
                product();
                emit(SUB);
            } else {
                return;
            }
        }
    }
    void product() {
        unary();
        for (;;) {
            if (failed_) return;
            if (take("*")) {
                unary();
                emit(MUL);
            } else if (take("/")) {
                unary();
                emit(DIV);
            } else {
                return;
            }
        }
    }
    void unary() {
        deeper d(*this);
        if (failed_) return;
        if (take("-")) {
            unary();
            emit(NEG);
        } else if (take("+")) {
            unary();
        } else if (s_.compare(at_, 2, "!=") != 0 && take("!")) {
            unary();
            emit(NOT);
        } else {
            power();
        }
    }
    void power() {
        atom();
        if (!failed_ && take("^")) {
            // The exponent is parsed as a unary, so ^ groups to the right: 2^3^2 is 2^9 = 512.
            unary();
            emit(POW);
        }
    }
    void atom() {
        if (failed_) return;
        if (at_ >= s_.size()) return fail("the formula ends too soon");
        const char c = s_[at_];
        // from_chars reads the longest number it can, exponents included, so "1.5e3" gives 1500; a
        // lone "." fails here.
        if (isdigit(static_cast<unsigned char>(c)) || c == '.') {
            double v = 0;
            const auto r = fast_float::from_chars(s_.data() + at_, s_.data() + s_.size(), v);
            if (r.ec != std::errc()) return fail("a number expected");
            program_->push_back(op{PUSH, v});
            at_ = static_cast<size_t>(r.ptr - s_.data());
            skip();
            return;
        }
        if (take("(")) {
            choice();
            if (!failed_ && !take(")")) fail("')' expected");
            return;
        }
        if (!isalpha(static_cast<unsigned char>(c)) && c != '_') return fail("unexpected '" + s_.substr(at_, 1) + "'");
        const size_t start = at_;
        while (at_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_')) at_++;
        const std::string name = s_.substr(start, at_ - start);
        skip();
        // A name followed by "(", with spaces allowed between them, is always a call, so "x(2)"
        // asks for a function named x.
        if (take("(")) return call(name, start);
        // The variables are looked up before pi and e. Names are case sensitive, so "PI" is
        // unknown.
        if (name == a_) return emit(VAR_A);
        if (name == b_) return emit(VAR_B);
        if (name == "pi") return program_->push_back(op{PUSH, M_PI});
        if (name == "e") return program_->push_back(op{PUSH, M_E});
        // The position is moved back to the name's start so the message points at the name.
        at_ = start;
        fail("unknown name '" + name + "' (the variables are " + a_ + " and " + b_ + ")");
    }
    // Arguments are read before the lookup, so their ops come before the CALL op. "f()" reads no
    // arguments, and only the lookup then fails.
    void call(const std::string& name, size_t start) {
        int args = 0;
        if (!take(")")) {
            do {
                choice();
                args++;
            } while (!failed_ && take(","));
            if (!failed_ && !take(")")) fail("')' expected");
        }
        if (failed_) return;
        for (const auto& f : functions1)
            if (name == f.name) {
                // A known name with the wrong count leaves this loop. No name appears in both
                // tables, so it ends in the failure below: "sin(1,2)" gives "no function 'sin' of
                // 2 values".
                if (args != 1) break;
                op o{CALL1};
                o.f1 = f.f;
                return program_->push_back(o);
            }
        for (const auto& f : functions2)
            if (name == f.name) {
                if (args != 2) break;
                op o{CALL2};
                o.f2 = f.f;
                return program_->push_back(o);
            }
        at_ = start;
        fail("no function '" + name + "' of " + std::to_string(args) + (args == 1 ? " value" : " values"));
    }
};

// Runs the program; its values are left in `stack` (which it sizes).
void run(const std::vector<op>& program, double a, double b, std::vector<double>& stack) {
    // The stack is reused across samples; clear keeps its capacity.
    stack.clear();
    for (const op& o : program) {
        double r = 0;
        switch (o.code) {
            case PUSH: stack.push_back(o.value); continue;
            case VAR_A: stack.push_back(a); continue;
            case VAR_B: stack.push_back(b); continue;
            case NEG: stack.back() = -stack.back(); continue;
            // Any nonzero value, NaN included, counts as true, so !NaN is 0. Comparisons and logic
            // results are 1 or 0.
            case NOT: stack.back() = stack.back() == 0; continue;
            case CALL1: stack.back() = o.f1(stack.back()); continue;
            // Both branches were computed already, with the condition beneath them. "x>0 ? sqrt(x)
            // : 0" still takes the sqrt of a negative x, but that result is then dropped.
            case CHOOSE: {
                const double no = stack.back();
                stack.pop_back();
                const double yes = stack.back();
                stack.pop_back();
                stack.back() = stack.back() != 0 ? yes : no;
                continue;
            }
            default: break;
        }
        // The remaining ops are binary: y is the right operand, and x, the left one, stays in
        // place and is overwritten with r.
        const double y = stack.back();
        stack.pop_back();
        const double x = stack.back();
        switch (o.code) {
            case ADD: r = x + y; break;
            case SUB: r = x - y; break;
            case MUL: r = x * y; break;
            case DIV: r = x / y; break;
            case POW: r = std::pow(x, y); break;
            case LT: r = x < y; break;
            case LE: r = x <= y; break;
            case GT: r = x > y; break;
            case GE: r = x >= y; break;
            case EQ: r = x == y; break;
            case NE: r = x != y; break;
            case AND: r = x != 0 && y != 0; break;
            case OR: r = x != 0 || y != 0; break;
            case CALL2: r = o.f2(x, y); break;
            default: break;
        }
        stack.back() = r;
    }
}

}  // namespace

// The formula is parsed on every call. A parametric surface names its variables u and v and needs
// three values; a plain one uses x and y and needs one.
bool evaluate_surface_into(const function_surface& s, surface_point point, void* context, std::string& error) {
    std::vector<op> program;
    int results = 0;
    reader r(s.formula, s.parametric ? "u" : "x", s.parametric ? "v" : "y");
    if (!r.read(program, results, error)) return false;
    const int wanted = s.parametric ? 3 : 1;
    if (results != wanted) {
        error = s.parametric ? "three formulas are wanted, for x, y and z, separated by commas"
                             : "one formula is wanted, of x and y";
        return false;
    }
    std::vector<double> stack;
    // No op pushes more than one value, so the stack never grows past the program's length and
    // does not reallocate.
    stack.reserve(program.size());
    // Infinities become NaN as well, so the callback sees only finite values or NaN.
    auto number = [](double d) { return std::isfinite(d) ? d : NAN; };
    const int rows = s.samples[0], cols = s.samples[1];
    for (int i = 0; i < rows; i++) {
        // Samples include both ends: with -10..10 and 40 rows, i = 0 gives -10 and i = 39 gives
        // 10, a step of 20/39 ≈ 0.513.
        const double a = s.range[0][0] + (s.range[0][1] - s.range[0][0]) * i / (rows - 1);
        for (int j = 0; j < cols; j++) {
            const double b = s.range[1][0] + (s.range[1][1] - s.range[1][0]) * j / (cols - 1);
            run(program, a, b, stack);
            // j == 0 marks the first point of each row. A parametric sample passes its three
            // computed values; a plain one passes its own x and y, with f(x, y) as z.
            if (s.parametric)
                point(context, number(stack[0]), number(stack[1]), number(stack[2]), j == 0);
            else
                point(context, a, b, number(stack[0]), j == 0);
        }
    }
    return true;
}
