// The memory that the read caches of open tables and indexes may hold together. By
// default it is an eighth of the machine's memory (at least 64 MB): a table and its
// indexes that fit in it are read from their files once, however large they are, and a
// process with many large tables open still leaves most of the machine to others.
//
// Every cache takes bytes from the budget before it keeps another block or page and
// gives them back when it lets go of them; a cache that is refused reuses its own
// blocks instead of growing.
#pragma once

#include <cstddef>

namespace zirm {

// Takes `bytes` from the budget; false (nothing taken) when that would exceed it.
bool cache_take(size_t bytes);
// Takes `bytes` whether or not the budget allows it: for a cache that must keep what it
// holds until its running operation ends, and makes room right after.
void cache_take_over_limit(size_t bytes);
// Gives back bytes taken earlier.
void cache_give_back(size_t bytes);
// The bytes the caches hold now, and the most they may hold.
size_t cache_bytes_held();
size_t cache_limit();
// Sets the most the caches may hold; 0 puts the default back. Caches that hold more
// shrink as they next make room.
void set_cache_limit(size_t bytes);
// The process-wide state of this file back to the program's start (the limit; the bytes
// held belong to the open tables and indexes, which give them back as they close).
void reset_cache_budget();

}  // namespace zirm
