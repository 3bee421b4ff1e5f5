#pragma once
// How many processors this process may really use: the machine's count means nothing under
// `taskset` or in a container with a CPU quota, where one inference thread per core of the
// machine runs many times slower than one per usable processor.
#include <optional>
#include <string_view>

namespace skivo {

// The processors of the process's affinity mask, capped by the CPU quota of its control
// group (cgroup v2's cpu.max, or v1's cfs quota and period) rounded up; at least 1.
int usableProcessors();

// A quota in processors from cgroup v2's "cpu.max" text ("max 100000", "150000 100000"), or
// nothing when it sets no limit or cannot be read.
std::optional<double> quotaFromCpuMax(std::string_view text);

// The same from cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us (-1: no limit).
std::optional<double> quotaFromCfs(std::string_view quota, std::string_view period);

} // namespace skivo
