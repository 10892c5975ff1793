#pragma once

#include <cstddef>

// Gives back the pages that only the start of the process used, in the program's file and in
// every library loaded so far: the dynamic relocations (.rela.dyn), which the loader applied
// when it mapped each file, and the static initialisers (.text.startup), which ran then as
// well. Both are over once main runs, yet their pages stay mapped, about 3 MB over the
// program and its libraries; the kernel frees its own start-up code the same way. Only pages
// that are clean copies of their file are given back (in a read-only segment the loader
// never wrote, of a file still the one mapped): a later touch reads them back, so this is
// safe at any time after static initialisation. The number of bytes given back; 0 where no
// file can be read as ELF or off Linux.
std::size_t releaseStartOnlyPages();
