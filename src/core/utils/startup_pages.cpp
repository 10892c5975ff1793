#include "core/utils/startup_pages.h"

#if defined(__linux__)
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool readAt(int fd, void *into, std::size_t size, off_t offset) {
    return pread(fd, into, size, offset) == ssize_t(size);
}

struct AddressRange {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// One object the loader mapped: its file, where it sits and its segments as mapped.
struct LoadedObject {
    std::string name; // as the loader names it: empty for the program
    ElfW(Addr) bias = 0;
    std::vector<ElfW(Phdr)> segments;
    bool patchedCode = false;

    // The file it was mapped from; empty when it has none (the kernel's vdso).
    std::string path() const {
        if (name.empty()) return "/proc/self/exe";
        return name.front() == '/' ? name : std::string();
    }
};

// Whether the object had its code patched while loading: then its read-only segments may
// hold written pages, which must not be dropped.
bool patchesItsCode(const LoadedObject &object) {
    for (const ElfW(Phdr) & segment : object.segments) {
        if (segment.p_type != PT_DYNAMIC) continue;
        for (auto *entry = reinterpret_cast<const ElfW(Dyn) *>(object.bias + segment.p_vaddr); entry->d_tag != DT_NULL;
             ++entry) {
            if (entry->d_tag == DT_TEXTREL) return true;
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)) return true;
        }
    }
    return false;
}

// Whether [begin, end) lies in one read-only loaded segment, outside what the loader wrote
// and then made read-only: only such pages are sure to be clean copies of the file.
bool inCleanSegment(const LoadedObject &object, std::uintptr_t begin, std::uintptr_t end) {
    bool inside = false;
    for (const ElfW(Phdr) & segment : object.segments) {
        const std::uintptr_t from = object.bias + segment.p_vaddr;
        const std::uintptr_t to = from + segment.p_memsz;
        if (segment.p_type == PT_GNU_RELRO && begin < to && from < end) return false;
        if (segment.p_type == PT_LOAD && !(segment.p_flags & PF_W) && from <= begin && end <= to) inside = true;
    }
    return inside;
}

// The start-only sections of the object read from its file `fd`, at their addresses in this
// process: its dynamic relocations, which the loader applied when it mapped the object, and
// its static initialisers, which ran then as well. None when the file is no longer the one
// mapped (its program headers differ).
std::vector<AddressRange> startOnlySectionsIn(int fd, const LoadedObject &object) {
    ElfW(Ehdr) header;
    if (!readAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum != object.segments.size() ||
        header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
        return {};
    std::vector<ElfW(Phdr)> filed(header.e_phnum);
    if (!readAt(fd, filed.data(), filed.size() * sizeof(ElfW(Phdr)), off_t(header.e_phoff)) ||
        std::memcmp(filed.data(), object.segments.data(), filed.size() * sizeof(ElfW(Phdr))) != 0)
        return {};
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!readAt(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), off_t(header.e_shoff))) return {};
    const ElfW(Shdr) &namesSection = sections[header.e_shstrndx];
    std::vector<char> names(namesSection.sh_size + 1, '\0');
    if (!readAt(fd, names.data(), namesSection.sh_size, off_t(namesSection.sh_offset))) return {};

    std::vector<AddressRange> found;
    for (const ElfW(Shdr) & section : sections) {
        if (section.sh_name >= namesSection.sh_size || !(section.sh_flags & SHF_ALLOC) || section.sh_size == 0)
            continue;
        const char *name = names.data() + section.sh_name;
        if (std::strcmp(name, ".rela.dyn") == 0 || std::strcmp(name, ".text.startup") == 0) {
            const std::uintptr_t begin = object.bias + section.sh_addr;
            found.push_back({begin, begin + section.sh_size});
        }
    }
    return found;
}

std::vector<AddressRange> startOnlySections(const LoadedObject &object) {
    const std::string path = object.path();
    if (path.empty()) return {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<AddressRange> found = startOnlySectionsIn(fd, object);
    close(fd);
    return found;
}

int collectObject(dl_phdr_info *info, size_t, void *data) {
    auto &objects = *static_cast<std::vector<LoadedObject> *>(data);
    LoadedObject object{info->dlpi_name ? info->dlpi_name : "", info->dlpi_addr,
                        std::vector<ElfW(Phdr)>(info->dlpi_phdr, info->dlpi_phdr + info->dlpi_phnum)};
    object.patchedCode = patchesItsCode(object); // read now: the object cannot leave meanwhile
    objects.push_back(std::move(object));
    return 0;
}

// The whole pages to give back, found without holding the loader's lock (the files are read).
struct Planned {
    std::string name;
    ElfW(Addr) bias;
    std::vector<AddressRange> pages;
};

struct Release {
    const std::vector<Planned> *planned;
    std::size_t released = 0;
};

// Drops the planned pages of the objects still loaded where they were. Runs while the loader
// holds its lock, so no object is unmapped (and its addresses reused) meanwhile.
int releasePlanned(dl_phdr_info *info, size_t, void *data) {
    auto &release = *static_cast<Release *>(data);
    for (const Planned &planned : *release.planned) {
        if (planned.bias != info->dlpi_addr || planned.name != (info->dlpi_name ? info->dlpi_name : "")) continue;
        for (const AddressRange &range : planned.pages)
            if (madvise(reinterpret_cast<void *>(range.begin), range.end - range.begin, MADV_DONTNEED) == 0)
                release.released += range.end - range.begin;
    }
    return 0;
}

} // namespace

std::size_t releaseStartOnlyPages() {
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(collectObject, &objects);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    std::vector<Planned> planned;
    for (const LoadedObject &object : objects) {
        if (object.patchedCode) continue;
        Planned pages{object.name, object.bias, {}};
        for (const AddressRange &section : startOnlySections(object)) {
            // Whole pages only: a page shared with a neighbouring section stays.
            const std::uintptr_t begin = (section.begin + page - 1) & ~(page - 1);
            const std::uintptr_t end = section.end & ~(page - 1);
            if (end > begin && inCleanSegment(object, begin, end)) pages.pages.push_back({begin, end});
        }
        if (!pages.pages.empty()) planned.push_back(std::move(pages));
    }
    Release release{&planned};
    dl_iterate_phdr(releasePlanned, &release);
    return release.released;
}

#else

std::size_t releaseStartOnlyPages() { return 0; }

#endif
