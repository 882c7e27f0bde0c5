/*
 * Builds the grouping, detail and automatic outline commands for the active sheet's rows and
 * columns. A command reads the sheet's present state, writes a pair of byte code streams, one
 * doing the change and one restoring what was read, and hands both to the undo history under a
 * description. Rows and columns share the same loops through a small view that picks the matching
 * getters and actions. The automatic outline goes further: it follows formula references inside a
 * region to derive levels, and it clears the old levels in the sheet itself before its command is
 * pushed.
 */
#include "actions/outline.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <unordered_set>
#include <vector>

#include "actions/undo_history.h"
#include "formula/builtin_ids.h"
#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"

namespace {

// Also bounds the recursion of the reference walk: a formula at depth 6 gives level 7, and one at
// depth 7 is not followed.
constexpr int32_t kMaxOutlineLevel = 7;
constexpr int kModifyOutlineString = 2629;

// Null when no workbook is open, which each command checks before it reads the sheet.
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// The operands go first and the call after them, index before value. Both are narrowed to 16 bits,
// so callers must pass values from 0 to 65535.
void Emit(ByteCodeBuilder& stream, int32_t index, int32_t value, uint16_t action) {
    stream.EmitSmallInt(static_cast<uint16_t>(index));
    stream.EmitSmallInt(static_cast<uint16_t>(value));
    stream.EmitCall(action);
}

// Both streams start by activating the sheet.
void BeginStreams(const Sheet& sheet, ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream) {
    // The loop runs over pointers so that the caller's two builders are appended to, not copies of
    // them.
    for (ByteCodeBuilder* stream : {&doStream, &undoStream}) {
        stream->EmitSmallInt(static_cast<uint16_t>(sheet.index));
        stream->EmitCall(kActActivateSheet);
    }
}

// Must be called after the level actions have been appended, so that in either stream the depth is
// worked out from the final levels.
void EndWithDepths(ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, bool rows, bool columns) {
    for (ByteCodeBuilder* stream : {&doStream, &undoStream}) {
        if (rows) stream->EmitCall(kActUpdateRowOutlineDepth);
        if (columns) stream->EmitCall(kActUpdateColumnOutlineDepth);
    }
}

// The description is loaded into a local buffer, and the result of PushCommand becomes the result
// of the calling command.
bool Push(ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, int32_t description) {
    wchar_t text[kUndoDescriptionCapacity];
    LoadUndoDescription(description, nullptr, text);
    return g_app.undoHistory.PushCommand(doStream, undoStream, text);
}

// Rows or columns, read alike.
struct Lines {
    // Held by reference, so a Lines must not outlive its sheet. Levels and flags are read afresh
    // on each call, not cached.
    Sheet& sheet;
    bool columns;

    int32_t Level(int32_t i) const { return columns ? sheet.GetColumnOutlineLevel(i) : sheet.GetRowOutlineLevel(i); }
    bool Hidden(int32_t i) const { return columns ? sheet.columns.IsHidden(i) : sheet.IsRowHidden(i); }
    uint16_t HideAction() const { return columns ? kActSetColumnHiddenAgain : kActSetRowHidden; }
    uint16_t LevelAction() const { return columns ? kActSetColumnOutlineLevel : kActSetRowOutlineLevel; }
    // One past the last row (column) that has a record.
    int32_t End() const { return columns ? sheet.columns.entries.GetSize() : sheet.rows.GetSize(); }
    // A row index below End() may still have no record, so loops up to End() test this first.
    // Columns count as existing throughout.
    bool Exists(int32_t i) const { return columns || sheet.RowExists(i); }
    // Zero is taken as "no outline in this direction".
    int32_t Depth() const { return columns ? sheet.columnOutlineLevels : sheet.rowOutlineLevels; }
};

// Hides or shows one row (column), the undo giving back its hidden flag.
void EmitHidden(const Lines& lines, ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, int32_t i, bool hide) {
    // The flag is read from the sheet while the streams are built, so undo restores a line that
    // was already hidden to hidden, whatever the do stream sets.
    Emit(undoStream, i, lines.Hidden(i) ? 1 : 0, lines.HideAction());
    Emit(doStream, i, hide ? 1 : 0, lines.HideAction());
}

// A group's detail: up (left) from the line before the summary while the
// level stays above the summary's level, never past the first line.
void EmitGroupDetail(const Lines& lines, ByteCodeBuilder& doStream, ByteCodeBuilder& undoStream, int32_t summary,
                     bool show) {
    // With the summary at level 0 and the lines above it at 1, 2, 1 and then 0, the three lines
    // are handled and the walk stops at the fourth. Deeper nested lines are included, so showing a
    // group also opens the groups within it. A summary at index 0 emits nothing.
    const int32_t level = lines.Level(summary);
    for (int32_t i = summary - 1; i >= 0 && lines.Level(i) > level; --i)
        EmitHidden(lines, doStream, undoStream, i, !show);
}

bool SheetOrBookProtected(const Sheet& sheet) { return (g_workbook && g_workbook->isProtected) || sheet.isProtected; }

}  // namespace

// Lines at or above the given level are hidden and lower ones shown: level 2 shows the lines at
// level 1 and hides those at 2 to 7, while level 1 hides every grouped line.
bool PushShowLevelsCommand(bool columns, int32_t level) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || SheetOrBookProtected(*sheet)) return false;
    const Lines lines{*sheet, columns};
    ByteCodeBuilder doStream, undoStream;
    BeginStreams(*sheet, doStream, undoStream);
    for (int32_t i = 0; i < lines.End(); ++i) {
        // Lines at level 0 belong to no group, so one hidden by other means keeps its hidden flag.
        if (!lines.Exists(i) || lines.Level(i) == 0) continue;
        EmitHidden(lines, doStream, undoStream, i, lines.Level(i) >= level);
    }
    return Push(doStream, undoStream, kUndoShowLevels);
}

bool PushGroupDetailCommand(bool columns, int32_t summary, bool show) {
    Sheet* sheet = ActiveSheet();
    // Index 0 is refused because a summary's detail lies before it and nothing precedes the first
    // line.
    if (!sheet || summary <= 0 || summary > (columns ? kLastColumn : kLastRow)) return false;
    ByteCodeBuilder doStream, undoStream;
    BeginStreams(*sheet, doStream, undoStream);
    EmitGroupDetail(Lines{*sheet, columns}, doStream, undoStream, summary, show);
    return Push(doStream, undoStream, show ? kUndoShowDetail : kUndoHideDetail);
}

// Uses the active cell's row and column as the summaries. Both directions go into one command, so
// a single undo takes back both. Without any outline it returns false and pushes nothing.
bool PushShowOrHideDetailCommand(bool show) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || (sheet->rowOutlineLevels == 0 && sheet->columnOutlineLevels == 0)) return false;
    ByteCodeBuilder doStream, undoStream;
    BeginStreams(*sheet, doStream, undoStream);
    if (sheet->rowOutlineLevels)
        EmitGroupDetail(Lines{*sheet, false}, doStream, undoStream, sheet->selection.activeRow, show);
    if (sheet->columnOutlineLevels)
        EmitGroupDetail(Lines{*sheet, true}, doStream, undoStream, sheet->selection.activeColumn, show);
    return Push(doStream, undoStream, show ? kUndoShowDetail : kUndoHideDetail);
}

// Moves each selected line one level up or down. A line at level 3 becomes 4 when grouped and 2
// when ungrouped, with 3 going to the undo stream in both cases.
bool PushOutlineLevelCommand(bool rows, bool columns, bool ungroup) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || (!rows && !columns)) return false;
    const CellRange range = sheet->selection.range;
    ByteCodeBuilder doStream, undoStream;
    BeginStreams(*sheet, doStream, undoStream);
    for (const bool byColumns : {false, true}) {
        if (!(byColumns ? columns : rows)) continue;
        const Lines lines{*sheet, byColumns};
        const int32_t first = byColumns ? range.firstCol : range.firstRow;
        const int32_t last = byColumns ? range.lastCol : range.lastRow;
        for (int32_t i = first; i <= last; ++i) {
            const int32_t level = lines.Level(i);
            // Written for lines the do stream leaves out as well, which is harmless because it
            // restores the level they already have.
            Emit(undoStream, i, level, lines.LevelAction());
            // A level already at 0 (ungroup) or 7 (group) is left out.
            if (ungroup ? level > 0 : level < kMaxOutlineLevel)
                Emit(doStream, i, ungroup ? level - 1 : level + 1, lines.LevelAction());
        }
        EndWithDepths(doStream, undoStream, !byColumns, byColumns);
    }
    return Push(doStream, undoStream, ungroup ? kUndoUngroup : kUndoGroup);
}

// A selection of several cells clears just its own rows and columns. A single cell stands for the
// whole sheet, in each direction that has an outline.
bool PushClearOutlineCommand() {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CellRange range = sheet->selection.range;
    ByteCodeBuilder doStream, undoStream;
    BeginStreams(*sheet, doStream, undoStream);
    for (const bool byColumns : {false, true}) {
        const Lines lines{*sheet, byColumns};
        // This start makes an empty loop, which stays in force when a single cell is selected and
        // the direction has no outline.
        int32_t first = 0, last = -1;
        if (range.IsMultiCell()) {
            first = byColumns ? range.firstCol : range.firstRow;
            // Cut to the lines with records: with 10 row records, a selection of rows 5 to 20 is
            // handled as 5 to 9. If it starts beyond the records, the loop does not run.
            last = std::min<int32_t>(byColumns ? range.lastCol : range.lastRow, lines.End() - 1);
        } else if (lines.Depth() > 0) {
            last = lines.End() - 1;
        }
        for (int32_t i = first; i <= last; ++i) {
            if (!lines.Exists(i)) continue;
            Emit(undoStream, i, lines.Level(i), lines.LevelAction());
            Emit(doStream, i, 0, lines.LevelAction());
        }
    }
    EndWithDepths(doStream, undoStream, true, true);
    return Push(doStream, undoStream, kUndoClearOutline);
}

// --- Auto Outline ---------------------------------------------------------------------------------

namespace {

// Null when the cell is absent, holds no formula or the pool does not exist. The origin is written
// only once a formula node is found, so callers test the returned pointer before relying on it.
const ByteCode* FormulaCodeAt(const Sheet& sheet, int32_t column, int32_t row, CellPosition& origin) {
    const Cell* cell = sheet.GetCellPtr(column, row);
    if (!cell || cell->value.type != kValueFormula) return nullptr;
    const FormulaNode* node = cell->value.GetFormula();
    if (!node || !g_formulaPool) return nullptr;
    origin = node->position;
    return static_cast<const ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(node->poolIndex)));
}

// Calls `visit(range)` for every reference of the formula at the cell that
// names the sheet itself, made absolute against the formula's cell.
template <typename Visit>
void ForEachReference(const Sheet& sheet, int32_t column, int32_t row, Visit visit) {
    CellPosition origin{};
    const ByteCode* code = FormulaCodeAt(sheet, column, row, origin);
    if (!code) return;
    // The cast serves ForEachToken's parameter alone. The visitor must only read, because pooled
    // byte code can be shared by several formulas.
    ForEachToken(const_cast<uint8_t*>(code->Tokens()), code->length, [&](uint8_t opcode, const uint8_t* operand) {
        const bool area = opcode == kOpAreaRef || opcode == kOpAreaRef3D;
        const bool threeD = opcode == kOpCellRef3D || opcode == kOpAreaRef3D;
        if (!area && opcode != kOpCellRef && opcode != kOpCellRef3D) return;
        // The three-dimensional forms have four bytes ahead of their corners. Both sheet bytes
        // must equal this sheet's index, so a reference that reaches another sheet is skipped.
        if (threeD && (operand[1] != 0 || operand[2] != sheet.index || operand[3] != sheet.index)) return;
        const uint8_t* corners = operand + (threeD ? 4 : 0);
        CellRange range{};
        if (area) {
            // Copied out with memcpy because an operand may lie at any byte offset, where reading
            // it through a struct pointer could be misaligned.
            std::memcpy(&range, corners, sizeof range);
            range.ResolveRelative(origin.row, origin.column);
            // Normalized after resolving, since the order of the corners is known only once both
            // are absolute. The loops over ranges need first not to exceed last.
            range = range.Normalized();
        } else {
            CellRef ref{};
            std::memcpy(&ref, corners, sizeof ref);
            ref.ResolveRelative(origin.row, origin.column);
            range = CellRange::FromCell(ref);
        }
        visit(range);
    });
}

// Calls `visit(column, row)` for every cell of the range that holds a
// formula, over the rows the sheet has.
template <typename Visit>
void ForEachFormulaIn(const Sheet& sheet, const CellRange& range, Visit visit) {
    // A reference to whole columns thus costs no more than the rows present. With 20 rows in the
    // sheet, a range down to row index 99 stops at 19.
    const int32_t lastRow = std::min<int32_t>(range.lastRow, sheet.rows.GetSize() - 1);
    for (int32_t r = range.firstRow; r <= lastRow; ++r) {
        const SheetRow* row = sheet.GetRow(r);
        if (!row) continue;
        // The end is exclusive, hence the + 1. Together with firstColumn it keeps the index within
        // the columns the row holds.
        const int32_t end = std::min<int32_t>(range.lastCol + 1, row->EndColumn());
        for (int32_t c = std::max<int32_t>(range.firstCol, row->firstColumn); c < end; ++c)
            if (row->cells[c].value.type == kValueFormula) visit(c, r);
    }
}

// One run of OutlineRowsFromReferences (columns alike) from a formula of the
// region: the do stream it appends to and the cells followed so far, so that
// a cell is followed once and references in a circle end.
struct OutlineWalk {
    Sheet& sheet;
    CellRange region;
    bool columns;
    ByteCodeBuilder& doStream;
    // Cleared by the caller before each starting formula, so a cell can be followed again in a
    // later run, perhaps at another depth.
    std::unordered_set<uint32_t> followed;
    // Stays set across all runs of one command and tells at the end whether any line was given a
    // level.
    bool found = false;

    int32_t Along(int32_t column, int32_t row) const { return columns ? column : row; }
    int32_t Level(int32_t i) const { return columns ? sheet.GetColumnOutlineLevel(i) : sheet.GetRowOutlineLevel(i); }
    void Mark(int32_t i, int32_t level) {
        // Level reads the sheet, not the do stream, so levels appended earlier in the same command
        // are not seen here. A line zeroed beforehand therefore gets a new entry on each visit.
        if (Level(i) >= level) return;
        Emit(doStream, i, level, columns ? kActSetColumnOutlineLevel : kActSetRowOutlineLevel);
        found = true;
    }
};

// The references of the formula at the cell: each referenced row (column)
// of the region other than the formula's own gets depth + 1, after the
// formulas found there have been followed one level deeper. A row reached
// more than once keeps the level appended last. No level goes above 7.
void OutlineFromReferences(OutlineWalk& walk, int32_t column, int32_t row, int32_t depth) {
    // Suppose A5 sums A2:A4 and A10 refers to A5. The run from A5 gives rows 2 to 4 level 1. The
    // run from A10 then follows A5 at depth 1, giving rows 2 to 4 level 2, and marks row 5 with
    // level 1. The later entries count, so the nested rows end up deeper than their subtotal.
    if (depth >= kMaxOutlineLevel || !walk.followed.insert(PackCell(column, row)).second) return;
    const int32_t own = walk.Along(column, row);
    ForEachReference(walk.sheet, column, row, [&](CellRange range) {
        if (!range.IntersectWith(walk.region)) return;
        const int32_t first = walk.columns ? range.firstCol : range.firstRow;
        const int32_t last = walk.columns ? range.lastCol : range.lastRow;
        for (int32_t i = first; i <= last; ++i) {
            // A formula that refers to cells in its own row (column) must not push its summary
            // line into the group.
            if (i == own) continue;
            // Narrowed to one line but still limited to the referenced cells, so other formulas in
            // the same line are not followed.
            CellRange line = range;
            if (walk.columns)
                line.firstCol = line.lastCol = static_cast<int16_t>(i);
            else
                line.firstRow = line.lastRow = static_cast<uint16_t>(i);
            ForEachFormulaIn(walk.sheet, line,
                             [&](int32_t c, int32_t r) { OutlineFromReferences(walk, c, r, depth + 1); });
            walk.Mark(i, depth + 1);
        }
    });
}

// Falls back to the built-in text when the string cannot be loaded. Any answer other than Yes
// counts as a refusal.
bool AskModifyOutline() {
    wchar_t text[80];
    if (!LoadProgramString(kModifyOutlineString, text, 80)) std::wcscpy(text, L"Modify existing outline?");
    return ShowMessageBox(g_app.mainWindow, text, L"Velmo", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The walkers of the two modes: referenced rows, or referenced columns.
void OutlineRowsFromReferences(OutlineWalk& walk, int32_t column, int32_t row) {
    OutlineFromReferences(walk, column, row, 0);
}
void OutlineColumnsFromReferences(OutlineWalk& walk, int32_t column, int32_t row) {
    OutlineFromReferences(walk, column, row, 0);
}

}  // namespace

// Grows the region from the cell to the rectangle around everything it refers to on this sheet,
// directly or through other formulas. If B10 sums B2:B9, the result is B2:B10. When the cell has
// no formula, false is returned and the region is left as it was.
bool CollectReferencedRegion(Sheet& sheet, int32_t column, int32_t row, CellRange& region) {
    CellPosition origin{};
    if (!FormulaCodeAt(sheet, column, row, origin)) return false;
    region = CellRange::FromCell(CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)});
    std::unordered_set<uint32_t> seen{PackCell(column, row)};
    std::vector<uint32_t> work{PackCell(column, row)};
    while (!work.empty()) {
        const uint32_t cell = work.back();
        work.pop_back();
        ForEachReference(sheet, PackedCellColumn(cell), PackedCellRow(cell), [&](const CellRange& range) {
            region.UnionWith(range);
            ForEachFormulaIn(sheet, range, [&](int32_t c, int32_t r) {
                // A cell is marked as seen when it is queued, so it enters the work list once and
                // circular references come to an end.
                if (seen.insert(PackCell(c, r)).second) work.push_back(PackCell(c, r));
            });
        });
    }
    return true;
}

// Derives outline levels from the formulas in the selection, or in the region that a single
// selected formula depends on. A null confirm means asking through the message box; another
// function can answer instead.
void AutoOutlineCommand(bool (*confirm)()) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // 1. The region.
    CellRange region = sheet->selection.range;
    if (region.IsSingleCell()) {
        const int32_t column = sheet->selection.activeColumn, row = sheet->selection.activeRow;
        // A formula without references to this sheet leaves the region at its own cell, which
        // offers nothing to group.
        if (!CollectReferencedRegion(*sheet, column, row, region) || region.IsSingleCell()) {
            SetError(kErrCannotOutline);
            return;
        }
    }
    // One direction is outlined per call: B2:B5 gives rows, while B2:F2, a single row, gives
    // columns.
    const bool rows = region.RowCount() > 1;
    // 2. An outline already there is changed only when the user agrees.
    if ((rows && sheet->rowOutlineLevels) || sheet->columnOutlineLevels) {
        // Asked before step 3, which changes the sheet directly, so a refusal leaves both sheet
        // and history untouched.
        if (!(confirm ? confirm : AskModifyOutline)()) return;
    }
    // 3. The region's rows (columns) start from no outline, at once.
    const Lines lines{*sheet, !rows};
    ByteCodeBuilder doStream, undoStream;
    BeginStreams(*sheet, doStream, undoStream);
    const int32_t first = rows ? region.firstRow : region.firstCol;
    const int32_t last = std::min<int32_t>(rows ? region.lastRow : region.lastCol, lines.End() - 1);
    for (int32_t i = first; i <= last; ++i) {
        if (!lines.Exists(i)) continue;
        // The old level has to be read before the sheet is set to 0 below, or undo would restore
        // zeros.
        Emit(undoStream, i, lines.Level(i), lines.LevelAction());
        Emit(doStream, i, 0, lines.LevelAction());
        // Done in the sheet and not just in the stream because Mark compares against the sheet: a
        // leftover level of 3 would suppress new marks of 1 to 3.
        if (rows)
            sheet->SetRowOutlineLevel(i, 0);
        else
            sheet->columns.SetOutlineLevel(i, i, 0);
    }
    // 4-5. Every formula of the region, along the outline first, then across.
    OutlineWalk walk{*sheet, region, !rows, doStream, {}};
    // The formulas are gathered first and walked afterwards, each as the start of its own run at
    // depth 0.
    std::vector<uint32_t> cells;
    ForEachFormulaIn(*sheet, region, [&](int32_t c, int32_t r) { cells.push_back(PackCell(c, r)); });
    if (!rows)
        std::stable_sort(cells.begin(), cells.end(),
                         [](uint32_t a, uint32_t b) { return PackedCellColumn(a) < PackedCellColumn(b); });
    for (uint32_t cell : cells) {
        walk.followed.clear();
        if (rows)
            OutlineRowsFromReferences(walk, PackedCellColumn(cell), PackedCellRow(cell));
        else
            OutlineColumnsFromReferences(walk, PackedCellColumn(cell), PackedCellRow(cell));
    }
    // 6.
    EndWithDepths(doStream, undoStream, true, true);
    // Pushed even when no line was marked, because step 3 has already cleared levels in the sheet
    // and the undo stream holds the old ones. The error is set after that.
    Push(doStream, undoStream, kUndoAutoOutline);
    if (!walk.found) SetError(kErrCannotOutline);
}

// --- The App's outline commands ---------------------------------------------------------------------

void App::ShowRowLevels(int32_t level) { PushShowLevelsCommand(false, level); }
// These wrappers drop the bool result, so a caller is not told when a command was refused.
void App::ShowColumnLevels(int32_t level) { PushShowLevelsCommand(true, level); }
void App::SetRowGroupDetail(int32_t summaryRow, bool show) { PushGroupDetailCommand(false, summaryRow, show); }
void App::SetColumnGroupDetail(int32_t summaryColumn, bool show) { PushGroupDetailCommand(true, summaryColumn, show); }
void App::ShowOrHideDetail(bool show) { PushShowOrHideDetailCommand(show); }
void App::ClearOutline() { PushClearOutlineCommand(); }
void App::AutoOutline() { AutoOutlineCommand(nullptr); }
