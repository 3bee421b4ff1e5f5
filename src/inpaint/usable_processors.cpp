/*
 * Starts from the CPUs in the affinity mask and lowers that count to the tightest CPU quota found
 * in the cgroup files. Group paths come from /proc/self/cgroup and are walked upwards under the
 * usual mount points, while the two quota parsers turn file text into a number of processors. A
 * missing or malformed file yields an empty optional and so imposes no limit. Nothing is cached: a
 * later call reads the files again.
 */
#include "inpaint/usable_processors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sched.h>
#include <string>
#include <thread>

namespace skivo {

namespace {

// The files are the kernel's and tiny; a line is all any of them holds.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // A file that can't be opened gives an empty line, which the quota parsers reject, so a mount
    // point that doesn't exist drops out by itself.
    if (in)
        std::getline(in, line);
    return line.substr(0, 256);
}

std::optional<long long> wholeNumber(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "100000" passes, while "max", "12x" and an empty string
    // give nothing.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> quotaOf(long long quota, long long period) {
    // A v1 quota of -1 ends here as no limit, and a zero period never reaches the division.
    if (quota <= 0 || period <= 0)
        return std::nullopt;
    return double(quota) / double(period);
}

// The group's path for a controller ("" for cgroup v2's unified line) in /proc/self/cgroup.
std::optional<std::string> groupPath(std::string_view controller) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    for (int lines = 0; lines < 64 && std::getline(in, line); ++lines) {
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        // A line reads id:names:path, so "0::/a/b" has empty names and yields "/a/b" for the
        // unified hierarchy.
        const std::string_view names(line.data() + first + 1, second - first - 1);
        const bool matches =
            controller.empty() ? names.empty() : names.find(controller) != std::string_view::npos;
        if (matches)
            return line.substr(second + 1);
    }
    return std::nullopt;
}

// The smallest quota on the way from the process's group up to the root: a parent's limit
// holds for all of its children.
std::optional<double> cgroupQuota() {
    std::optional<double> smallest;
    auto keep = [&](std::optional<double> q) {
        // An empty quota leaves the minimum alone, so a level without a limit can't hide a
        // parent's.
        if (q && (!smallest || *q < *smallest))
            smallest = q;
    };
    auto walk = [](std::string path, auto&& visit) {
        for (int depth = 0; depth < 32; ++depth) {
            visit(path);
            if (path.empty() || path == "/")
                return;
            const size_t slash = path.find_last_of('/');
            // From "/a/b" the walk goes to "/a", then to "/", where it ends after the visit.
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    };
    if (const auto unified = groupPath("")) {
        // The unified hierarchy alone, or beside the v1 controllers ("hybrid").
        for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
            walk(*unified, [&](const std::string& p) {
                const std::string folder = std::string(mount) + (p == "/" ? "" : p);
                keep(quotaFromCpuMax(firstLine(folder + "/cpu.max")));
            });
        }
    }
    if (const auto v1 = groupPath("cpu")) {
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
            walk(*v1, [&](const std::string& p) {
                const std::string folder = std::string(mount) + (p == "/" ? "" : p);
                keep(quotaFromCfs(firstLine(folder + "/cpu.cfs_quota_us"),
                                  firstLine(folder + "/cpu.cfs_period_us")));
            });
        }
    }
    return smallest;
}

} // namespace

std::optional<double> quotaFromCpuMax(std::string_view text) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const auto quota = wholeNumber(text.substr(0, space)); // "max" is no number: no limit
    const auto period = wholeNumber(text.substr(space + 1));
    if (!quota || !period)
        return std::nullopt;
    return quotaOf(*quota, *period);
}

std::optional<double> quotaFromCfs(std::string_view quota, std::string_view period) {
    const auto q = wholeNumber(quota);
    const auto p = wholeNumber(period);
    if (!q || !p)
        return std::nullopt;
    return quotaOf(*q, *p);
}

int usableProcessors() {
    int count = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // If the call fails, count stays 0 and the hardware count below takes over.
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0)
        count = CPU_COUNT(&mask);
    if (count <= 0)
        count = static_cast<int>(std::thread::hardware_concurrency());
    // Rounded up, a quota of 1.5 allows 2 processors and 0.5 allows 1; it can only lower the
    // count.
    if (const auto quota = cgroupQuota())
        count = std::min(count, static_cast<int>(std::ceil(*quota)));
    // hardware_concurrency() may return 0 when it can't tell, hence the floor of 1.
    return std::max(1, count);
}

} // namespace skivo
