#pragma once

namespace vesker::platform {

// Gives back what the process holds in memory but will not need for a while, as a resident
// background program does once its window has gone: the free heap goes back to the system,
// and the pages of mapped files (program and library code above all) are let go; they are read
// in again when next used. Nothing the process has written is lost.
void TrimWorkingSet();

// The most heap arenas the process's threads share. The allocator would otherwise give threads
// that allocate at the same time an arena each, up to eight per processor, and keep every arena
// it made to the end: a resident updater starts short-lived threads all day (a socket client, a
// statistics post), and each new high of them at once left one more arena, some 70 kB resident
// and almost empty, for the rest of the run.
inline constexpr int kMostHeapArenas = 2;

// Keeps the threads to kMostHeapArenas arenas. Call it first in main, before any thread starts:
// the allocator fixes its bound once it has made a few arenas.
void LimitHeapArenas();

}  // namespace vesker::platform
