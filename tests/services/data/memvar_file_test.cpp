/*
 * Tests the memory-variable file: the mask that picks variables, SAVE writing entries in name
 * order, and RESTORE reading them back into the memvar table. Each entry is a 32-byte header
 * followed by its value bytes, and the file ends with one end byte. Fixture tests reset the
 * runtime state before and after each run and write into their own scratch directory.
 * encode_memvar_file and decode_memvar_file are also driven directly to check default widths,
 * stored dates, and cut or empty files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "base/runtime_state.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/data/memvar_file.h"
#include "support_lib/scratch_dir.h"

namespace zirm::testing {
namespace {

// Resetting in both SetUp and TearDown means a test that fails part way cannot leave variables
// behind for the next one.
class MemvarFileTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }
  ScratchDir dir;
};

TEST(MemvarMask, MatchesLikeSave) {
  struct Case {
    const char* mask;
    const char* name;
    bool want;
  } cases[] = {
      {"D_*", "D_DBLOC", true},  {"D_*", "PD_1", false},   {"PD_?", "PD_1", true},
      {"PD_?", "PD_10", false},  {"PD_??", "PD_1", true},  {"*", "ANYTHING", true},
      {"d_*", "D_SMODE", true},  {"ABC", "ABCD", false},   {"ABCD", "ABC", false},
      {"A?C", "ABC", true},      {"D_", "D_", true},
  };
  // Streaming the mask and the name makes a failing case identifiable within the loop.
  for (const Case& c : cases) EXPECT_EQ(memvar_mask_match(c.mask, c.name), c.want) << c.mask << " " << c.name;
}

TEST_F(MemvarFileTest, SaveWritesTheLayoutAndRestoreReadsItBack) {
  memvars().declare_public("D_DBLOC");
  memvars().assign("D_DBLOC", Value::character("123456789"));
  memvars().assign("D_COUNT", Value::number(42, 5, 1));
  memvars().assign("D_WHEN", Value::date(2451545));
  memvars().assign("D_ON", Value::logical(true));
  memvars().assign("D_LIST", Value::array(2));  // arrays are not saved
  memvars().assign("PD_1", Value::character("printer"));
  const std::string path = dir.file("TEST.CFG");
  // PD_1 is left out by the mask and D_LIST because it is an array, so four entries are written.
  SAVE(path, "D_*");

  // Worked size: the entries go D_COUNT, D_DBLOC, D_ON, D_WHEN, each a 32-byte header. Their value
  // bytes are 8 (number), 10 (nine characters and a zero), 1 (logical) and 8 (date), then one end
  // byte, 156 in all.
  const std::string bytes = read_file(path);
  // Four entries (variables in name order) and the end byte.
  ASSERT_EQ(bytes.size(), 32u * 4 + 8 + 10 + 1 + 8 + 1);
  // D_COUNT: numeric, width 5, decimals 1.
  EXPECT_EQ(bytes.substr(0, 8), std::string("D_COUNT\0", 8));
  // In each header, offset 11 holds the type code, 16 the width and 17 the decimals.
  EXPECT_EQ(static_cast<unsigned char>(bytes[11]), 0xCE);
  EXPECT_EQ(bytes[16], 5);
  EXPECT_EQ(bytes[17], 1);
  // D_DBLOC: a 9-character text stored with length 10 and ten value bytes.
  const size_t c = 32 + 8;
  // D_DBLOC starts 40 bytes in, after D_COUNT's 32-byte header and 8 value bytes; its own value
  // bytes begin 32 bytes past that.
  EXPECT_EQ(bytes.substr(c, 8), std::string("D_DBLOC\0", 8));
  EXPECT_EQ(static_cast<unsigned char>(bytes[c + 11]), 0xC3);
  EXPECT_EQ(bytes[c + 16], 10);
  EXPECT_EQ(bytes[c + 17], 0);
  EXPECT_EQ(bytes.substr(c + 32, 10), std::string("123456789\0", 10));
  EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0x1A);

  memvars().release_all();
  // D_DBLOC is declared public before RESTORE, and the checks below expect it still public
  // afterwards, holding the restored value.
  memvars().declare_public("D_DBLOC");
  RESTORE(path);
  EXPECT_TRUE(memvars().is_public("D_DBLOC"));
  EXPECT_EQ(memvars().find("D_DBLOC")->text(), "123456789");
  EXPECT_EQ(memvars().find("D_COUNT")->num(), 42);
  // Numbers come back with the width stored in their header, 5 here.
  EXPECT_EQ(memvars().find("D_COUNT")->width(), 5);
  EXPECT_EQ(memvars().find("D_WHEN")->julian(), 2451545);
  EXPECT_TRUE(memvars().find("D_ON")->boolean());
  // After release_all these two can only come from the file, and neither was written to it.
  EXPECT_EQ(memvars().find("PD_1"), nullptr);
  EXPECT_EQ(memvars().find("D_LIST"), nullptr);
}

TEST_F(MemvarFileTest, ExceptFormAndDefaultExtension) {
  memvars().assign("PD_1", Value::character("a"));
  memvars().assign("PD_10", Value::character("b"));
  memvars().assign("D_X", Value::number(1));
  // The third argument selects the except form, so every variable not matching PD_? is saved:
  // PD_10 and D_X are written and PD_1 is not. The name PRN is given the default extension and is
  // found again as prn.mem.
  SAVE(dir.file("PRN"), "PD_?", true);
  memvars().release_all();
  RESTORE(dir.file("prn.mem"));
  EXPECT_EQ(memvars().find("PD_1"), nullptr);
  EXPECT_EQ(memvars().find("PD_10")->text(), "b");
  EXPECT_EQ(memvars().find("D_X")->num(), 1);
}

// Saving settings that did not change leaves the file as it is (the same file, not a
// copy put in its place); a change, or a file that differs, writes it again.
TEST_F(MemvarFileTest, SavingWhatTheFileHoldsLeavesItAlone) {
  const std::string path = dir.file("SAME.CFG");
  // The inode number shows whether SAVE left the file, rewrote it in place, or put a new file in
  // its place.
  const auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
  };
  memvars().assign("D_A", Value::character("one"));
  SAVE(path, "D_*");
  const auto first = inode();
  const std::string bytes = read_file(path);
  // A second SAVE of unchanged values must keep both the inode and the bytes.
  SAVE(path, "D_*");
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(read_file(path), bytes);
  memvars().assign("D_A", Value::character("two"));
  // A changed value gives a new inode, so the new contents go to another file that replaces the
  // old one.
  SAVE(path, "D_*");
  EXPECT_NE(inode(), first);
  const std::string changed = read_file(path);
  EXPECT_NE(changed, bytes);
  // A file with more after the same bytes is not the same file.
  write_file(path, changed + "tail");
  SAVE(path, "D_*");
  // The tail makes the file differ, so SAVE writes it again and the tail is gone.
  EXPECT_EQ(read_file(path), changed);
}

TEST_F(MemvarFileTest, UnknownWidthsFollowTheDefaultRule) {
  // Numbers given no width come back as 10 wide for 12 and 20 wide for the eleven-digit
  // 12345678901. With two decimals, 1.5 comes back 13 wide and keeps its decimals.
  const auto entries = decode_memvar_file(encode_memvar_file({{"A", Value::number(12)},
                                                              {"B", Value::number(12345678901.0)},
                                                              {"C", Value::number(1.5, Value::kUnknownWidth, 2)}}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].value.width(), 10);
  EXPECT_EQ(entries[1].value.width(), 20);
  EXPECT_EQ(entries[2].value.width(), 13);
  EXPECT_EQ(entries[2].value.decimals(), 2);
}

// Builds one raw date entry by hand: a 32-byte header with name W, the date type code at offset 11
// and width 1 at offset 16. The eight bytes of the double follow in host byte order.
std::string date_entry(double v) {
  std::string e(32, '\0');
  e.replace(0, 1, "W");
  e[11] = static_cast<char>(0xC4);
  e[16] = 1;
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &v, 8);
  return e + bytes;
}

TEST_F(MemvarFileTest, DatesRestoreEmptyOrJulian) {
  struct Case {
    double stored;
    int32_t want;
  } cases[] = {{1.0e100, 0}, {1.0e99, 0}, {0, 0}, {2451545, 2451545}, {-5, 0}};
  for (const Case& c : cases) {
    // The 0x1A end byte follows the single entry.
    const auto entries = decode_memvar_file(date_entry(c.stored) + "\x1a");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].value.is_date());
    EXPECT_EQ(entries[0].value.julian(), c.want) << c.stored;
  }
}

TEST_F(MemvarFileTest, EmptyAndDamagedFiles) {
  memvars().assign("KEEP", Value::character("same"));
  const std::string empty = dir.file("EMPTY.MEM");
  // A file holding only the end byte restores nothing and leaves KEEP as it was, so an empty
  // RESTORE does not clear existing variables.
  write_file(empty, "\x1a");
  RESTORE(empty);
  EXPECT_EQ(memvars().find("KEEP")->text(), "same");

  // A file cut in the middle of its second entry restores the first only.
  const std::string whole =
      encode_memvar_file({{"FIRST", Value::character("one")}, {"SECOND", Value::character("two two")}});
  // Worked cuts: FIRST takes 36 bytes (header plus "one" and a zero), so cuts 0 and 10 hold no
  // whole entry. Cut 40 falls in SECOND's header and 71 in its value. size()-2 drops the end byte
  // and SECOND's last value byte. No cut may yield SECOND, and from 36 on FIRST must be restored.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{40}, size_t{36 + 32 + 3}, whole.size() - 2}) {
    // Releasing between cuts keeps a variable left over from the previous cut from passing the
    // checks.
    memvars().release_all();
    write_file(empty, whole.substr(0, cut));
    RESTORE(empty);
    EXPECT_EQ(memvars().find("SECOND"), nullptr) << cut;
    if (cut >= 36) {
      EXPECT_EQ(memvars().find("FIRST")->text(), "one") << cut;
    }
  }

  try {
    RESTORE(dir.file("MISSING.MEM"));
    ADD_FAILURE() << "no open error";
  } catch (const RuntimeError& e) {
    // A missing file raises OpenError, with DOS error 2 carried in its info.
    EXPECT_EQ(e.kind(), ErrorKind::OpenError);
    EXPECT_EQ(e.info().dos_error, 2);
  }
}

}  // namespace
}  // namespace zirm::testing
