/*
 * Drives the form engine through a scripted type-ahead. Each test sets memory variables, places
 * fields with place_field (optionally a picture, a validation expression and a visibility), queues
 * keys, then calls read_form. It then checks the stored variables, LASTKEY, what is left in the
 * type-ahead, and the screen's text and colours. The F10 hot key from FormFixture runs on_peek
 * while a form is still open, so a test can look at the screen and cursor in mid-edit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/form_fixture.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

using namespace keys;

// Adds nothing to FormFixture; it gives the tests below one fixture name.
class FormsTest : public FormFixture {};

// One field edited by a scripted type-ahead; the variable afterwards.
struct EditCase {
  const char* name;
  const char* initial;
  // An empty picture means no template, so every position takes any character, as the first cases
  // show.
  const char* picture;
  // Raw key codes pushed one by one; the last must be the key that ends the form, since the loop
  // compares LASTKEY with keys.back().
  std::vector<int> keys;
  // The whole text of V afterwards, trailing blanks included, because the field keeps the
  // variable's width.
  const char* expected;
};

// Each byte is taken as unsigned so characters above 127 stay positive, then the extra key codes
// follow; chars("J", {kEnter}) gives {'J', kEnter}.
std::vector<int> chars(const char* text, std::vector<int> after = {}) {
  std::vector<int> out;
  for (const char* c = text; *c; ++c) out.push_back(static_cast<unsigned char>(*c));
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

// Returns its argument unchanged, so a braced list mixing key codes and character literals can
// stand where chars() would otherwise be used.
std::vector<int> seq(std::vector<int> keys) { return keys; }

TEST_F(FormsTest, EditingKeysOnCharacterFields) {
  const std::vector<EditCase> cases = {
      {"overwrite", "hello     ", "", chars("J", {kEnter}), "Jello     "},
      {"refused at a digit position", "   ", "999", chars("1a2", {kEnter}), "12 "},
      {"right and left", "abcdef", "", seq({kRight, kRight, kLeft, 'X', kEnter}), "aXcdef"},
      {"backspace at the end of the text", "hello     ", "", seq({kEnd, kBackspace, kEnter}), "hell      "},
      {"backspace on the first position does nothing", "hello", "", seq({kBackspace, kEnter}), "hello"},
      {"delete under the cursor", "hello     ", "", seq({kDel, kEnter}), "ello      "},
      {"ctrl-t deletes the word to the right", "one two   ", "", seq({kCtrlT, kEnter}), "two       "},
      {"ctrl-y deletes to the end", "one two   ", "", seq({kRight, kRight, kCtrlY, kEnter}), "on        "},
      {"ctrl-u undoes the field", "hello", "", chars("xyz", {kCtrlU, kEnter}), "hello"},
      {"ctrl-right goes to the next word", "one two", "", seq({kCtrlRight, 'X', kEnter}), "one Xwo"},
      {"ctrl-left goes to the previous word", "one two", "", seq({kEnd, kCtrlLeft, 'X', kEnter}), "one Xwo"},
      {"home after moving", "abc", "", seq({kRight, kRight, kHome, 'Z', kEnter}), "Zbc"},
      {"end goes after the last non-blank", "ab   ", "", seq({kEnd, 'c', kEnter}), "abc  "},
      {"literals are skipped and stored", "            ", "XXXXX-XXXXXX", chars("12345678901"), "12345-678901"},
      {"upper-case positions", "       ", "!!!!!!!", chars("abcdefg"), "ABCDEFG"},
      {"upper-case function with a blank ending it", "     ", "@!S30 ", chars("abc", {kEnter}), "ABC  "},
      {"K clears on a first character", "old value ", "@KS10", chars("new", {kEnter}), "new       "},
      {"K does not clear after a move", "old value ", "@KS10", seq({kRight, 'X', kEnter}), "oXd value "},
      {"Y takes only Y or N", "N", "Y", chars("xy"), "Y"},
      {"R keeps literals out of the value", "1234", "@R 99-99", chars("5678"), "5678"},
      {"letters only", "   ", "@A", chars("a1bc"), "abc"},
      {"template shorter than the value keeps the rest", "abcdef", "XXX", chars("xyz"), "xyzdef"},
      {"typing at Ctrl-keys that are no edit keys changes nothing", "abc", "", seq({kTab, kEnter}), "abc"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs before every case, since all the cases share one test body and one form state.
    reset_forms();
    set_var("V", Value::character(c.initial));
    place_field(5, 10, "V", c.picture);
    for (int k : c.keys) typeahead_push(k);
    read_form();
    EXPECT_EQ(text_var("V"), c.expected);
    // Checks that every queued key was consumed.
    EXPECT_EQ(typeahead_size(), 0u) << "the form ended before its last key";
    // Cases without a closing Enter, such as the full template or the Y picture, end by filling
    // the last position, so their last typed character is LASTKEY.
    EXPECT_EQ(LASTKEY(), c.keys.back());
  }
}

TEST_F(FormsTest, InsertModeMovesTheRestRightAndPersists) {
  set_var("V", Value::character("hello "));
  place_field(5, 10, "V");
  // Ins turns insert mode on; "J" then pushes "hello " right and the trailing blank falls off the
  // six-character field, giving "Jhello".
  press({kIns, "J", kEnter});
  read_form();
  EXPECT_EQ(text_var("V"), "Jhello");
  EXPECT_TRUE(READINSERT());
  EXPECT_EQ(text(0, 60, 3), "Ins");  // the scoreboard is on by default

  set_var("W", Value::character("abc"));
  place_field(6, 10, "W");
  // Insert mode is still on from the first form, so "X" shifts "abc" to "Xab"; the Ins after it
  // turns the mode off, which READINSERT and the blank scoreboard then show.
  press({"X", kIns, kEnter});
  read_form();
  EXPECT_EQ(text_var("W"), "Xab");
  EXPECT_FALSE(READINSERT());
  EXPECT_EQ(text(0, 60, 3), "   ");
}

TEST_F(FormsTest, ScoreboardOffLeavesRowZeroAlone) {
  // With the scoreboard off, toggling insert mode must not write "Ins" over row 0.
  settings().scoreboard = false;
  say(0, 55, "HEADER-TEXT-HERE");
  set_var("V", Value::character("abc"));
  place_field(5, 10, "V");
  press({kIns, kEnter});
  read_form();
  EXPECT_EQ(text(0, 55, 16), "HEADER-TEXT-HERE");
  // Turns insert mode back off, since it stays on after the form.
  READINSERT(false);
}

TEST_F(FormsTest, FullUpperCaseFieldEndsTheFormOnItsLastCharacter) {
  set_var("TPASSWORD", Value::character("       "));
  place_field(16, 23, "TPASSWORD", "!!!!!!!");
  // The seventh typed character fills the seven upper-case positions and ends the form, leaving
  // the four keys of "more" in the type-ahead.
  press({"secretx", "more"});
  read_form();
  EXPECT_EQ(text_var("TPASSWORD"), "SECRETX");
  EXPECT_EQ(LASTKEY(), 'x');
  EXPECT_EQ(typeahead_size(), 4u);
  EXPECT_EQ(text(16, 23, 7), "SECRETX");
  // After the form ends, the field is redrawn in the unselected colour.
  EXPECT_EQ(attr(16, 23), kUnsel);
}

TEST_F(FormsTest, FieldsShowUnselectedAndTheEditedOneEnhanced) {
  set_var("A", Value::character("first"));
  set_var("B", Value::character("second"));
  place_field(3, 10, "A");
  place_field(4, 10, "B");
  EXPECT_EQ(text(3, 10, 5), "first");
  EXPECT_EQ(attr(3, 10), kUnsel);
  EXPECT_EQ(attr(4, 15), kUnsel);
  // Column 15 is just past "first", which covers columns 10 to 14, so it must not carry the field
  // colour.
  EXPECT_NE(attr(3, 15), kUnsel) << "nothing drawn past the field";

  std::vector<uint8_t> seen;
  on_peek = [&] {
    seen = {attr(3, 10), attr(3, 14), attr(4, 10), attr(4, 15)};
    EXPECT_EQ(screen().cursor_row(), 4);
    EXPECT_EQ(screen().cursor_col(), 11);
  };
  // Down moves to B and Right to its second position, so at F10 the cursor is at row 4, column 11
  // and only B is enhanced.
  press({kDown, kRight, kPeekKey, kEnter});
  read_form();
  // Columns 14 and 15 are the last positions of A (five wide) and B (six wide), so the whole width
  // of each field is checked.
  EXPECT_EQ(seen, (std::vector<uint8_t>{kUnsel, kUnsel, kEnh, kEnh}));
  EXPECT_EQ(attr(3, 10), kUnsel);
  EXPECT_EQ(attr(4, 10), kUnsel);
  EXPECT_EQ(LASTKEY(), kEnter);
}

TEST_F(FormsTest, IntensityOffShowsFieldsInTheStandardColour) {
  // With intensity off, unselected fields use the standard colour, while the field being edited is
  // still enhanced.
  settings().intensity = false;
  set_var("A", Value::character("abc"));
  place_field(3, 10, "A");
  EXPECT_EQ(attr(3, 10), kStd);
  uint8_t editing = 0;
  on_peek = [&] { editing = attr(3, 10); };
  press({kPeekKey, kEnter});
  read_form();
  EXPECT_EQ(editing, kEnh);
  EXPECT_EQ(attr(3, 10), kStd);
}

TEST_F(FormsTest, DownOnTheLastFieldStaysAndEnterEnds) {
  set_var("A", Value::character("aaa"));
  set_var("B", Value::character("bbb"));
  place_field(3, 10, "A");
  place_field(4, 10, "B");
  // The two extra Downs on B do nothing, "z" overwrites B's first character, and Enter on the last
  // field ends the form; UPDATED is true because B changed.
  press({kDown, kDown, kDown, "z", kEnter});
  read_form();
  EXPECT_EQ(text_var("A"), "aaa");
  EXPECT_EQ(text_var("B"), "zbb");
  EXPECT_EQ(LASTKEY(), kEnter);
  EXPECT_TRUE(UPDATED());
}

TEST_F(FormsTest, UpOnTheFirstFieldStaysAndCtrlHomeGoesToTheFirst) {
  set_var("A", Value::character("aaa"));
  set_var("B", Value::character("bbb"));
  set_var("C", Value::character("ccc"));
  place_field(3, 10, "A");
  place_field(4, 10, "B");
  place_field(5, 10, "C");
  // Up on A stays; two Downs reach C; Ctrl-Home back to A; Up from B returns to A.
  press({kUp, "1", kDown, kDown, "3", kCtrlHome, "x", kDown, kUp, "y", kPgDn});
  read_form();
  // Trace: "1" went into A, "3" into C, and Ctrl-Home brought back A, where "x" replaced the "1";
  // the "y" typed after Up from B then replaced the "x", giving "yaa".
  EXPECT_EQ(text_var("A"), "yaa");
  EXPECT_EQ(text_var("C"), "3cc");
  EXPECT_EQ(LASTKEY(), kPgDn);
}

TEST_F(FormsTest, EscKeepsEarlierFieldsAndPutsTheCurrentOneBack) {
  set_var("A", Value::character("aaa"));
  set_var("B", Value::character("bbb"));
  set_var("C", Value::character("ccc"));
  place_field(3, 10, "A");
  place_field(4, 10, "B");
  place_field(5, 10, "C");
  // Enter stores "xaa" and moves to B; "y" is typed into B, but Esc leaves B's variable as it was,
  // and C is never reached.
  press({"x", kEnter, "y", kEsc});
  read_form();
  EXPECT_EQ(text_var("A"), "xaa");
  EXPECT_EQ(text_var("B"), "bbb");
  EXPECT_EQ(text_var("C"), "ccc");
  EXPECT_EQ(LASTKEY(), kEsc);
  // Still true, because A was stored with a change before the Esc.
  EXPECT_TRUE(UPDATED());
  // The typed "y" is gone from the screen as well: B is redrawn with its stored value in the
  // unselected colour.
  EXPECT_EQ(text(4, 10, 3), "bbb");
  EXPECT_EQ(attr(4, 10), kUnsel);
}

TEST_F(FormsTest, PageKeysAndCtrlWEndAfterStoringTheCurrentField) {
  for (int key : {kPgUp, kPgDn, kCtrlW}) {
    SCOPED_TRACE(key);
    // Each pass places its own fields and puts A back to "aaa", so the expectation "qaa" holds for
    // every ending key.
    set_var("A", Value::character("aaa"));
    set_var("B", Value::character("bbb"));
    place_field(3, 10, "A");
    place_field(4, 10, "B");
    press({"q", key});
    read_form();
    EXPECT_EQ(text_var("A"), "qaa");
    EXPECT_EQ(text_var("B"), "bbb");
    EXPECT_EQ(LASTKEY(), key);
  }
}

TEST_F(FormsTest, UnchangedFormIsNotUpdated) {
  set_var("A", Value::character("aaa"));
  place_field(3, 10, "A");
  // Right moves onto the second "a", and typing "a" there leaves the value as it was, so UPDATED
  // stays false both from the call and through the expression evaluator.
  press({kRight, "a", kEnter});  // the same character typed over itself
  read_form();
  EXPECT_FALSE(UPDATED());
  EXPECT_FALSE(evaluate("UPDATED()").boolean());
}

TEST_F(FormsTest, ValidationKeepsTheCursorInAnEmptyFieldButEscLeaves) {
  set_var("THEDB", Value::character("          "));
  place_field(11, 10, "THEDB", "@S30", "!EMPTY(thedb)");
  // Enter, a second Enter and PgDn are each refused, because !EMPTY(thedb) fails on an all-blank
  // value; only Esc leaves, and nothing is stored.
  press({kEnter, kEnter, kPgDn, kEsc});
  read_form();
  EXPECT_EQ(text_var("THEDB"), "          ");
  EXPECT_EQ(LASTKEY(), kEsc);

  // The field is placed again because the first read has ended; here the first Enter is refused,
  // then "x" makes the value non-blank and the next Enter passes.
  place_field(11, 10, "THEDB", "@S30", "!EMPTY(thedb)");
  press({kEnter, "x", kEnter});
  read_form();
  EXPECT_EQ(text_var("THEDB"), "x         ");
  EXPECT_EQ(LASTKEY(), kEnter);
}

TEST_F(FormsTest, ValidationSeesTheStoredValueAndRunsOnEveryWayOut) {
  std::vector<std::string> seen;
  register_procedure("T_CHECK", [&](std::vector<Value>&) {
    seen.push_back(text_var("A"));
    // seen.size() is 2 only on the second call, so only that call returns false.
    return Value::logical(seen.size() != 2);  // the second check fails
  });
  set_var("A", Value::character("aaa"));
  set_var("B", Value::character("bbb"));
  place_field(3, 10, "A", "", "T_CHECK()");
  place_field(4, 10, "B");
  press({"x", kDown, kUp, "y", kDown, kDown, kEnter});
  read_form();
  // Removed after the read, so the procedure that captures the local seen does not stay registered
  // once the test returns.
  unregister_procedure("T_CHECK");
  // Down checks "xaa"; Up from B re-enters A; Down checks "yaa" and fails, so the second
  // Down checks again; Enter on B ends the form.
  EXPECT_EQ(seen, (std::vector<std::string>{"xaa", "yaa", "yaa"}));
  EXPECT_EQ(text_var("A"), "yaa");
}

TEST_F(FormsTest, NonLogicalValidationResultFails) {
  set_var("A", Value::character("aaa"));
  // The validation is the string literal "yes"; a non-logical result counts as a failure, so Enter
  // is refused and only Esc ends the form.
  place_field(3, 10, "A", "", "\"yes\"");
  press({kEnter, kEsc});
  read_form();
  EXPECT_EQ(LASTKEY(), kEsc);
}

TEST_F(FormsTest, EscAfterAFailedCheckPutsTheStoredValueBack) {
  set_var("A", Value::character("aaa"));
  place_field(3, 10, "A", "", ".F.");
  // The check runs on the stored value, so "zaa" is stored before .F. refuses it; Esc then puts
  // back "aaa".
  press({"z", kEnter, kEsc});
  read_form();
  EXPECT_EQ(text_var("A"), "aaa");
}

TEST_F(FormsTest, ValidationThatChangesItsFieldIsShownAfterAFailedCheck) {
  // The way the table picker pads a name it refused: the field shows what it stored.
  register_procedure("T_PAD", [](std::vector<Value>&) {
    // Reads THEDB as stored from the field ("ab" typed over four blanks), upper-cases its trimmed
    // text and adds six blanks, so the variable becomes "AB" plus six spaces.
    memvars().assign("THEDB", Value::character(upper(rtrim(memvars().find("THEDB")->text())) + std::string(6, ' ')));
    return Value::logical(false);
  });
  set_var("THEDB", Value::character("    "));
  place_field(3, 10, "THEDB", "", "T_PAD()");
  std::string shown;
  on_peek = [&] { shown = text(3, 10, 10); };
  press({"ab", kEnter, kPeekKey, kEsc});
  read_form();
  unregister_procedure("T_PAD");
  // F10 after the refused Enter shows "AB" and blanks across the ten columns read, that is, what
  // T_PAD stored rather than what was typed.
  EXPECT_EQ(shown, "AB        ");
  // Esc puts back the value the variable held before the form, four blanks.
  EXPECT_EQ(text_var("THEDB"), "    ");
}

TEST_F(FormsTest, HotKeyThatDiscardsEndsTheFormWithoutStoring) {
  register_procedure("T_DISCARD", [](std::vector<Value>&) {
    discard_fields();
    return Value::character("");
  });
  // Key code -1 is bound to T_DISCARD; calling discard_fields from a hot key ends the form at
  // once.
  set_hot_key(-1, "T_DISCARD");
  set_var("A", Value::character("aaa"));
  set_var("B", Value::character("bbb"));
  place_field(3, 10, "A");
  place_field(4, 10, "B");
  // Enter stores "xaa" in A; -1 arrives while B holds "y", so B is never stored and the three keys
  // of "zzz" stay queued.
  press({"x", kEnter, "y", -1, "zzz"});
  read_form();
  unregister_procedure("T_DISCARD");
  EXPECT_EQ(text_var("A"), "xaa");
  EXPECT_EQ(text_var("B"), "bbb");
  EXPECT_EQ(LASTKEY(), -1);
  EXPECT_EQ(typeahead_size(), 3u);
  EXPECT_EQ(pending_field_count(), 0u);
}

TEST_F(FormsTest, HotKeyGetsTheProcedureLineAndVariableAndEditingGoesOn) {
  ProcFrame frame("GETPASS");
  frame.at(42);
  set_var("PASSWORD", Value::character("       "));
  // The lower-case name is reported upper-cased, both in the third hot-key argument and by
  // READVAR.
  place_field(5, 10, "password", "!!!!!!!");
  std::string readvar_inside;
  on_peek = [&] {
    readvar_inside = evaluate("READVAR()").text();
    // The "c" typed after the hot key still lands on the third position, giving "ABC    ", because
    // the cursor is restored.
    screen().set_cursor(0, 0);  // the cursor is put back after the procedure
  };
  press({"ab", kPeekKey, "c", kEnter});
  read_form();
  ASSERT_EQ(peek_args.size(), 3u);
  EXPECT_EQ(peek_args[0].text(), "GETPASS");
  EXPECT_EQ(peek_args[1].num(), 42);
  EXPECT_EQ(peek_args[2].text(), "PASSWORD");
  EXPECT_EQ(readvar_inside, "PASSWORD");
  EXPECT_EQ(text_var("PASSWORD"), "ABC    ");
  // READVAR is empty again once the form has ended.
  EXPECT_EQ(READVAR(), "");
}

TEST_F(FormsTest, ScrollingFieldShowsItsWidthAndFollowsTheCursor) {
  std::string value;
  // A 70-character value, so only part of it fits in the 30-column window.
  for (int i = 0; i < 7; ++i) value += "ABCDEFGHIJ";
  set_var("NAME", Value::character(value));
  // Row 8 is filled with dots in a marker attribute, so the test can see where the field's drawing
  // stops.
  for (int c = 0; c < 80; ++c) screen().put(8, c, Cell{'.', 0x02});
  place_field(8, 10, "NAME", "@S30");
  // @S30 shows only the first 30 of the 70 characters, so column 40 still holds a dot.
  EXPECT_EQ(text(8, 10, 31), value.substr(0, 30) + ".");
  std::string shown;
  int cursor_col = -1;
  on_peek = [&] {
    shown = text(8, 10, 31);
    cursor_col = screen().cursor_col();
  };
  press({"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kPeekKey, kEnter});
  read_form();
  // After 30 typed characters the cursor is on value position 31 and the window has scrolled by
  // one: it shows 29 "x" and then the "A" at index 30, with the cursor at column 10 + 29 = 39.
  EXPECT_EQ(shown, std::string(29, 'x') + "A.");
  EXPECT_EQ(cursor_col, 39);
  EXPECT_EQ(text_var("NAME"), std::string(30, 'x') + value.substr(30));
  // On leaving, the field is shown again from the value's first position.
  EXPECT_EQ(text(8, 10, 31), std::string(30, 'x') + ".") << "shown again from its start";
}

// A password field being set shows one "*" for each character up to the last that is not
// blank, before, while and after it is edited; its characters never reach the screen.
TEST_F(FormsTest, MaskedFieldShowsOneStarPerCharacterAndNeverTheCharacters) {
  set_var("PASS", Value::character("AB     "));
  // @K clears the field on the first typed character, and ! upper-cases; the visibility is passed
  // after an empty validation.
  place_field(5, 10, "PASS", "@K !!!!!!!", {}, FieldVisibility::Masked);
  // "AB     " shows two stars: one for each character up to the last non-blank.
  EXPECT_EQ(text(5, 10, 7), "**     ");
  std::string shown;
  on_peek = [&] { shown = text(5, 10, 7); };
  press({"xyz", kPeekKey, kEnter});
  read_form();
  // "x" cleared the old value through K, so three stars stand for "XYZ".
  EXPECT_EQ(shown, "***    ");
  EXPECT_EQ(text_var("PASS"), "XYZ    ");
  EXPECT_EQ(text(5, 10, 7), "***    ");
  // Scans every row for any typed or stored letter of the password.
  for (int row = 0; row <= screen().max_row(); ++row) {
    EXPECT_EQ(row_text(row).find_first_of("XYZxyz"), std::string::npos) << row_text(row);
  }
}

// Typing never runs on into a field that does not show what it holds: the character
// that fills the field before it stays there with a tone, so does the cursor, at the
// field's end, and each further character is refused with a tone, until a key moves the
// cursor. Typing into a field before a shown one still runs on.
TEST_F(FormsTest, TypingStopsAtTheEndOfAFieldBeforeAHiddenOrMaskedOne) {
  for (const FieldVisibility secret : {FieldVisibility::Hidden, FieldVisibility::Masked}) {
    SCOPED_TRACE(secret == FieldVisibility::Hidden ? "hidden" : "masked");
    // Cleared on each pass, so the tone count below belongs to one pass.
    sound.tones.clear();
    set_var("NAME", Value::character("     "));
    set_var("PASS", Value::character("       "));
    set_var("DESC", Value::character("      "));
    set_var("NOTE", Value::character("    "));
    // NAME covers columns 0 to 4 and PASS starts at column 10 on the same row.
    place_field(3, 0, "NAME", "");
    place_field(3, 10, "PASS", "", {}, secret);
    place_field(4, 0, "DESC", "");
    place_field(4, 10, "NOTE", "");
    int row = -1;
    int col = -1;
    std::string pass_shown;
    on_peek = [&] {
      row = screen().cursor_row();
      col = screen().cursor_col();
      pass_shown = text(3, 10, 7);
    };
    // "abcde" fills NAME, "fgh" goes nowhere; Backspace takes the "e" back and "Z" fills
    // the field again; Down goes on into the password; DESC, filled, runs on into NOTE.
    press({"abcdefgh", kPeekKey, kBackspace, "Z", kDown, "pw", kDown, "desc12note"});
    read_form();
    EXPECT_EQ(row, 3);
    // The cursor stays at column 5, just past NAME's last position, instead of going on into PASS.
    EXPECT_EQ(col, 5);
    EXPECT_EQ(pass_shown, std::string(7, ' '));
    EXPECT_EQ(text_var("NAME"), "abcdZ");
    EXPECT_EQ(text_var("PASS"), "pw     ");
    EXPECT_EQ(text_var("DESC"), "desc12");
    EXPECT_EQ(text_var("NOTE"), "note");
    const std::vector<RecordingSoundSink::Tone> tones = sound.tones;
    // One tone for the "e" that fills NAME, three for the refused "f", "g" and "h", and one for
    // the "Z" that fills it again; DESC running on into NOTE makes none.
    ASSERT_EQ(tones.size(), 5u);
    for (const auto& t : tones) EXPECT_EQ(t.frequency_hz, 2323);
  }
}

TEST_F(FormsTest, NumericEntry) {
  struct NumCase {
    const char* name;
    double initial;
    const char* picture;
    std::vector<int> keys;
    double expected;
  };
  // Trace of "a move first keeps the digits": 12.5 shows as " 12.50"; Right moves off the leading
  // blank onto "1" without clearing, and "9" overwrites it, giving " 92.50".
  const std::vector<NumCase> cases = {
      {"first digit clears", 12.5, "", chars("7", {kEnter}), 7},
      {"decimal point key moves to the decimals", 12.5, "", chars("3.2", {kEnter}), 3.2},
      {"point first", 12.5, "", chars(".5", {kEnter}), 0.5},
      {"sign", 12.5, "", chars("-4", {kEnter}), -4},
      {"a move first keeps the digits", 12.5, "", seq({kRight, '9', kEnter}), 92.5},
      {"letters are refused", 12.5, "", chars("a1", {kEnter}), 1},
      {"a picture of nines", 0, "99999", chars("42", {kEnter}), 42},
      {"picture with decimals", 0, "999.99", chars("1.23"), 1.23},
      {"ctrl-y then enter gives zero", 12.5, "", seq({kCtrlY, kEnter}), 0},
  };
  for (const NumCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Width 6 with 2 decimals, as the width() and decimals() checks in a later test show, so every
    // case edits the same field shape.
    set_var("N", Value::number(c.initial, 6, 2));
    place_field(5, 10, "N", c.picture);
    for (int k : c.keys) typeahead_push(k);
    read_form();
    EXPECT_DOUBLE_EQ(var("N").num(), c.expected);
    EXPECT_EQ(typeahead_size(), 0u);
  }
}

TEST_F(FormsTest, TheFirstDigitClearsANumericFieldAgainAfterARefusedCheck) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    double expected;
  };
  const std::vector<Case> cases = {
      {"a refused 0, then 20", chars("0", {kEnter, '2', '0', kEnter}), 20},
      {"a refused 0, then 7 with a point", chars("0", {kEnter, '7', '.', '5', kEnter}), 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_var("N", Value::number(5, 6, 2));
    // N >= 1 refuses a typed 0; after the refusal, the next digit must clear the field again
    // rather than add to the refused text.
    place_field(5, 10, "N", "", "N >= 1");
    for (int k : c.keys) typeahead_push(k);
    read_form();
    EXPECT_DOUBLE_EQ(var("N").num(), c.expected);
    EXPECT_EQ(typeahead_size(), 0u);
  }
}

TEST_F(FormsTest, NumericFieldShowsItsDisplayFormAndReformatsOnLeaving) {
  set_var("N", Value::number(12.5, 6, 2));
  place_field(5, 10, "N");
  // 12.5 with width 6 and 2 decimals is shown as " 12.50".
  EXPECT_EQ(text(5, 10, 6), " 12.50");
  press({"3.", kEnter});
  read_form();
  // "3." is stored as 3 and redrawn in the display form on leaving, with the variable's width and
  // decimals kept.
  EXPECT_EQ(text(5, 10, 6), "  3.00");
  EXPECT_EQ(var("N").width(), 6);
  EXPECT_EQ(var("N").decimals(), 2);
}

TEST_F(FormsTest, TypingPastAFullNumericFieldNeverCorruptsIt) {
  set_var("N", Value::number(0, 3, 0));
  set_var("C", Value::character("    "));
  place_field(5, 10, "N", "999");
  place_field(6, 10, "C");
  // The third digit fills the 999 field and moves on, so "45" lands in C; the stored 123 shows
  // that nothing spilled into N.
  press({"12345", kEnter});
  read_form();
  EXPECT_EQ(var("N").num(), 123);
  EXPECT_EQ(text_var("C"), "45  ");
}

TEST_F(FormsTest, MalformedNumberStaysInTheFieldUnstored) {
  set_var("N", Value::number(5, 4, 0));
  place_field(5, 10, "N", "9999");
  // Right skips a position between "1" and "-", so Enter is refused, the value is never stored,
  // and Esc leaves N at 5.
  press({"1", kRight, "-", kEnter, kEsc});  // "1 - " is no number
  read_form();
  EXPECT_EQ(var("N").num(), 5);
  EXPECT_EQ(LASTKEY(), kEsc);
}

TEST_F(FormsTest, DateEntry) {
  set_var("D", Value::date(0));
  place_field(20, 23, "D");
  // Date 0 is shown as an empty template.
  EXPECT_EQ(text(20, 23, 8), "  /  /  ");
  // The sixth digit fills the date and ends the form without an Enter, so LASTKEY is '1'.
  press({"031591"});
  read_form();
  EXPECT_EQ(var("D").julian(), julian_from_civil(1991, 3, 15));
  EXPECT_EQ(text(20, 23, 8), "03/15/91");
  EXPECT_EQ(LASTKEY(), '1');
}

TEST_F(FormsTest, DateEntryKeepsTheCenturyOfTheEditedDate) {
  set_var("D", Value::date(julian_from_civil(2024, 1, 2)));
  place_field(20, 23, "D");
  // Right, Right moves from the month's first digit past the slash onto the day's first digit, so
  // "1" turns "01/02/24" into "01/12/24"; the year stays in 2024.
  press({kRight, kRight, "1", kEnter});
  read_form();
  EXPECT_EQ(var("D").julian(), julian_from_civil(2024, 1, 12));
}

TEST_F(FormsTest, InvalidDateIsKeptInTheFieldAndNeverStored) {
  const int32_t before = julian_from_civil(1991, 3, 15);
  set_var("D", Value::date(before));
  place_field(20, 23, "D");
  std::string shown, notice;
  on_peek = [&] {
    shown = text(20, 23, 8);
    notice = text(0, 64, 12);
  };
  // "02/30/91" is refused on Enter and again on PgDn; F10 sees the invalid text still in the field
  // and "Invalid date" at row 0, column 64.
  press({"023091", kEnter, kPgDn, kPeekKey, kEsc});
  read_form();
  EXPECT_EQ(shown, "02/30/91");
  EXPECT_EQ(notice, "Invalid date");
  EXPECT_EQ(var("D").julian(), before);
  EXPECT_EQ(LASTKEY(), kEsc);
  // After Esc the field shows the stored date again.
  EXPECT_EQ(text(20, 23, 8), "03/15/91");
}

TEST_F(FormsTest, DateCanBeEmptied) {
  set_var("D", Value::date(julian_from_civil(1991, 3, 15)));
  place_field(20, 23, "D");
  // Ctrl-Y blanks the field, which stores the empty date, julian 0.
  press({kCtrlY, kEnter});
  read_form();
  EXPECT_EQ(var("D").julian(), 0);
}

TEST_F(FormsTest, LogicalEntry) {
  set_var("L", Value::logical(false));
  set_var("Y", Value::logical(true));
  place_field(5, 10, "L");
  place_field(6, 10, "Y", "Y");
  EXPECT_EQ(text(5, 10, 1), "F");
  EXPECT_EQ(text(6, 10, 1), "Y");
  // In L, "x" is refused and "t" fills the one-position field and moves on; in Y, with picture
  // "Y", "n" stores false and ends the form.
  press({"x", "t", "n"});
  read_form();
  EXPECT_TRUE(var("L").boolean());
  EXPECT_FALSE(var("Y").boolean());
  EXPECT_EQ(text(6, 10, 1), "N");
}

TEST_F(FormsTest, ArrayElementsAreEditedInPlace) {
  Value arr = Value::array(3);
  (*arr.arr())[0] = Value::character("one");
  (*arr.arr())[1] = Value::character("two");
  (*arr.arr())[2] = Value::number(3, 3, 0);
  set_var("WORK", arr);
  // Indexes count from 1 and the name is matched whatever its case, so WORK[2] and work[3] edit
  // the second and third elements.
  place_field(2, 5, "WORK[2]");
  place_field(3, 5, "work[3]");
  press({"T", kEnter, "9", kEnter});
  read_form();
  // The checks read arr itself, so the edits are expected to reach the array that the local value
  // refers to.
  EXPECT_EQ((*arr.arr())[1].text(), "Two");
  EXPECT_EQ((*arr.arr())[2].num(), 9);
}

TEST_F(FormsTest, FieldsOfTheCurrentAndAnAliasedWorkArea) {
  testing::ScratchDir dir;
  ASSERT_EQ(create_table(dir.file("PEOPLE.DBF"), {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 6, 2, 0}}), 0);
  workareas().select(1);
  workareas().current().use(dir.file("PEOPLE.DBF"), true);
  workareas().current().append_blank();
  set_var("NAME", Value::character("memory"));  // the field hides the variable
  place_field(3, 10, "NAME", "@!");
  workareas().select(2);
  // Area 2 is selected before placing A->QTY, so the alias has to reach area 1's field from
  // another area.
  place_field(4, 10, "A->QTY");
  EXPECT_EQ(text(4, 10, 6), "  0.00");
  // @! upper-cases "smith" into the 10-wide NAME; "12.5" goes into QTY.
  press({"smith", kEnter, "12.5", kEnter});
  read_form();
  WorkArea& people = workareas().area(1);
  EXPECT_EQ(people.get_field(0).text(), "SMITH     ");
  EXPECT_DOUBLE_EQ(people.get_field(1).num(), 12.5);
  EXPECT_EQ(text_var("NAME"), "memory");
  // Closes the tables before the scratch directory is left.
  workareas().close_all();
}

TEST_F(FormsTest, PlacingAFieldOnAnUndefinedVariableRaisesUndefinedIdentifier) {
  try {
    place_field(5, 10, "NOSUCHVAR");
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::UndefinedIdentifier);
    EXPECT_EQ(e.info().name, "NOSUCHVAR");
  }
  // A failed place_field leaves no pending field behind.
  EXPECT_EQ(pending_field_count(), 0u);
}

TEST_F(FormsTest, ValidationThatCannotBeEvaluatedRaisesAnExpressionError) {
  set_var("A", Value::character("aaa"));
  // "!EMPTY(" is unbalanced; the error comes only when read_form evaluates it, not when the field
  // is placed.
  place_field(5, 10, "A", "", "!EMPTY(");
  press({"x", kEnter});
  try {
    read_form();
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ExpressionError);
  }
  // After the error, READVAR is cleared and the pending fields are dropped, so a later read starts
  // afresh.
  EXPECT_EQ(READVAR(), "");
  EXPECT_EQ(pending_field_count(), 0u);
}

TEST_F(FormsTest, ValidationStringIsSubstitutedWhenPlaced) {
  set_var("NDX", Value::character("SORTED"));
  set_var("OUT", Value::character("SORTED  "));
  // &NDX is replaced when the field is placed, so the check compares with "SORTED" even after NDX
  // changes; the first Enter fails, and "X" then makes "XORTED", which passes.
  place_field(5, 10, "OUT", "", "!(TRIM(out) == \"&NDX\")");
  set_var("NDX", Value::character("OTHER"));
  press({kEnter, "X", kEnter});
  read_form();
  EXPECT_EQ(text_var("OUT"), "XORTED  ");
}

TEST_F(FormsTest, PrinterDevicePlacesNothing) {
  // With output going to the printer, place_field neither queues the field nor draws it.
  settings().device = OutputDevice::Printer;
  set_var("A", Value::character("aaa"));
  place_field(5, 10, "A");
  EXPECT_EQ(pending_field_count(), 0u);
  EXPECT_EQ(text(5, 10, 3), "   ");
  read_form();  // nothing to read: returns without waiting
}

TEST_F(FormsTest, ClearScreenAndDiscardDropPendingFields) {
  set_var("A", Value::character("aaa"));
  place_field(5, 10, "A");
  place_field(6, 10, "A");
  EXPECT_EQ(pending_field_count(), 2u);
  clear_screen();
  EXPECT_EQ(pending_field_count(), 0u);
  place_field(5, 10, "A");
  discard_fields();
  EXPECT_EQ(pending_field_count(), 0u);
}

TEST_F(FormsTest, FieldAfterAPositionedWriteStartsOneColumnLater) {
  set_var("A", Value::character("aaa"));
  // "Name:" fills columns 5 to 9, column 10 stays blank, and the field starts at 11.
  say_and_place(3, 5, "Name:", "A");
  EXPECT_EQ(text(3, 5, 9), "Name: aaa");
  EXPECT_EQ(attr(3, 11), kUnsel);
  // Drops the placed field, since this test never reads it.
  discard_fields();
}

TEST_F(FormsTest, ReadinsertThroughExpressions) {
  // READINSERT(.T.) returns the previous setting, false, and turns insert mode on.
  EXPECT_FALSE(evaluate("READINSERT(.T.)").boolean());
  EXPECT_TRUE(insert_mode());
  EXPECT_TRUE(evaluate("READINSERT()").boolean());
  EXPECT_TRUE(insert_mode());
  READINSERT(false);
}

TEST_F(FormsTest, NestedFormInsideAHotKeyLeavesTheOuterFormRunning) {
  set_var("A", Value::character("aaa"));
  set_var("H", Value::character("hhh"));
  // The nested form edits H and takes "q" and Enter; after it returns, READVAR names A again and
  // the outer form goes on from its cursor, so "y" lands on A's second position.
  on_peek = [&] {
    place_field(10, 10, "H");
    read_form();
    EXPECT_EQ(READVAR(), "A");
  };
  place_field(3, 10, "A");
  press({"x", kPeekKey, "q", kEnter, "y", kEnter});
  read_form();
  EXPECT_EQ(text_var("H"), "qhh");
  EXPECT_EQ(text_var("A"), "xya");
}

}  // namespace
}  // namespace zirm
