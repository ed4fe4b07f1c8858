/*
 * Implements the browse key helpers and registers each one as a procedure under its name. The
 * wrappers read their arguments through int_arg and return a logical, a number or "". The hot-key
 * loops run over key codes -7 to -1, which are F8 to F2.
 */
#include "common/browse_keys.h"

#include <vector>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/ui/forms.h"

namespace zirm {

namespace {

constexpr int kFirstDataKey = 32;
constexpr int kLastDataKey = 248;
// F2 to F8 as the wait state gives them, and as one-byte codes from the type-ahead buffer.
constexpr int kF2 = -1;
constexpr int kF8 = -7;
constexpr int kF8Byte = 249;
constexpr int kF2Byte = 255;
constexpr const char* kClearGets = "CLEAR_GETS";

Value ISDATA_proc(std::vector<Value>& args) { return Value::logical(ISDATA(int_arg(args, 0, 0))); }

Value CLEAR_GETS_proc(std::vector<Value>&) {
  CLEAR_GETS();
  return Value::character("");
}

Value XKEY_CLEAR_proc(std::vector<Value>&) {
  XKEY_CLEAR();
  return Value::number(0);
}

Value XKEY_NORM_proc(std::vector<Value>&) {
  XKEY_NORM();
  return Value::number(0);
}

Value MENU_KEY_proc(std::vector<Value>&) { return Value::number(MENU_KEY()); }

}  // namespace

// ";" is excluded from 32-248, and 249-255 are left out because they are the one-byte function key
// codes.
bool ISDATA(int key) { return key >= kFirstDataKey && key <= kLastDataKey && key != ';'; }

void CLEAR_GETS() { discard_fields(); }

void XKEY_CLEAR() {
  for (int key = kF8; key <= kF2; ++key) set_hot_key(key, kClearGets);
}

void XKEY_NORM() {
  for (int key = kF8; key <= kF2; ++key) set_hot_key(key, "");
}

int function_key_number(int key) {
  if (key == keys::kF1) return 1;
  // F2 to F8 arrive as -1 to -7: 1 - (-1) = 2 up to 1 - (-7) = 8. As bytes, 257 - 255 = 2 for F2
  // and 257 - 249 = 8 for F8.
  if (key >= kF8 && key <= kF2) return 1 - key;
  if (key >= kF8Byte && key <= kF2Byte) return 257 - key;
  return 0;
}

int MENU_KEY() { return function_key_number(number_var("KEYSTROKE", 0)); }

ZIRM_PROCEDURE(ISDATA, ISDATA_proc);
ZIRM_PROCEDURE(CLEAR_GETS, CLEAR_GETS_proc);
ZIRM_PROCEDURE(XKEY_CLEAR, XKEY_CLEAR_proc);
ZIRM_PROCEDURE(XKEY_NORM, XKEY_NORM_proc);
ZIRM_PROCEDURE(MENU_KEY, MENU_KEY_proc);

}  // namespace zirm
