// The Address worksheet function: the text of a cell reference.
#pragma once

// Address (row, column, refType = 1, A1, sheetName): the reference text of
// the cell in A1 style. refType 1 gives "$B$5", 2 "B$5", 3 "$B5", 4 "B5"; the
// A1 argument is read but has no effect. A sheet name that is not empty comes
// first, between apostrophes (an apostrophe inside it doubled), followed by
// "!". A row outside 1 to 65536, a column outside 1 to 256 or a refType
// outside 1 to 4 gives #VALUE!.
void FnAddress();
