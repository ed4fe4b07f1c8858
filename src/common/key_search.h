// The key search of the browse screens: the user types a key value and the browse jumps
// to the first record whose index key begins with it.
#pragma once

namespace zirm {

// DFINDER: searches through the index order picked by the last key, a function key:
// the order is the last key's absolute code minus `offset` (with offset 3, F5 to F10
// pick orders 1 to 6). The order stays changed. Returns 1 (nothing done: no index key
// for that order, after a short tone) or 2 (the browse must redraw).
int DFINDER(int offset);

// DFINDERX: searches through the current order; the key that started the search is the
// first character of the search value. Returns 1 or 2 as DFINDER.
int DFINDERX();

}  // namespace zirm
