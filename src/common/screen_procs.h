// Small screen procedures of the shell that other procedures and expression strings call:
// the framed box with shadow, centred text, tones, the record status line and trimming.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

// F_SBOX: clears the rectangle in the colour and draws a double frame on its edges; with
// a shadow, character 176 down the column left of it (from top + 1 to bottom) and along
// the row below it (from left - 1, right - left + 2 cells). The colour stays set.
void F_SBOX(int top, int left, int bottom, int right, std::string_view color, bool shadow);

// CENTER1: writes the text on the row from column (80 - length) / 2, its integer part
// (so a text of 80 or 81 characters starts at column 0).
void CENTER1(std::string_view text, int row);

// TTONE: TONE with the same arguments.
void TTONE(double frequency, double duration);

// STATLINE2: the record status of the current work area on the status row, the screen's
// last in every mode: the insert indicator, "<DELETED>" at column 28 for a record marked deleted,
// and at column 58 the record number and count ("12/31"), "<EOF>" past the last record or
// "<NONE>" for an empty table, in 21 columns.
void STATLINE2();

// ALLTRIM: the text without leading and trailing blanks.
std::string ALLTRIM(std::string_view text);

}  // namespace zirm
