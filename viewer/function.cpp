#include "function.h"

#include <muParser.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

bool number_pair(const char* text, double out[2]) {
    char* end = nullptr;
    out[0] = strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    out[1] = strtod(second, &end);
    return end != second && *end == 0 && std::isfinite(out[0]) && std::isfinite(out[1]);
}

bool evaluate_surface_into(const function_surface& s, surface_point point, void* context, std::string& error) {
    try {
        mu::Parser parser;
        double a = 0, b = 0;
        const char* names[2] = {s.parametric ? "u" : "x", s.parametric ? "v" : "y"};
        parser.DefineVar(names[0], &a);
        parser.DefineVar(names[1], &b);
        parser.DefineConst("pi", M_PI);
        parser.DefineConst("e", M_E);
        parser.SetExpr(s.formula);
        // Read once before the samples, so that a formula of the wrong
        // shape is said before anything is drawn.
        int results = 0;
        parser.Eval(results);
        const int wanted = s.parametric ? 3 : 1;
        if (results != wanted) {
            error = s.parametric ? "three formulas are wanted, for x, y and z, separated by commas"
                                 : "one formula is wanted, of x and y";
            return false;
        }
        const int rows = s.samples[0], cols = s.samples[1];
        for (int r = 0; r < rows; r++) {
            a = s.range[0][0] + (s.range[0][1] - s.range[0][0]) * r / (rows - 1);
            for (int c = 0; c < cols; c++) {
                b = s.range[1][0] + (s.range[1][1] - s.range[1][0]) * c / (cols - 1);
                int n = 0;
                const double* v = parser.Eval(n);
                auto number = [](double d) { return std::isfinite(d) ? d : NAN; };
                if (s.parametric)
                    point(context, number(v[0]), number(v[1]), number(v[2]), c == 0);
                else
                    point(context, a, b, number(v[0]), c == 0);
            }
        }
        return true;
    } catch (const mu::Parser::exception_type& e) {
        error = e.GetMsg();
        return false;
    }
}
