// How many threads work on the files of a folder at once, for the batch
// mode's jobs and the window's folder reading alike.
#pragma once

// The most worker threads a setting may ask for.
constexpr unsigned kMaxWorkerThreads = 256;

// `requested` when above 0; else ZANDREL_WORKERS from the environment when it
// holds a number above 0 (at most kMaxWorkerThreads are taken); else the
// number of processors (1 when that is unknown). Never 0.
unsigned WorkerThreadCount(int requested = 0);

// Whether `text`, the value of ZANDREL_WORKERS, is a worker count the program
// takes: a whole number from 1 to kMaxWorkerThreads, nothing else around it.
bool IsWorkerCountText(const char* text);

// Raises glibc's mapping and trim thresholds once for the process, before
// worker threads start on many small files. Both start at 128 KiB and rise
// only once a mapped block is freed; until then the workers' small files
// trim their arenas after nearly every file: each trim is an madvise that
// stops every other worker's processor to flush its mappings, and the pages
// are faulted in again for the next file. Freeing one mapped block of 4 MiB
// raises both the documented way and keeps them adjusting to larger files as
// before. (Fixing them with mallopt would stop that: 24-megapixel files
// would then be mapped and faulted in anew for every file.) Each thread
// keeps glibc's arena of its own.
void RaiseMallocThresholds();
