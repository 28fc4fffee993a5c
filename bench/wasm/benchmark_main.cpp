// The runner of the stand-in for Google Benchmark (benchmark/benchmark.h): every registered benchmark, or
// those whose name the regular expression of --benchmark_filter=RE finds, as the library's filter does.
// --benchmark_repetitions=N times each one N times at the count found for it and prints every time.
#include <benchmark/benchmark.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>

// clang-format off
EM_JS(double, street_bench_cpu_seconds, (), {
    if (typeof process == 'undefined' || !process.cpuUsage) return -1;
    const u = process.cpuUsage();
    return (u.user + u.system) / 1e6;
});
// clang-format on

double benchmark::cpu_seconds() { return street_bench_cpu_seconds(); }

namespace benchmark::internal {

std::vector<Benchmark*>& registry() {
    static std::vector<Benchmark*> all;
    return all;
}

Benchmark* add(const char* name, void (*function)(State&)) {
    auto* b = new Benchmark{name, function, {}};
    registry().push_back(b);
    return b;
}

}  // namespace benchmark::internal

namespace {

// One line as the library's console report has it: wall and CPU time per iteration (CPU -1 without it).
void report(const std::string& name, const benchmark::State& state, double seconds, int64_t n) {
    const double cpu = state.cpu();
    std::printf("%-48s %11.1f ns %11.1f ns %12lld %s\n", name.c_str(), seconds * 1e9 / double(n),
                cpu < 0 ? -1.0 : cpu * 1e9 / double(n), (long long)n, state.label_.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string filter;
    int repetitions = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) filter = argv[i] + 19;
        if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) repetitions = std::max(1, std::atoi(argv[i] + 24));
    }
    const std::regex wanted(filter.empty() ? "." : filter);
    const char* min_time = std::getenv("STREET_BENCH_MIN_TIME");
    const double least = min_time ? std::atof(min_time) : 1.0;
    std::printf("%-48s %14s %14s %12s\n", "Benchmark", "Time", "CPU", "Iterations");
    for (benchmark::internal::Benchmark* b : benchmark::internal::registry()) {
        std::vector<std::vector<int64_t>> runs = b->args;
        if (runs.empty()) runs.push_back({});
        for (const std::vector<int64_t>& args : runs) {
            std::string name = b->name;
            for (int64_t a : args) name += "/" + std::to_string(a);
            if (!std::regex_search(name, wanted)) continue;
            // Grows the count until one run lasts long enough, as the library does; the last run counts.
            int64_t n = 1;
            for (;;) {
                benchmark::State state(n, args);
                b->function(state);
                const double s = state.seconds();
                if (state.error_) {
                    std::printf("%-48s ERROR: %s\n", name.c_str(), state.message_.c_str());
                    break;
                }
                if (s >= least || n >= (int64_t(1) << 40)) {
                    report(name, state, s, n);
                    for (int k = 1; k < repetitions; ++k) {
                        benchmark::State again(n, args);
                        b->function(again);
                        report(name, again, again.seconds(), n);
                    }
                    break;
                }
                const double grow = s > 0 ? least * 1.4 / s : 10.0;
                n = std::max<int64_t>(n + 1, int64_t(double(n) * std::min(grow, 10.0)));
            }
        }
    }
    return 0;
}
