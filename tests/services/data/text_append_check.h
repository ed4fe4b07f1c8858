// The check that APPEND FROM a text line stores each field as replacing the field with
// its value would: the quick roads of APPEND FROM store most numbers and dates without
// converting their values, and must never differ from the field-by-field road, failures
// included.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/core/errors.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/table_fixture.h"
#include "services/data/text_formats.h"

namespace zirm::testing {

class TextAppendTest : public TableTest {
 protected:
  // What a text line becomes: the record image and the kind of error raised (-1: none).
  struct Outcome {
    std::string image;
    int error = -1;
  };

  // Expects APPEND FROM of the one line `text` (line end included) into an empty table
  // of `fields` to leave what APPEND BLANK and replacing each field but a memo with the
  // value read from the line leave.
  void expect_appended_as_replaced(const std::vector<FieldDesc>& fields, const std::string& text, CopyFormat format) {
    const Outcome want = replaced_field_by_field(fields, text, format);
    area().use(make_table("OUT.DBF", fields), true);
    write_file(dir.file("IN.TXT"), text);
    Outcome got;
    try {
      append_from(dir.file("IN.TXT"), format);
    } catch (const RuntimeError& e) {
      got.error = static_cast<int>(e.kind());
    }
    EXPECT_EQ(got.error, want.error);
    ASSERT_EQ(area().lastrec(), 1);
    area().go_to(1);
    EXPECT_EQ(area().table()->buffer(), want.image);
    area().close();
  }

 private:
  Outcome replaced_field_by_field(const std::vector<FieldDesc>& fields, const std::string& text, CopyFormat format) {
    area().use(make_table("REF.DBF", fields), true);
    std::string image(static_cast<size_t>(area().table()->record_length()), ' ');
    TextRecordReader reader(text);
    const bool read = format == CopyFormat::Sdf ? reader.next_sdf(image) : reader.next_delimited(area().fields(), image);
    EXPECT_TRUE(read);
    area().append_blank();
    Outcome out;
    try {
      for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDesc& f = area().fields()[i];
        if (f.type == 'M') continue;
        const std::string_view stored =
            std::string_view(image).substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
        area().put_field(static_cast<int>(i), stored_field_value(f, stored));
      }
    } catch (const RuntimeError& e) {
      out.error = static_cast<int>(e.kind());
    }
    out.image = area().table()->buffer();
    area().close();
    return out;
  }
};

}  // namespace zirm::testing
