// The items of the configuration menu, each group in a file of its own; PCONFIG runs them.
// Each answers how it ends: with Down put into the type-ahead buffer (the menu's light bar
// moves on) or without (the item put its own keys there, or the bar stays).
#pragma once

namespace zirm::config_items {

enum class ItemEnd { Down, Stay };

// Items 1 to 3: company name, address and telephone.
ItemEnd company(int item);
// Item 8: the data directory D_DBLOC.
ItemEnd data_directory();
// Items 13 and 14: colour monitor and high intensity.
ItemEnd color(int item);
// Item 9: 25, 43 or 50 rows.
ItemEnd screen_rows();
// Item 10: the screen font.
ItemEnd screen_font();
// Item 11: the manual list and the viewer.
ItemEnd manuals();
// Item 12: the system screen, with the date and time.
ItemEnd system_screen();

// The shared copy of ZIRMMENU.CFG read back (Esc) or written (a confirmed change).
void restore_shared_config();
void save_shared_config();

}  // namespace zirm::config_items
