/*
 * Drives the memo editor through MEMOEDIT on the ScreenTest fixture's scripted display, then
 * checks the returned text, the drawn cells, the cursor and LASTKEY. Keys must be queued before
 * edit runs, because the editor reads them from the display's script. keys_then_save ends that
 * script with Ctrl-W, so the editor saves and returns. SetUp registers T_MEMO_UDF, which records
 * each user-function call in calls and returns what the answer hook gives. A test therefore sets
 * answer before calling edit, and TearDown removes both procedure names the tests may register.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/ui/forms.h"
#include "services/ui/memo_editor.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using namespace keys;

// The soft return the editor writes where it wrapped a paragraph; tests search saved text for it
// to tell wraps from hard breaks.
const std::string kSoft = "\x8d\n";

// One recorded user-function call: its mode, line and column arguments, plus LASTKEY at the moment
// of the call.
struct UdfCall {
  int mode;
  int line;
  int col;
  int lastkey;
};

class MemoEditorTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The scoreboard is off so that row 0 is untouched unless a test turns it back on.
    set_color("W/B,GR+/R");
    settings().scoreboard = false;
    register_procedure("T_MEMO_UDF", [this](std::vector<Value>& args) {
      calls.push_back({static_cast<int>(args[0].num()), static_cast<int>(args[1].num()),
                       static_cast<int>(args[2].num()), LASTKEY()});
      // The call just recorded is handed to the hook; with no hook set, the editor gets 0.
      return answer ? answer(calls.back()) : Value::number(0);
    });
  }
  void TearDown() override {
    // Both names are unregistered after every test, so a hot-key procedure from one test cannot
    // run in the next.
    unregister_procedure("T_MEMO_UDF");
    unregister_procedure("T_MEMO_HOT");
    ScreenTest::TearDown();
  }

  // The simple editor's call: rows 2 to 22, columns 1 to 78, line length 254, tab size 3.
  std::string edit(const std::string& text, std::string udf = "", int line_length = 254) {
    MemoeditArgs a;
    a.text = text;
    a.top = 2;
    a.left = 1;
    a.bottom = 22;
    a.right = 78;
    a.user_function = std::move(udf);
    // Lines longer than this are shown wrapped but saved whole unless edited.
    a.line_length = line_length;
    a.tab_size = 3;
    return MEMOEDIT(a);
  }

  // Queues the keys with no pause and then Ctrl-W, which saves and ends the edit, so edit returns
  // the changed text.
  void keys_then_save(std::initializer_list<int> codes) {
    for (int k : codes) display.push_key(k);
    display.push_key(kCtrlW);
  }

  // Keys typed one after another with a pause, so that the editor is idle between them.
  void type(std::initializer_list<int> codes) {
    for (int k : codes) display.push_key(k, 10);
  }

  // Every user-function call in order, read after edit returns.
  std::vector<UdfCall> calls;
  // Optional hook that decides what T_MEMO_UDF returns for each call.
  std::function<Value(const UdfCall&)> answer;
};

TEST_F(MemoEditorTest, ShowsTheTextInTheWindow) {
  display.push_key(kEsc);
  // Tab size 3, so the tab after the five letters of "first" fills a single column.
  edit("first\tline\r\nsecond");
  EXPECT_EQ(text(2, 1, 16), "first line      ");  // the tab reaches column 6
  EXPECT_EQ(text(3, 1, 8), "second  ");
  // Rows below the text are cleared across the full 78-column width of the window.
  EXPECT_EQ(text(4, 1, 78), std::string(78, ' '));
  EXPECT_EQ(attr(2, 1), 0x17);
  EXPECT_EQ(text(2, 0, 1), " ");   // nothing drawn beside the window
  // The cursor starts on the first character, at the window's top-left corner.
  EXPECT_EQ(display.cursor_row(), 2);
  EXPECT_EQ(display.cursor_col(), 1);
}

TEST_F(MemoEditorTest, ALongLineScrollsSidewaysUnderTheCursor) {
  const std::string line = std::string(100, 'a') + "END";
  // At 103 characters the line is under the 254 line length, so it stays one line and the window
  // scrolls sideways instead.
  keys_then_save({kEnd});
  edit(line);
  // The window (78 columns) shows the end of the line with the cursor after it.
  EXPECT_EQ(text(2, 1, 78).substr(74), "END ");
  // The cursor stands on the last window column, just after END.
  EXPECT_EQ(screen().cursor_col(), 78);
}

TEST_F(MemoEditorTest, KeysEditTheText) {
  const struct {
    const char* name;
    std::string text;
    bool insert;
    std::vector<int> keys;
    std::string result;
  } cases[] = {
      {"typing inserts", "abc", true, {kRight, 'X', 'Y'}, "aXYbc"},
      {"typing overwrites", "abc", false, {kRight, 'X', 'Y', 'Z'}, "aXYZ"},
      {"enter splits in insert mode", "abcd", true, {kRight, kRight, kEnter, 'x'}, "ab\r\nxcd"},
      {"enter moves in overwrite mode", "ab\r\ncd", false, {kEnter, 'x'}, "ab\r\nxd"},
      {"enter on the last line adds one", "ab", false, {kEnter, 'x'}, "ab\r\nx"},
      {"backspace joins lines", "ab\r\ncd", true, {kDown, kBackspace, 'x'}, "abxcd"},
      {"del at the end joins lines", "ab\r\ncd", true, {kEnd, kDel}, "abcd"},
      {"ctrl-y deletes the line", "ab\r\ncd\r\nef", true, {kDown, kCtrlY}, "ab\r\nef"},
      {"ctrl-t deletes a word", "one two", true, {kCtrlT}, "two"},
      {"ctrl-n inserts a line at the cursor", "abcd", true, {kRight, kCtrlN, 'x'}, "ax\r\nbcd"},
      {"tab inserts blanks to the next stop", "abcd", true, {kRight, kTab, 'x'}, "a  xbcd"},
      {"tab in overwrite mode moves and lengthens", "ab", false, {kTab, kTab, 'x'}, "ab    x"},
      {"home and end", "abc", true, {kEnd, 'x', kHome, 'y'}, "yabcx"},
      {"word right and left", "one two three", true, {kCtrlRight, kCtrlRight, 'x', kCtrlLeft, kCtrlLeft, 'y'},
       "one ytwo xthree"},
      {"up and down keep the column", "abcd\r\nx\r\nabcd", true, {kRight, kRight, kRight, kDown, kDown, 'z'},
       "abcd\r\nx\r\nabczd"},
      {"text end and start", "ab\r\ncd", true, {kCtrlPgDn, 'x', kCtrlPgUp, 'y'}, "yab\r\ncdx"},
      {"right at a line end goes on to the next", "ab\r\ncd", true, {kRight, kRight, kRight, 'x'}, "ab\r\nxcd"},
      {"left at a line start goes back", "ab\r\ncd", true, {kDown, kLeft, 'x'}, "abx\r\ncd"},
  };
  // Worked example, the tab cases with tab size 3: from offset 1 a tab inserts two blanks to reach
  // stop 3, giving "a  xbcd". In overwrite mode two tabs move from 0 to 3 to 6, past the end of
  // "ab", so x is placed after four added blanks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Insert mode is shared state, so each case sets it before its edit.
    READINSERT(c.insert);
    for (int k : c.keys) display.push_key(k);
    display.push_key(kCtrlW);
    EXPECT_EQ(edit(c.text), c.result);
    EXPECT_EQ(LASTKEY(), kCtrlW);
  }
}

TEST_F(MemoEditorTest, PagesAndTheWindowCorner) {
  std::string lines;
  // 60 lines plus a trailing break give 61 lines, far more than the 21 window rows.
  for (int i = 1; i <= 60; ++i) lines += "line " + std::to_string(i) + "\r\n";
  READINSERT(true);
  keys_then_save({kPgDn, kPgDn, 'x', kCtrlHome, 'y', kPgUp, 'z'});
  const std::string result = edit(lines);
  // 21 rows: PgDn twice reaches line 43 with the window showing the last 21 lines from
  // line 41; the window's corner is line 41; PgUp goes back 21 lines, in the same column.
  EXPECT_NE(result.find("\r\nxline 43\r\n"), std::string::npos);
  EXPECT_NE(result.find("\r\nyline 41\r\n"), std::string::npos);
  EXPECT_NE(result.find("\r\nlzine 20\r\n"), std::string::npos);
  EXPECT_EQ(text(2, 1, 8), "lzine 20");
}

TEST_F(MemoEditorTest, A65000ByteMemoComesBackUnchangedWhenNothingIsTyped) {
  std::string memo;
  // Cycles five kinds of line until the text reaches 65000 bytes: a short line, a 45-word line
  // over the line length, a tabbed line with a blank line after it, a paragraph with a soft
  // return, and a 300-character unbroken run.
  for (int i = 0; memo.size() < 65000; ++i) {
    switch (i % 5) {
      case 0: memo += "A short line " + std::to_string(i) + "\r\n"; break;
      case 1:  // longer than the line length: shown wrapped, kept whole
        for (int w = 0; w < 45; ++w) memo += "word" + std::to_string(w) + " ";
        memo += "\r\n";
        break;
      case 2: memo += "a\ttabbed\tline\r\n\r\n"; break;
      case 3: memo += "wrapped by an earlier edit" + kSoft + "and its second line\r\n"; break;
      default: memo += std::string(300, 'x') + "\r\n"; break;
    }
  }
  // Cutting to exactly 65000 bytes can split a line, and the round trip must still keep every
  // byte.
  memo.resize(65000);
  // Moves all over the text without typing; moving alone must not change what is saved.
  const int walk[] = {kPgDn, kPgDn, kCtrlPgDn, kEnd, kPgUp, kUp, kLeft, kCtrlLeft, kCtrlPgUp, kDown, kRight, kCtrlRight,
                      kEnd, kHome, kCtrlHome};
  for (int k : walk) display.push_key(k);
  display.push_key(kCtrlW);
  const std::string saved = edit(memo);
  EXPECT_EQ(saved.size(), memo.size());
  // Compared with == so a failure does not print both 65000-byte strings.
  EXPECT_TRUE(saved == memo);
  // Typing and deleting a character in one paragraph wraps that paragraph only.
  for (int k : {kDown, int{'x'}, kBackspace}) display.push_key(k);
  display.push_key(kCtrlW);
  READINSERT(true);
  const std::string edited = edit(memo);
  size_t first_break = edited.find("\r\n");
  ASSERT_NE(first_break, std::string::npos);
  const size_t second_break = edited.find("\r\n", first_break + 2);
  // The text between the first and second hard breaks, which is the edited 45-word paragraph, now
  // saved with its wraps as soft returns.
  const std::string para = edited.substr(first_break + 2, second_break - first_break - 2);
  EXPECT_NE(para.find(kSoft), std::string::npos);
  // Everything from the second hard break on must equal a tail of the original of the same length,
  // so no other paragraph gained soft returns.
  EXPECT_EQ(edited.substr(second_break), memo.substr(memo.size() - (edited.size() - second_break)));
}

TEST_F(MemoEditorTest, AThreeHundredCharacterParagraphIsSavedWithOneSoftReturn) {
  std::string para;
  // Thirty nine-character words joined by 29 blanks: 270 + 29 = 299 characters, more than the 254
  // line length.
  for (int i = 0; i < 30; ++i) para += (i ? " " : "") + std::string(8, 'p') + std::to_string(i % 10);
  ASSERT_EQ(para.size(), 299u);
  READINSERT(true);
  // Typing at the end changes the paragraph, so its saved form carries the wrap as a soft return.
  keys_then_save({kCtrlPgDn, '!'});
  const std::string saved = edit(para);
  const size_t soft = saved.find(kSoft);
  ASSERT_NE(soft, std::string::npos);
  EXPECT_EQ(saved.find(kSoft, soft + 1), std::string::npos);
  // Putting a blank back where the soft return stands must give the original plus "!", so the soft
  // return replaced exactly one blank.
  EXPECT_EQ(saved.substr(0, soft) + " " + saved.substr(soft + 2), para + "!");
}

TEST_F(MemoEditorTest, EscReturnsTheTextAsGiven) {
  READINSERT(true);
  display.push_keys({'x', 'y', kEsc});
  // With the scoreboard off, Esc leaves at once even after typing, and the typed keys are dropped.
  EXPECT_EQ(edit("keep"), "keep");
  EXPECT_EQ(LASTKEY(), kEsc);
}

TEST_F(MemoEditorTest, ScoreboardShowsInsertModeAndAsksBeforeAbandoningChanges) {
  settings().scoreboard = true;
  READINSERT(true);
  // Dots on row 0 show which cells the scoreboard writes and which it clears.
  screen().fill(0, 0, 0, 79, Cell{'.', 0x07});
  std::string during;
  std::string question;
  register_procedure("T_MEMO_HOT", [&](std::vector<Value>&) {
    (during.empty() ? during : question) = text(0, 60, 17);
    return Value::character("");
  });
  // The hot key is queued twice: before Ins to catch the insert marker, and while the abort
  // question is on screen.
  set_hot_key(-9, "T_MEMO_HOT");
  // Ins switches to overwrite; Esc with a change asks; N goes on, Y leaves.
  display.push_keys({-9, kIns, 'x', kEsc, 'n', kEsc, -9, 'Y'});
  // The final Y abandons the typed x, so the text comes back as given.
  EXPECT_EQ(edit("text"), "text");
  EXPECT_EQ(during, "<insert>.........");
  EXPECT_EQ(question, "Abort Edit? (Y/N)");
  EXPECT_EQ(text(0, 60, 17), "        .........");  // overwrite mode; the question is gone
  EXPECT_FALSE(READINSERT());
  EXPECT_EQ(LASTKEY(), kEsc);

  // Without a change Esc leaves at once.
  display.push_key(kEsc);
  EXPECT_EQ(edit("text"), "text");
  EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(MemoEditorTest, InsertModeIsTheFormsInsertMode) {
  READINSERT(false);
  keys_then_save({'x', kIns, 'y'});
  // x overwrites a, Ins turns insert on, and y is inserted before b; the toggle is still set after
  // the edit.
  EXPECT_EQ(edit("abc"), "xybc");
  EXPECT_TRUE(READINSERT());
}

TEST_F(MemoEditorTest, ReadOnlyTextMovesButNeverChanges) {
  READINSERT(true);
  keys_then_save({'x', kDel, kBackspace, kCtrlY, kCtrlT, kCtrlN, kTab, 'z', kEnter});
  MemoeditArgs a;
  a.text = "one\r\ntwo";
  // With editable false every editing key is ignored, but Enter still moves the cursor.
  a.editable = false;
  a.bottom = 10;
  EXPECT_EQ(MEMOEDIT(a), "one\r\ntwo");
  EXPECT_EQ(screen().cursor_row(), 1);  // Enter moved to the next line
}

TEST_F(MemoEditorTest, UserFunctionProtocol) {
  READINSERT(true);
  int init_calls = 0;
  answer = [&](const UdfCall& c) {
    // The first start-up answer switches word wrap, which makes the editor call start-up again;
    // the second answer, 0, lets it go on.
    if (c.mode == kMemoeditInit) return Value::number(++init_calls == 1 ? kMemoeditToggleWrap : 0);
    if (c.mode == kMemoeditIdle) return Value::number(kCtrlW);  // ignored
    if (c.lastkey == 'q') return Value::number(kCtrlW);        // save instead
    if (c.lastkey == 'z') return Value::number(kMemoeditIgnore);
    if (c.lastkey == 'r') return Value::number(kRight);
    if (c.lastkey == 's') return Value::character("");         // not a number: the key itself
    return Value::number(0);
  };
  // Typed with pauses so the editor goes idle, and makes an idle call, between keys.
  type({'a', 'z', kUp, 'r', 's', 'q'});
  // Trace: a is inserted giving "axyz", z is ignored, Up has nowhere to go on the first line, r
  // acts as Right and moves past x, s is inserted as itself giving "axsyz", and q saves.
  EXPECT_EQ(edit("xyz", "T_MEMO_UDF"), "axsyz");
  std::vector<int> modes;
  for (const UdfCall& c : calls) modes.push_back(c.mode);
  // Start-up twice (the first answer switched word wrap), idle, then a key before any
  // change (1) and keys after it (2); Up is handled directly.
  EXPECT_EQ(modes, (std::vector<int>{3, 3, 0, 1, 0, 2, 0, 0, 2, 0, 2, 0, 2}));
  // Index 3 is the first key call, after the two start-ups and one idle call.
  EXPECT_EQ(calls[3].lastkey, 'a');
  EXPECT_EQ(calls.back().lastkey, 'q');
  EXPECT_EQ(calls.back().line, 1);
  EXPECT_EQ(calls.back().col, 3);
}

TEST_F(MemoEditorTest, UserFunctionEscLeavesWithoutTheQuestion) {
  settings().scoreboard = true;
  READINSERT(true);
  type({'x', kEsc});
  // Unlike a plain Esc with the scoreboard on, Esc under a user function leaves without asking,
  // and its last call saw a key after a change.
  EXPECT_EQ(edit("abc", "T_MEMO_UDF"), "abc");
  EXPECT_EQ(calls.back().mode, kMemoeditKeyChanged);
}

TEST_F(MemoEditorTest, HotKeysSeeTheEditorAsTheWaitingProcedure) {
  std::string waiting;
  register_procedure("T_MEMO_HOT", [&](std::vector<Value>& args) {
    // A hot-key procedure's first argument is the name of the procedure that is waiting.
    waiting = args[0].text();
    return Value::character("");
  });
  set_hot_key(-1, "T_MEMO_HOT");
  display.push_keys({-1, kEsc});
  edit("abc");
  EXPECT_EQ(waiting, "MEMOEDIT");
}

TEST_F(MemoEditorTest, StartsAtTheGivenLineAndColumn) {
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
  READINSERT(true);
  keys_then_save({'*'});
  MemoeditArgs a;
  a.text = lines;
  a.bottom = 9;
  a.right = 39;
  a.line = 30;
  a.column = 2;
  a.window_row = 3;
  a.window_column = 2;
  const std::string result = MEMOEDIT(a);
  EXPECT_NE(result.find("\r\nli*ne 30\r\n"), std::string::npos);
  EXPECT_EQ(text(0, 0, 7), "line 27");
  EXPECT_EQ(screen().cursor_row(), 3);
}

TEST_F(MemoEditorTest, CalledByNameWithTheShellsArguments) {
  READINSERT(true);
  keys_then_save({'>'});
  std::vector<Value> args{Value::character("text"), Value::number(2),    Value::number(1),  Value::number(22),
                          Value::number(78),        Value::logical(true), Value::character(""), Value::number(254),
                          Value::number(3),         Value::number(1),    Value::number(0)};
  // The result ">text" shows that the call by name began at the text's start in insert mode and
  // returned the saved text as a character value.
  const Value result = call_procedure("MEMOEDIT", args);
  ASSERT_TRUE(result.is_text());
  EXPECT_EQ(result.text(), ">text");
}

}  // namespace
}  // namespace zirm
