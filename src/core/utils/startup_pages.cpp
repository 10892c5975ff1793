#include "core/utils/startup_pages.h"

#if defined(__linux__)
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The program's load address: the first object dl_iterate_phdr reports is the program.
int programLoadBias(dl_phdr_info *info, size_t, void *data) {
    *static_cast<ElfW(Addr) *>(data) = info->dlpi_addr;
    return 1;
}

bool readAt(int fd, void *into, std::size_t size, off_t offset) {
    return pread(fd, into, size, offset) == ssize_t(size);
}

struct StartOnlySection {
    std::uintptr_t address;
    std::size_t size;
};

// The start-only sections of the program's file, at their addresses in this process.
std::vector<StartOnlySection> startOnlySections(int fd) {
    ElfW(Ehdr) header;
    if (!readAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
        return {};
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!readAt(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), off_t(header.e_shoff))) return {};
    const ElfW(Shdr) &namesSection = sections[header.e_shstrndx];
    std::vector<char> names(namesSection.sh_size + 1, '\0');
    if (!readAt(fd, names.data(), namesSection.sh_size, off_t(namesSection.sh_offset))) return {};

    ElfW(Addr) bias = 0;
    dl_iterate_phdr(programLoadBias, &bias);
    std::vector<StartOnlySection> found;
    for (const ElfW(Shdr) & section : sections) {
        if (section.sh_name >= namesSection.sh_size || !(section.sh_flags & SHF_ALLOC) || section.sh_size == 0)
            continue;
        const char *name = names.data() + section.sh_name;
        if (std::strcmp(name, ".rela.dyn") == 0 || std::strcmp(name, ".text.startup") == 0)
            found.push_back({std::uintptr_t(bias + section.sh_addr), std::size_t(section.sh_size)});
    }
    return found;
}

} // namespace

std::size_t releaseStartOnlyPages() {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::vector<StartOnlySection> sections = startOnlySections(fd);
    close(fd);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    std::size_t released = 0;
    for (const StartOnlySection &section : sections) {
        // Whole pages only: a page shared with a neighbouring section stays.
        const std::uintptr_t begin = (section.address + page - 1) & ~(page - 1);
        const std::uintptr_t end = (section.address + section.size) & ~(page - 1);
        if (end > begin && madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED) == 0)
            released += end - begin;
    }
    return released;
}

#else

std::size_t releaseStartOnlyPages() { return 0; }

#endif
