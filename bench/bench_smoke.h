// Smoke mode for the benchmarks: with SKIVO_BENCH_SMOKE=1 in the environment each one runs its
// own measuring code at tiny sizes with few repeats, so that the tests can run every benchmark
// and none stops working unnoticed. Its figures then mean nothing.
#pragma once

#include <cstdlib>
#include <string_view>

namespace skivo::bench {

inline bool smoke() {
    const char* value = std::getenv("SKIVO_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// The benchmark's figure, or the smoke run's.
template <class T> T sized(T full, T tiny) {
    return smoke() ? tiny : full;
}

} // namespace skivo::bench
