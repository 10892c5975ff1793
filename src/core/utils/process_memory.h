#pragma once

// What this process holds in memory, for measurements (the benchmarks, the start-up probe).
// Header-only and plain C library calls: the probe of a bare Qt window and static
// initialisers use it as well.
//
// The resident size counts every page in memory, including the clean pages of the program's
// and the libraries' files, which the kernel keeps while memory is free and takes back on
// its own. The private memory (`Private_Clean + Private_Dirty` of smaps_rollup) is what this
// process alone holds: its heap, stacks and written data, and the pages of files no other
// process maps. That is what the application spends.

#include <cstdio>
#include <cstring>

struct ProcessMemory {
    long long residentKb = -1;     // VmRSS
    long long peakResidentKb = -1; // VmHWM
    long long privateKb = -1;      // Private_Clean + Private_Dirty

    static double mb(long long kb) { return kb < 0 ? -1.0 : double(kb) / 1024.0; }
    double residentMb() const { return mb(residentKb); }
    double peakResidentMb() const { return mb(peakResidentKb); }
    double privateMb() const { return mb(privateKb); }
};

namespace process_memory_detail {

// Adds the kB of each line of `path` that starts with one of `fields` to the field's total;
// each total stays -1 when its line is missing. False when the file cannot be read.
inline bool readKbFields(const char *path, const char *const *fields, long long *totals, int count) {
    std::FILE *file = std::fopen(path, "r");
    if (!file) return false;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        for (int i = 0; i < count; ++i) {
            const std::size_t length = std::strlen(fields[i]);
            if (std::strncmp(line, fields[i], length) != 0) continue;
            long long kb = 0;
            if (std::sscanf(line + length, "%lld", &kb) == 1) totals[i] = (totals[i] < 0 ? 0 : totals[i]) + kb;
        }
    }
    std::fclose(file);
    return true;
}

} // namespace process_memory_detail

// This process's memory now; a figure that cannot be read is -1 (off Linux, or a kernel
// without smaps_rollup).
inline ProcessMemory readProcessMemory() {
    ProcessMemory memory;
    const char *const statusFields[] = {"VmRSS:", "VmHWM:"};
    long long status[] = {-1, -1};
    process_memory_detail::readKbFields("/proc/self/status", statusFields, status, 2);
    memory.residentKb = status[0];
    memory.peakResidentKb = status[1];
    const char *const rollupFields[] = {"Private_Clean:", "Private_Dirty:"};
    long long rollup[] = {-1, -1};
    process_memory_detail::readKbFields("/proc/self/smaps_rollup", rollupFields, rollup, 2);
    if (rollup[0] >= 0 && rollup[1] >= 0) memory.privateKb = rollup[0] + rollup[1];
    return memory;
}
