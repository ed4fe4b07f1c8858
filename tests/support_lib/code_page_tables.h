// Tables as programs elsewhere write them: text in the code page the header's language-
// driver byte names. The files are made byte by byte here, without the program's table
// service, so that what the tests read back depends on nothing they test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirm::testing {

struct FixtureField {
  std::string name;
  char type;   // 'C' or 'M'
  int length;  // of a character field
};

// Writes a dBASE III table (and its memo file when a field is a memo) with the given
// language-driver byte. Each row holds the bytes of every field in order: a character
// field's bytes are padded with blanks, a memo field's text goes to the memo file.
void write_fixture_table(const std::string& path, uint8_t language_driver, const std::vector<FixtureField>& fields,
                         const std::vector<std::vector<std::string>>& rows);

// The names of the letter tables in code page 1252: "ação", "Müller", "Œuvre", "€ 5"
// (NAME C(12)), the city "Alto da Nação" (CITY C(16)) on the first and a memo (NOTES) with
// "Nação" on the first row.
const std::vector<FixtureField>& letter_fields();
const std::vector<std::vector<std::string>>& letter_rows_1252();
// "ação", "Müller", "Ñandú" in code page 850 (NAME and CITY only).
const std::vector<FixtureField>& dos_letter_fields();
const std::vector<std::vector<std::string>>& letter_rows_850();

}  // namespace zirm::testing
