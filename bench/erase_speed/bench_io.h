#pragma once
// Small helpers of the erase-speed benchmark: raw files, `key=value` output, memory use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skivo::bench {

// The whole file; throws unless it holds exactly `size` bytes.
std::vector<uint8_t> readFile(const std::string& path, size_t size);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

void printValue(const char* key, double value);
void printValue(const char* key, const std::string& value);

// VmRSS and VmHWM of this process (/proc/self/status), in GB (10^9 bytes).
double residentGb();
double peakResidentGb();
// User + system CPU time of this process so far, in seconds (all threads).
double processCpuSeconds();

} // namespace skivo::bench
