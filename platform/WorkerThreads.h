// How many threads work on the files of a folder at once, for the batch
// mode's jobs and the window's folder reading alike.
#pragma once

// `requested` when above 0; else ZANDREL_WORKERS from the environment when it
// holds a number above 0 (at most 256 are taken); else the number of
// processors (1 when that is unknown). Never 0.
unsigned WorkerThreadCount(int requested = 0);
