// zirmmenu: the menu shell's entry point.
#include <cstdio>

int main() {
  std::fputs(
      "ZIRM MENU: the main menu is not built yet, so the shell cannot start.\n"
      "Only the runtime services exist at this stage; run the test suite to exercise them.\n",
      stderr);
  return 1;
}
