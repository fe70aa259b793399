// The dialogue against its long options.  Every set-up answer can be given
// as a long option, and a run with --batch and those options makes the file
// the dialogue makes with those answers, byte for byte, with the same exit
// status; an answer the dialogue rejects, given as an option, ends the
// --batch run with status 2, the option named, and no file.
//
// Checked over random scenarios (seeded: ZELK_SCENARIO_SEED and
// ZELK_SCENARIOS change the seed and the number per program): a
// configuration file of random keys, switches and values, the environment
// (PLOT_PORT, PLOT_SETUP, PLOTTER), and answers.  The dialogue is run
// live: each question is recognised by its prompt and answered, either with
// an empty line (its default) or with a random answer, and each answer
// given becomes its long option for the --batch run.  A question asked
// again right after an answer of ours was rejected; it is then answered
// with an empty line, and only the --batch run's refusal is checked.
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const char* const data = "; a square with a label\n0 0 0\n1 0 0.5\n1 1 1 top\n0 1 0.5\n";

enum question { OUTPUT, ORIENTATION, MARGINS, SIZE, VELOCITY, ORIGIN, PLOTTER, OPERATOR, QUESTIONS };

struct question_info {
    const char* prompt;  // how it is recognised
    const char* option;  // the long option that answers it
};
const question_info questions[QUESTIONS] = {
    {"Enter output file", "output"},
    {"Portrait or landscape orientation?", "orientation"},
    {"Enter left and top margin in inches", "margins"},
    {"Enter width and height of plot area in inches", "size"},
    {"Enter pen velocity", "velocity"},
    {"Enter x and y displacement of plot origin", "origin"},
    {"Enter plotter name:", "plotter"},
    {"(type <return> when finished.)", nullptr},  // the DMP operator's part: a key
};

// A program with a dialogue, as the scenarios see it.
struct variant {
    std::string program;             // as in the device list
    std::vector<std::string> extra;  // arguments of both runs
    // The configuration keys and how many values each takes.
    std::map<char, int> keys;
    double size_hi;                  // the sizes tried reach a little above this
};

std::vector<variant> variants() {
    const std::map<char, int> page = {{'o', 2}, {'r', 0}, {'d', 0}, {'s', 2}, {'w', 0},
                                      {'h', 0}, {'p', 0}, {'l', 0}, {'f', 1}};
    const std::map<char, int> modern = {{'s', 2}, {'w', 0}, {'h', 0}, {'f', 1}};
    std::vector<variant> all = {
        {"zelkps", {}, page, 11},
        {"zelkps", {"--eps"}, page, 11},
        {"zelkli", {}, page, 11},
        {"zelkhp", {}, {{'o', 2}, {'r', 0}, {'d', 0}, {'s', 2}, {'w', 0}, {'h', 0}, {'f', 1}, {'v', 1}}, 49},
        {"zelkhi", {}, {{'o', 2}, {'r', 0}, {'s', 2}, {'w', 0}, {'h', 0}, {'f', 1}, {'n', 1}, {'v', 1}}, 18},
        // (These ask only when told to.)
        {"zelksvg", {"--ask"}, modern, 49},
        {"zelkpdf", {"--ask"}, modern, 49},
        {"zelkpng", {"--ask"}, {{'s', 2}, {'w', 0}, {'h', 0}, {'f', 1}, {'r', 1}}, 12},
    };
    std::vector<variant> built;
    for (auto& v : all)
        if (!path_of(v.program).empty()) built.push_back(v);
    return built;
}

bool is_eps(const variant& v) { return std::find(v.extra.begin(), v.extra.end(), "--eps") != v.extra.end(); }
void PrintTo(const variant& v, std::ostream* os) { *os << v.program << (is_eps(v) ? " --eps" : ""); }
std::string variant_name(const ::testing::TestParamInfo<variant>& info) {
    return info.param.program + (is_eps(info.param) ? "_eps" : "");
}

// ---- random answers ---------------------------------------------------------

class chooser {
public:
    explicit chooser(uint64_t seed) : rng_(seed) {}
    bool coin(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double between(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    template <typename T>
    const T& one_of(const std::vector<T>& v) {
        return v[below(static_cast<int>(v.size()))];
    }

private:
    std::mt19937_64 rng_;
};

// A number as a person or a script might write it.
std::string number_text(chooser& c, double v) {
    char s[64];
    switch (c.below(7)) {
        case 0: snprintf(s, sizeof s, "%g", v); break;
        case 1: snprintf(s, sizeof s, "%.2f", v); break;
        case 2: snprintf(s, sizeof s, "%.3f", v); break;
        case 3: snprintf(s, sizeof s, "%.17g", v); break;
        case 4: snprintf(s, sizeof s, "%+g", v); break;
        case 5: snprintf(s, sizeof s, "%e", v); break;
        default: snprintf(s, sizeof s, "%.0f", v); break;
    }
    std::string t = s;
    if (t.rfind("0.", 0) == 0 && c.coin(0.5)) t.erase(0, 1);  // .5
    return t;
}

// A number in [lo, hi] mostly, sometimes a little outside, sometimes a
// word that is no number or a number of an odd form.
std::string number_token(chooser& c, double lo, double hi) {
    // (Not "1,5": the comma parts an option's numbers, and is no part of one.)
    static const std::vector<std::string> odd = {"abc", "nan", "inf", "-inf", "1e400", "1e-400", "0x1p1",
                                                 "-0", "6x4", "1;5", "5.", "", "1e", "0x"};
    if (c.coin(0.08)) return c.one_of(odd);
    const double span = hi - lo;
    return number_text(c, c.between(lo - span * 0.08, hi + span * 0.08));
}

struct answer {
    std::string typed;   // the dialogue's answer line
    std::string option;  // the option's value
};

// Two numbers: blank-separated in the dialogue, comma-separated as an
// option (sometimes with the inch unit, which the option takes too).
answer pair_answer(chooser& c, double lo1, double hi1, double lo2, double hi2) {
    std::vector<std::string> t = {number_token(c, lo1, hi1), number_token(c, lo2, hi2)};
    if (c.coin(0.03)) t.pop_back();
    if (c.coin(0.03)) t.push_back(number_token(c, lo1, hi1));
    t.erase(std::remove(t.begin(), t.end(), std::string()), t.end());
    answer a;
    for (size_t k = 0; k < t.size(); k++) {
        if (k) a.typed += c.one_of(std::vector<std::string>{" ", "  ", "\t"}), a.option += ",";
        a.typed += t[k];
        // A plain number may carry the inch unit, which means the same.
        char* end = nullptr;
        const double value = strtod(t[k].c_str(), &end);
        const bool plain = *end == 0 && std::isfinite(value) && t[k].find_first_of("xX") == std::string::npos;
        a.option += t[k] + (plain && c.coin(0.1) ? "in" : "");
    }
    if (c.coin(0.1)) a.typed = " " + a.typed + " ";
    return a;
}

answer make_answer(chooser& c, question q, const variant& v) {
    const std::string& p = v.program;
    switch (q) {
        case OUTPUT: {
            const std::string name = c.one_of(std::vector<std::string>{
                "answer.out", "answer.out", "two words.out", "no/such/folder/x.out", "data.dat", "zelk.cfg"});
            return {name, name};
        }
        case ORIENTATION: {
            static const std::vector<std::string> words = {"p", "P", "l", "L", "portrait", "landscape",
                                                           "Portrait", "LAND", "  p", "x", "yes"};
            const std::string w = c.one_of(words);
            // The dialogue takes a word by its first letter, anything but p
            // as landscape; the option takes the words' beginnings only.
            const std::string first = w.substr(w.find_first_not_of(' '));
            const bool prefix = strncasecmp(first.c_str(), "portrait", first.size()) == 0 ||
                                strncasecmp(first.c_str(), "landscape", first.size()) == 0;
            return {w, prefix ? w : (first[0] == 'p' || first[0] == 'P' ? "portrait" : "landscape")};
        }
        case MARGINS:
            return p == "zelkhp" ? pair_answer(c, 0.2, 10, 1.3, 7.2) : pair_answer(c, 0, 9, 0, 9);
        case ORIGIN: return pair_answer(c, -4, 16, -4, 16);
        case SIZE: return pair_answer(c, 0.1, v.size_hi, 0.1, v.size_hi);
        case VELOCITY: {
            static const std::vector<std::string> words = {"0",  "-5", "1",   "3",   "8",   "12",  "16",
                                                           "20", "38", "99",  "+7",  "007", "3.5", "abc",
                                                           "0x10", "2147483647", "-2147483648", "2147483648"};
            const std::string w = c.one_of(words);
            return {w, w};
        }
        case PLOTTER: {
            static const std::vector<std::string> words = {"DMP-7", "dmp-7", "7",    "29",
                                                           "DMP-29", "Dmp-29", "DMP7", "foo"};
            const std::string w = c.one_of(words);
            return {w, w};
        }
        default: return {"", ""};
    }
}

// ---- a scenario --------------------------------------------------------------

std::string default_config(const std::string& program) {
    for (const auto& d : zelk_devices)
        if (program == d.program) return d.config;
    return "";
}

struct scenario {
    std::string config_name;  // "" when there is none
    bool named_config = false;  // given with &
    std::string config;
    std::map<std::string, std::string> env;
};

std::string config_value(chooser& c, const variant& v, char key, int index) {
    switch (key) {
        case 'o':
            if (v.program == "zelkhi") return number_token(c, -4, 16);
            if (v.program == "zelkhp") return index ? number_token(c, 1.3, 7.2) : number_token(c, 0.2, 10);
            return number_token(c, 0, 9);
        case 's': return number_token(c, 0.1, v.size_hi);
        case 'f': return c.one_of(std::vector<std::string>{"configured.out", "configured.out", "no/such/x.out"});
        case 'v': return c.one_of(std::vector<std::string>{"0", "-3", "4", "12.7", "20", "38", "abc"});
        case 'n': return c.one_of(std::vector<std::string>{"DMP-7", "7", "29", "foo"});
        case 'r': return c.one_of(std::vector<std::string>{"72", "150", "300", "100"});
        default: return "1";
    }
}

scenario make_scenario(chooser& c, const variant& v) {
    scenario s;
    if (c.coin(0.85)) {
        s.named_config = c.coin(0.5);
        s.config_name = s.named_config ? "zelk.cfg" : default_config(v.program);
        std::vector<char> keys;
        for (const auto& [k, n] : v.keys) keys.push_back(k);
        const int params = c.below(6);
        for (int i = 0; i < params; i++) {
            const char key = c.one_of(keys);
            std::string line = c.coin(0.5) ? "+" : "-";
            line += key;
            if (c.coin(0.15)) line += "ize";  // further letters are ignored
            if (v.keys.at(key) == 0 && c.coin(0.15)) line += "-";  // +p- stores 0
            for (int k = 0; k < v.keys.at(key); k++)
                line += (c.coin(0.2) ? "   ; a comment\n  " : " ") + config_value(c, v, key, k);
            s.config += line + (c.coin(0.2) ? "  ; why\n" : "\n");
        }
        if (c.coin(0.02)) s.config += "+Q 1\n";  // an illegal parameter: status 1 both ways
    }
    auto pick = [&](const char* name, const std::vector<std::string>& values) {
        const std::string& value = c.one_of(values);
        s.env[name] = value;
    };
    s.env = clean_env();
    pick("PLOT_PORT", {"<unset>", "<unset>", "<unset>", "<unset>", "port.out", "port.out", "", "data.dat"});
    pick("PLOT_SETUP", {"<unset>", "<unset>", "<unset>", "A$eB\\nC;", ""});
    pick("PLOTTER", {"<unset>", "<unset>", "DMP-7", "29", "foo"});
    s.env["SOURCE_DATE_EPOCH"] = "<unset>";
    return s;
}

std::string describe(const scenario& s) {
    std::ostringstream o;
    o << "configuration file " << (s.config_name.empty() ? "(none)" : s.config_name) << ":\n" << s.config;
    for (const auto& [k, v] : s.env)
        if (v != "<unset>") o << k << "=\"" << v << "\"\n";
    return o.str();
}

// The files a run made: every file but the data and the configuration.
std::map<std::string, std::string> made_files(const std::string& dir) {
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "data.dat" || name == "zelk.cfg" || name.rfind("VORAM", 0) == 0)
            continue;
        files[name] = read_file(dir + "/" + name);
    }
    closedir(d);
    return files;
}

std::string names(const std::map<std::string, std::string>& files) {
    std::string s;
    for (const auto& [name, content] : files) s += "\"" + name + "\" ";
    return s.empty() ? "(none)" : s;
}

// ---- the runs ------------------------------------------------------------------

struct dialogue_result {
    run_result run;
    std::vector<std::string> options;  // the long options of the answers given
    std::set<int> rejected;             // the questions whose answers were rejected
    std::string log;                    // the questions and the answers
};

dialogue_result run_dialogue(chooser& c, const variant& v, const std::vector<std::string>& args,
                             const scenario& s, const std::string& dir) {
    dialogue_result r;
    live_program program(path_of(v.program), args, s.env, dir);
    size_t seen = 0;
    bool given[QUESTIONS] = {};
    int previous = -1;
    bool previous_given = false;
    for (int reads = 0; program.wait_for_input(20); reads++) {
        if (reads > 400) {
            ADD_FAILURE() << "the dialogue does not end:\n" << r.log;
            break;
        }
        const std::string out = program.output();
        const std::string chunk = out.substr(std::min(seen, out.size()));
        seen = out.size();
        int q = -1;
        size_t at = 0;
        for (int k = 0; k < QUESTIONS; k++) {
            const size_t found = chunk.rfind(questions[k].prompt);
            if (found != std::string::npos && (q < 0 || found >= at)) q = k, at = found;
        }
        if (q < 0) {
            ADD_FAILURE() << "a read with no question before it:\n" << chunk << "\n" << r.log;
            break;
        }
        std::string typed;
        if (q == previous && previous_given) {
            // Asked again at once: our answer was rejected.  The empty
            // answer from here takes what the dialogue offers.
            r.rejected.insert(q);
            previous_given = false;
        } else if (q != OPERATOR && !given[q] && c.coin(0.55)) {
            const answer a = make_answer(c, static_cast<question>(q), v);
            typed = a.typed;
            const std::string option = std::string("--") + questions[q].option;
            if (c.coin(0.5))
                r.options.push_back(option + "=" + a.option);
            else
                r.options.insert(r.options.end(), {option, a.option});
            given[q] = previous_given = true;
        } else {
            previous_given = false;
        }
        previous = q;
        r.log += std::string("  ") + (questions[q].option ? questions[q].option : "key") + ": \"" + typed + "\"\n";
        program.send(typed + "\n");
    }
    r.run = program.finish();
    return r;
}

class Dialogue : public ::testing::TestWithParam<variant> {};

uint64_t seed() {
    const char* s = getenv("ZELK_SCENARIO_SEED");
    return s ? strtoull(s, nullptr, 10) : 20260430;
}
int scenarios() {
    const char* s = getenv("ZELK_SCENARIOS");
    return s ? atoi(s) : 40;
}

TEST_P(Dialogue, BatchWithTheAnswersAsOptionsMakesTheDialoguesFile) {
    const variant& v = GetParam();
    // One stream per program, so that each program's scenarios stay the
    // same when another program's change.
    uint64_t mix = seed();
    for (char ch : v.program + (is_eps(v) ? "eps" : "")) mix = mix * 131 + static_cast<unsigned char>(ch);
    chooser c(mix);
    int compared = 0, refused = 0;
    for (int n = 0; n < scenarios(); n++) {
        const scenario s = make_scenario(c, v);
        scratch_dir asked_dir;
        const std::string asked = asked_dir.path();
        scratch_dir batch_dir;
        const std::string batch = batch_dir.path();
        std::vector<std::string> args = {"data.dat"};
        for (const std::string& dir : {asked, batch}) {
            write_file(dir + "/data.dat", data);
            if (!s.config_name.empty()) write_file(dir + "/" + s.config_name, s.config);
        }
        if (s.named_config) args.push_back("&" + s.config_name);
        args.insert(args.end(), v.extra.begin(), v.extra.end());

        const dialogue_result d = run_dialogue(c, v, args, s, asked);
        std::vector<std::string> batch_args = args;
        batch_args.push_back("--batch");
        batch_args.insert(batch_args.end(), d.options.begin(), d.options.end());
        const run_result b = run_program(path_of(v.program), batch_args, "", s.env, batch);

        std::string command;
        for (const auto& a : batch_args) command += " '" + a + "'";
        SCOPED_TRACE("scenario " + std::to_string(n) + " of " + v.program + " (ZELK_SCENARIO_SEED=" +
                     std::to_string(seed()) + ")\n" + describe(s) + "answers:\n" + d.log + "batch:" + command +
                     "\ndialogue said:\n" + d.run.out + d.run.err + "batch said:\n" + b.out + b.err);
        const auto asked_files = made_files(asked), batch_files = made_files(batch);
        if (!d.rejected.empty()) {
            refused++;
            EXPECT_EQ(b.status, 2);
            // (With several refused, the first the run meets: one read
            // from the command line comes before one checked by a question.)
            bool named = false;
            for (int q : d.rejected) named |= b.err.find(std::string("--") + questions[q].option + ": \"") != std::string::npos;
            EXPECT_TRUE(named) << "the refusal does not name an option whose answer was rejected";
            EXPECT_TRUE(batch_files.empty()) << "a refused run made " << names(batch_files);
        } else {
            compared++;
            EXPECT_EQ(b.status, d.run.status);
            EXPECT_EQ(names(batch_files), names(asked_files));
            for (const auto& [name, content] : asked_files) {
                const auto other = batch_files.find(name);
                if (other != batch_files.end()) {
                    EXPECT_TRUE(other->second == content) << name << " differs";
                }
            }
        }
        if (::testing::Test::HasFailure()) break;  // one scenario's story is enough
    }
    // The scenarios reach both sides: files compared, and answers refused.
    EXPECT_GT(compared, scenarios() / 3);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, Dialogue, ::testing::ValuesIn(variants()), variant_name);

}  // namespace
