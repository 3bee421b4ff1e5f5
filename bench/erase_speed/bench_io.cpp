/*
 * Moves raw bytes to and from files, prints figures as they are measured, and samples this
 * process's memory and CPU time. File errors are thrown as runtime_error, whereas a status line
 * that is not found reads as 0.
 */
#include "bench_io.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>

namespace skivo::bench {
namespace {

// A "Name:   123 kB" line of /proc/self/status, in GB.
double statusGb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        // The key is read up to whitespace, so `name` must include the colon.
        if (key == name) {
            double kb = 0;
            in >> kb;
            // The kernel's kB is 1024 bytes: 1000000 kB gives 1.024 GB.
            return kb * 1024.0 / 1e9;
        }
        // Skips the rest of the line, so the next word read is again a key.
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

} // namespace

std::vector<uint8_t> readFile(const std::string& path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A failed open sets failbit without eofbit, so it throws here, before the size check.
    if (!in.good() && !in.eof())
        throw std::runtime_error("cannot read " + path);
    if (bytes.size() != size)
        throw std::runtime_error(path + " does not hold " + std::to_string(size) + " bytes");
    return bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void printValue(const char* key, double value) {
    std::printf("%s=%.6g\n", key, value);
    // Piped output is block-buffered; flushing keeps the figures already printed if a later step
    // crashes.
    std::fflush(stdout);
}

void printValue(const char* key, const std::string& value) {
    std::printf("%s=%s\n", key, value.c_str());
    std::fflush(stdout);
}

double residentGb() {
    return statusGb("VmRSS:");
}
double peakResidentGb() {
    return statusGb("VmHWM:");
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // 2 s and 500000 us give 2.5.
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace skivo::bench
