#pragma once

#include <cstddef>

// Gives back the pages of the program's own file that only its start used: the dynamic
// relocations (.rela.dyn), which the loader applied before main, and the static initialisers
// (.text.startup), which ran before main as well. Both are over once main runs, yet their
// pages stay mapped, about 1.7 MB; the kernel frees its own start-up code the same way. The
// pages are clean copies of the file: a later touch reads them back, so this is safe at any
// time after static initialisation. The number of bytes given back; 0 where the program's
// file cannot be read as ELF or off Linux.
std::size_t releaseStartOnlyPages();
