// Surfaces from formulas instead of a data file: z = f(x, y) with
// --function, or x, y, z = f(u, v) with --parametric, evaluated over a grid
// of samples.  A formula is arithmetic (+ - * / ^, comparisons, && || !,
// a ? b : c), the usual functions and the constants pi and e: nothing in it
// can reach a file or a command.
#pragma once

#include <string>

struct function_surface {
    std::string formula;  // "" when none was asked for
    bool parametric = false;
    double range[2][2] = {{-10, 10}, {-10, 10}};  // x and y, or u and v
    int samples[2] = {40, 40};  // along the first variable (the rows), the second (a row's points)
};

// Calls point(a, b, c) for each sample, row after row (the first variable
// the rows', the second along each row); a value that is not a number (a
// pole, a root of a negative) comes as NaN.  False, with the parser's
// message in `error`, when the formula cannot be read.
template <typename F>
bool evaluate_surface(const function_surface& s, F point, std::string& error);

// The same through a plain callback (what the template calls).
using surface_point = void (*)(void* context, double x, double y, double z, bool row_start);
bool evaluate_surface_into(const function_surface& s, surface_point point, void* context, std::string& error);

template <typename F>
bool evaluate_surface(const function_surface& s, F point, std::string& error) {
    return evaluate_surface_into(
        s, [](void* c, double x, double y, double z, bool row_start) { (*static_cast<F*>(c))(x, y, z, row_start); },
        &point, error);
}

// Parses "A,B" into two numbers (a range, or the samples); false when the
// text is not that.
bool number_pair(const char* text, double out[2]);
