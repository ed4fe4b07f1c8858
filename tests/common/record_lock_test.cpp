// Record locks taken while the user waits: a pause between attempts, a note on the status
// row after about a second, Esc to give up; and the write-back of the fields a form
// changed.
#include "common/record_lock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/data/table.h"
#include "shell/shell_fixture.h"
#include "support_lib/child_process.h"

namespace zirm::testing {
namespace {

class RecordLockTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(create_table(work("T.DBF"), {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 5, 0, 0}}), 0);
    WorkArea& a = workareas().current();
    a.use("T");
    for (const char* name : {"ONE", "TWO"}) {
      a.append_blank();
      a.put_field(0, Value::character(name));
      a.put_field(1, Value::number(1));
    }
    a.unlock();
    a.go_to(2);
  }

  // Another station that locks record 2, says whether it got it through `ready`, and
  // lets go after `ms` milliseconds of real time.
  static Child holding_for(int ms, const Pipe& ready) {
    return Child([ms, &ready] {
      WorkArea& b = workareas().area(9);
      b.use("T.DBF");
      b.go_to(2);
      ready.send(b.lock() ? 1 : 0);
      ::usleep(static_cast<useconds_t>(ms) * 1000);
      return 0;
    });
  }

  // Another station holding record 2 until released.
  ChildProcess holder() {
    return ChildProcess([this] {
      WorkArea& b = workareas().area(9);
      b.use("T.DBF");
      b.go_to(2);
      return b.lock() ? 0 : 1;
    });
  }
};

// Another station holds the lock for a while, then ends: the lock asked for until granted
// comes once it is free, with no note and no key read, for a record and for the whole
// table alike.
TEST_F(RecordLockTest, LocksAskedForUntilGrantedComeWhenAnotherStationLetsGo) {
  for (const bool whole_table : {false, true}) {
    SCOPED_TRACE(whole_table ? "file lock" : "record lock");
    Pipe ready;
    Child other = holding_for(300, ready);
    ASSERT_EQ(ready.receive(&other), std::optional<char>(1));
    WorkArea& area = workareas().current();
    area.unlock();
    const std::string status_before = row_text(24);
    const auto start = std::chrono::steady_clock::now();
    if (whole_table) {
      lock_file_until_granted(area);
    } else {
      lock_record_until_granted(area);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_TRUE(area.table()->may_change());
    EXPECT_EQ(row_text(24), status_before);
    area.unlock();
    EXPECT_EQ(other.wait(), 0);
  }
}

TEST_F(RecordLockTest, FreeRecordIsLockedAtOnce) {
  EXPECT_TRUE(lock_record_waiting(workareas().current()));
  EXPECT_EQ(workareas().current().table()->locked_record(), 2);
  EXPECT_EQ(clock.elapsed_ms(), 0);
  EXPECT_TRUE(sound.tones.empty());
}

TEST_F(RecordLockTest, EscAfterTheNoteGivesUpWithATone) {
  ChildProcess other = holder();
  ASSERT_TRUE(other.wait_ready());
  const std::string status_before = row_text(24);
  display.push_key(keys::kEsc, 1500);
  EXPECT_FALSE(lock_record_waiting(workareas().current()));
  // The attempts paused (the manual clock moves only when something waits on it), the
  // note showed from about a second on, and Esc came after a second and a half.
  EXPECT_GE(clock.elapsed_ms(), 1500);
  EXPECT_EQ(display.text_at(24, 0, static_cast<int>(kLockWaitNote.size())), kLockWaitNote);
  EXPECT_EQ(row_text(24), status_before);
  ASSERT_EQ(sound.tones.size(), 1u);
  EXPECT_EQ(sound.tones[0].frequency_hz, 2323);
  EXPECT_EQ(workareas().current().table()->locked_record(), 0);
  EXPECT_EQ(other.release(), 0);
}

TEST_F(RecordLockTest, KeysTypedBeforeTheNoteAreKeptAndTheLockComesWhenTheOtherLetsGo) {
  // The other station holds the record for 300 ms of real time.
  set_clock_source(nullptr);
  Pipe ready;
  Child other = holding_for(300, ready);
  ASSERT_EQ(ready.receive(&other), std::optional<char>(1));
  display.push_key('x');
  EXPECT_TRUE(lock_record_waiting(workareas().current()));
  EXPECT_EQ(display.keys_left(), 1u);
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(workareas().current().table()->locked_record(), 2);
  set_clock_source(&clock);
}

TEST_F(RecordLockTest, ASaveWaitsWithoutLimitShowsItsNoteAndLeavesTypedKeysEvenEsc) {
  // The other station holds the record for 400 ms of real time; meanwhile the manual
  // clock runs on with every pause, far past the second after which the note shows.
  Pipe ready;
  Child other = holding_for(400, ready);
  ASSERT_EQ(ready.receive(&other), std::optional<char>(1));
  display.push_key(keys::kEsc);
  display.push_key('x');
  const std::string status_before = row_text(24);
  lock_record_noting(workareas().current());
  EXPECT_EQ(workareas().current().table()->locked_record(), 2);
  EXPECT_GE(clock.elapsed_ms(), kLockNoticeAfterMs);
  EXPECT_EQ(display.text_at(24, 0, static_cast<int>(kSaveWaitNote.size())), kSaveWaitNote);
  EXPECT_EQ(row_text(24), status_before);
  EXPECT_EQ(display.keys_left(), 2u);
  EXPECT_TRUE(sound.tones.empty());
  EXPECT_EQ(other.wait(), 0);
}

TEST_F(RecordLockTest, WriteBackKeepsWhatAnotherStationChangedInFieldsTheFormLeftAlone) {
  WorkArea& a = workareas().current();
  const Value name = a.get_field(0);
  const Value qty = a.get_field(1);
  // Another station changes QTY while the form is open.
  {
    AreaGuard other(9);
    WorkArea& b = workareas().current();
    b.use("T.DBF");
    b.go_to(2);
    ASSERT_TRUE(b.lock());
    b.put_field(1, Value::number(7));
    b.close();
  }
  ASSERT_TRUE(write_changed_fields(a, {{0, name, Value::character("CHANGED")}, {1, qty, qty}}));
  a.go_to(2);
  EXPECT_EQ(a.get_field(0).text(), "CHANGED   ");
  EXPECT_EQ(a.get_field(1).num(), 7);
  EXPECT_EQ(a.table()->locked_record(), 0);
}

TEST_F(RecordLockTest, WriteBackGivenUpWritesNothing) {
  ChildProcess other = holder();
  ASSERT_TRUE(other.wait_ready());
  WorkArea& a = workareas().current();
  display.push_key(keys::kEsc, 1200);
  EXPECT_FALSE(write_changed_fields(a, {{0, a.get_field(0), Value::character("LOST")}}));
  EXPECT_EQ(other.release(), 0);
  a.go_to(2);
  EXPECT_EQ(a.get_field(0).text(), "TWO       ");
}

}  // namespace
}  // namespace zirm::testing
