// The part of Google Benchmark's interface that bench/frame_bench.cpp uses, for the WebAssembly tree,
// where the library is not to be had: the same benchmark source compiles both ways. Each benchmark runs
// for at least STREET_BENCH_MIN_TIME seconds of wall time (performance.now() in the page or node) after a
// warm-up, and prints its time per iteration as the library's console report does.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {

// The process's CPU time in seconds under node (all its threads; the engine's compiler is done after
// the warm-up), as the native library's CPU time; -1 elsewhere.
double cpu_seconds();

class State {
public:
    State(int64_t iterations, std::vector<int64_t> args) : max_(iterations), args_(std::move(args)) {}

    // What `for (auto _ : state)` holds; a type with its own constructor, so `_` is no unused variable.
    struct Value {
        Value() {}
        ~Value() {}
    };
    struct Iterator {
        State* state;
        int64_t left;
        bool operator!=(const Iterator&) const { return left > 0 && !state->error_; }
        void operator++() { --left; }
        Value operator*() const { return Value(); }
    };
    Iterator begin() {
        start_ = std::chrono::steady_clock::now();
        cpu_start_ = cpu_seconds();
        return Iterator{this, error_ ? 0 : max_};
    }
    Iterator end() { return Iterator{this, 0}; }

    int64_t range(size_t i = 0) const { return i < args_.size() ? args_[i] : 0; }
    int64_t iterations() const { return max_; }
    void SkipWithError(const char* message) {
        error_ = true;
        message_ = message;
    }
    void SetLabel(const std::string& label) { label_ = label; }
    void SetItemsProcessed(int64_t items) { items_ = items; }

    // What the run found (for the runner).
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    double cpu() const { return cpu_start_ < 0 ? -1 : cpu_seconds() - cpu_start_; }
    bool error_ = false;
    std::string message_, label_;
    int64_t items_ = 0;

private:
    int64_t max_;
    std::vector<int64_t> args_;
    std::chrono::steady_clock::time_point start_{};
    double cpu_start_ = -1;
};

template <class T>
inline void DoNotOptimize(T const& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}
inline void ClobberMemory() { asm volatile("" : : : "memory"); }

namespace internal {

struct Benchmark {
    std::string name;
    void (*function)(State&);
    std::vector<std::vector<int64_t>> args;
    Benchmark* Arg(int64_t a) {
        args.push_back({a});
        return this;
    }
    Benchmark* DenseRange(int64_t first, int64_t last) {
        for (int64_t a = first; a <= last; ++a) args.push_back({a});
        return this;
    }
};

std::vector<Benchmark*>& registry();
Benchmark* add(const char* name, void (*function)(State&));

}  // namespace internal
}  // namespace benchmark

#define STREET_BENCH_CONCAT2(a, b) a##b
#define STREET_BENCH_CONCAT(a, b) STREET_BENCH_CONCAT2(a, b)
#define BENCHMARK(function)                                                                        \
    static ::benchmark::internal::Benchmark* STREET_BENCH_CONCAT(street_bench_, __LINE__) [[maybe_unused]] = \
        ::benchmark::internal::add(#function, function)
