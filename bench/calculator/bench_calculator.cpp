// The parser's cost over the bare arithmetic: each expression is evaluated through
// ExpressionParser and, beside it, the same operations in the same order directly on
// GMP rationals built beforehand. The ratios are printed after the table.
#include "calculator/expression_parser.h"

#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using ombrix::calculator::ExpressionParser;

namespace {

// "a×b÷c" groups joined by "+" or "-": every operator kind, with × and ÷ binding tighter.
struct DecimalTerms {
    std::string text;
    std::vector<mpq_class> values; // a, b, c of each group
    std::vector<char> joins;       // '+' or '-' before each group after the first
};

mpq_class decimalValue(long units, int fractionDigits)
{
    mpz_class den;
    mpz_ui_pow_ui(den.get_mpz_t(), 10, static_cast<unsigned long>(fractionDigits));
    mpq_class v(mpz_class(units), den);
    v.canonicalize();
    return v;
}

std::string decimalText(long units, int fractionDigits)
{
    std::string digits = std::to_string(units);
    if (fractionDigits == 0)
        return digits;
    if (digits.size() <= static_cast<std::size_t>(fractionDigits))
        digits.insert(0, static_cast<std::size_t>(fractionDigits) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(fractionDigits), 1, '.');
    return digits;
}

const DecimalTerms &decimalTerms()
{
    static const DecimalTerms terms = [] {
        DecimalTerms t;
        std::mt19937 rng(20240611);
        std::uniform_int_distribution<long> units(1, 99999);
        std::uniform_int_distribution<int> digits(0, 3);
        const int groups = 10000 / 3 + 1; // 10,002 terms
        for (int g = 0; g < groups; ++g) {
            if (g > 0) {
                const char join = (g % 2) ? '+' : '-';
                t.joins.push_back(join);
                t.text += join;
            }
            for (int k = 0; k < 3; ++k) {
                const long u = units(rng);
                const int d = digits(rng);
                t.values.push_back(decimalValue(u, d));
                if (k == 1)
                    t.text += "\u00D7";
                else if (k == 2)
                    t.text += "\u00F7";
                t.text += decimalText(u, d);
            }
        }
        return t;
    }();
    return terms;
}

struct Products {
    std::string text;
    std::vector<mpq_class> values;
};

const Products &products()
{
    static const Products p = [] {
        Products out;
        gmp_randclass rng(gmp_randinit_default);
        rng.seed(7);
        mpz_class low;
        mpz_ui_pow_ui(low.get_mpz_t(), 10, 199);
        for (int i = 0; i < 60; ++i) {
            const mpz_class n = low + rng.get_z_range(low * 9); // exactly 200 digits
            if (i > 0)
                out.text += "\u00D7";
            out.text += n.get_str();
            out.values.emplace_back(n);
        }
        return out;
    }();
    return p;
}

void BM_DecimalTerms_Parser(benchmark::State &state)
{
    const std::string &text = decimalTerms().text;
    for (auto _ : state) {
        auto r = ExpressionParser("0").evaluate(text);
        benchmark::DoNotOptimize(r);
    }
}

void BM_DecimalTerms_BareGmp(benchmark::State &state)
{
    const DecimalTerms &t = decimalTerms();
    // The same operations in the same order, into one reused temporary: the best a
    // hand-written GMP loop does, so the ratio charges the parser for all it adds.
    mpq_class group;
    for (auto _ : state) {
        mpq_class acc;
        mpq_mul(acc.get_mpq_t(), t.values[0].get_mpq_t(), t.values[1].get_mpq_t());
        mpq_div(acc.get_mpq_t(), acc.get_mpq_t(), t.values[2].get_mpq_t());
        for (std::size_t g = 1; g < t.values.size() / 3; ++g) {
            mpq_mul(group.get_mpq_t(), t.values[3 * g].get_mpq_t(), t.values[3 * g + 1].get_mpq_t());
            mpq_div(group.get_mpq_t(), group.get_mpq_t(), t.values[3 * g + 2].get_mpq_t());
            if (t.joins[g - 1] == '+')
                mpq_add(acc.get_mpq_t(), acc.get_mpq_t(), group.get_mpq_t());
            else
                mpq_sub(acc.get_mpq_t(), acc.get_mpq_t(), group.get_mpq_t());
        }
        benchmark::DoNotOptimize(acc);
    }
}

void BM_Products200_Parser(benchmark::State &state)
{
    const std::string &text = products().text;
    for (auto _ : state) {
        auto r = ExpressionParser("0").evaluate(text);
        benchmark::DoNotOptimize(r);
    }
}

void BM_Products200_BareGmp(benchmark::State &state)
{
    const Products &p = products();
    for (auto _ : state) {
        mpq_class acc = p.values[0];
        for (std::size_t i = 1; i < p.values.size(); ++i)
            acc = acc * p.values[i];
        benchmark::DoNotOptimize(acc);
    }
}

BENCHMARK(BM_DecimalTerms_Parser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecimalTerms_BareGmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Products200_Parser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Products200_BareGmp)->Unit(benchmark::kMicrosecond);

// Console output plus one line per pair: parser time / bare GMP time (goal: within 1.5).
// On a shared machine run --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true:
// the fastest of the interleaved runs of each side is compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            // With --benchmark_repetitions, the fastest repetition of each side: on a
            // shared machine the slower ones measure the neighbours.
            const auto [it, fresh] = times_.try_emplace(r.run_name.function_name, r.GetAdjustedCPUTime());
            if (!fresh)
                it->second = std::min(it->second, r.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char *pair : {"BM_DecimalTerms", "BM_Products200"}) {
            const auto parser = times_.find(std::string(pair) + "_Parser");
            const auto bare = times_.find(std::string(pair) + "_BareGmp");
            if (parser != times_.end() && bare != times_.end() && bare->second > 0)
                std::printf("%s: parser / bare GMP = %.3f\n", pair, parser->second / bare->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
