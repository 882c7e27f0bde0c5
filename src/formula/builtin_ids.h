// The ids and counts of the built-in function table (formula/builtin_table.h):
// the one definition of every number that Call tokens, the byte-code checks,
// the command streams and the table itself use.
//
// 309 entries addressed by a 16-bit id: 0-206 the worksheet functions,
// 207-249 the hidden actions that undo and redo streams call, 250-308 the
// task functions.
#pragma once
#include <cstdint>

constexpr int kBuiltinCount = 309;
constexpr uint8_t kListArgsMax = 30;
constexpr uint8_t kOpenArgsMax = 255;

constexpr int kLastWorksheetFunction = 206;
constexpr int kFirstHiddenAction = 207;
constexpr int kLastHiddenAction = 249;
constexpr int kFirstTaskFunction = 250;
constexpr int kLastTaskFunction = kBuiltinCount - 1;

// String-id ranges of the hints and descriptions.
constexpr int kFirstHintString = 3000;
constexpr int kLastHintString = 3148;
constexpr int kFirstDescriptionString = 5500;
constexpr int kLastDescriptionString = 5769;

// Entries that other parts of the program name directly.
enum BuiltinId : int {
    kBuiltinSum = 3,
    kBuiltinAverage = 5,
    kBuiltinIf = 37,
    kBuiltinRand = 82,    // these three make a loaded formula volatile
    kBuiltinNow = 98,
    kBuiltinToday = 99,
    kBuiltinPower = 102,  // its handler is the ^ operator's
    kBuiltinSubtotal = 206,
};

// The hidden actions, called by command streams through ByteCodeBuilder::EmitCall.
enum HiddenAction : int {
    kActSetCell = 207,
    kActActivateSheet = 208,
    kActSetRowHeight = 209,
    kActSetDefaultRowHeight = 210,
    kActSetRowHidden = 211,
    kActSetColumnWidth = 212,
    kActSetColumnHidden = 213,
    kActSetBold = 214,
    kActSetItalic = 215,
    kActSetUnderline = 216,
    kActRestoreRow = 217,
    kActRestoreColumn = 218,
    kActSelectRange = 219,
    kActApplyFormat = 220,
    kActEraseSelection = 221,
    kActSort = 222,
    kActFillRight = 223,
    kActFillDown = 224,
    kActClear = 225,
    kActAutoFitRows = 226,
    kActPasteRange = 227,
    kActRecalculate = 228,
    kActInsertCells = 229,
    kActDeleteCells = 230,
    kActMoveReferences = 231,
    kActAutoFitColumn = 232,
    kActAutoFitRow = 233,
    kActFillSeries = 234,
    kActSetHorizontalAlignment = 235,
    kActMergeCells = 236,
    kActUnmergeCells = 237,
    kActSetRowOutlineLevel = 238,
    kActSetColumnOutlineLevel = 239,
    kActUpdateRowOutlineDepth = 240,
    kActUpdateColumnOutlineDepth = 241,
    kActSetColumnHiddenAgain = 242,  // a second entry with the handler of 213
    kActGoalSeek = 243,
    kActAddValidation = 244,
    kActDeleteValidation = 245,
    kActReplaceValidation = 246,
    kActCompactValidation = 247,
    kActFillValidationDown = 248,
    kActFillValidationRight = 249,
};

// A Call of If compiled with jumps carries its argument count plus this.
constexpr int kLazyIfCountOffset = 10;
