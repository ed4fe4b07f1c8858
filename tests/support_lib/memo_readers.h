// Memo texts as three independent readers of dBASE III tables see them: python3-dbf
// (which ends a memo at two bytes 26), python3-dbfread and Perl's XBase.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zirm::testing {

// One line per reader, record and memo field, in that order: "dbf", "dbfread", "xbase",
// the record number, the field name and the text as 'text' (bytes outside printable
// ASCII as \xNN), separated by tabs; a reader's failure as its message.
std::vector<std::string> memos_as_readers_see(const std::string& table);

// The lines memos_as_readers_see() gives when every reader reads, for each record in
// order, the texts of one memo field (XBase keeps one byte 26 after a text of 511 bytes,
// or 1023 ...: see memo_end_bytes()).
std::vector<std::string> memo_lines_expected(const std::string& field, const std::vector<std::string>& texts);

// The texts of the memo sizes that sit at the block edges (0, 1, 509, 510, 511 and 512
// bytes, with two end bytes: fits a block with room to spare, fills it, runs over), each
// of its own letter so that a reader that runs into the next memo shows it, in lines of
// kMemoLineBytes bytes with their CR LF (so that a memo editor takes them as typed).
constexpr size_t kMemoLineBytes = 50;
std::vector<std::string> memo_texts_at_block_edges();

}  // namespace zirm::testing
