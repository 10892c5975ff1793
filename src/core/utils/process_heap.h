#pragma once

// The allocator settings of the application's process; call once at the start of main,
// before any thread is started.
//
// A large ledger's pull reads its answer on the network thread, decodes it on a worker and
// maps it on the UI thread. With an arena per thread (the C library's default) each arena
// keeps the memory its thread freed for that thread alone, so the process holds the pull's
// peak several times over long after it ended (about 320 MB at the seller dashboard with
// 10,000 transactions). One arena lets the UI thread reuse what the worker freed, and blocks
// of 128 KB and more are mapped on their own, so the large transient buffers (the answer's
// bytes, the decoded document, the lists) go back to the system when freed instead of
// staying in the heap. Does nothing where the C library has no such settings.
void configureProcessHeap();

// Gives the heap's free pages back to the system. Freed small blocks otherwise stay in the
// process wherever a live block sits above them; call it after letting go of a large set of
// small objects (a decoded ledger list). Takes a few milliseconds: call it off the UI thread.
// Does nothing where the C library has no such call.
void returnFreeHeapPages();
