#include "actions/insert_delete.h"

#include <algorithm>
#include <cstring>

#include "actions/action_arguments.h"
#include "actions/undo_history.h"
#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/recalc_chain.h"
#include "formula/value_stack.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"

namespace {

// One shift, for the length of one AdjustReferences call.
struct Shift {
    CellRange source;       // cells that move, on the active sheet
    CellRange destination;  // where they land
    CellRange destroyed;    // cells deleted or pushed off the sheet
    int32_t sheet = 0;      // the active sheet's index
    int32_t columnDelta = 0;
    int32_t rowDelta = 0;
    bool move = false;
};

// The node being adjusted.
struct NodeWalk {
    FormulaNode* node = nullptr;
    bool inSource = false;  // moves with the block
    bool prepared = false;  // recorded and made private
    bool failed = false;    // no private copy could be made: leave it alone
};

bool Inside(const CellRange& range, int32_t column, int32_t row) {
    return column >= range.firstCol && column <= range.lastCol && row >= range.firstRow && row <= range.lastRow;
}

ByteCode* NodeCode(const FormulaNode* node) { return static_cast<ByteCode*>(g_formulaPool->Get(node->poolIndex)); }

// Before the first change of a node: its old formula goes to the undo
// recorder (sharing the unchanged byte code, so the reference is taken
// before any copy), then a shared block is copied so that the other cells
// using it keep their formula.
bool PrepareFormulaForAdjustment(const Shift& shift, NodeWalk& walk) {
    if (walk.prepared) return !walk.failed;
    walk.prepared = true;
    FormulaNode* node = walk.node;
    const int32_t oldColumn = node->position.column;
    const int32_t oldRow = node->position.row;
    if (g_undoRecorder && !(shift.move && walk.inSource) && g_workbook &&
        node->position.sheet < g_workbook->sheets.GetSize()) {
        const Sheet* sheet = g_workbook->sheets[node->position.sheet];
        const int32_t column = walk.inSource ? oldColumn + shift.columnDelta : oldColumn;
        const int32_t row = walk.inSource ? oldRow + shift.rowDelta : oldRow;
        const Cell* cell = sheet->GetCellPtr(column, row);
        if (g_formulaPool->AddRef(static_cast<int32_t>(node->poolIndex)) >= 0) {
            FormulaNode* copy = FormulaNode::Create(static_cast<int32_t>(node->poolIndex), node->position);
            if (copy) {
                CellValue old{};
                old.SetFormula(copy);
                g_undoRecorder->EmitSmallInt(node->position.sheet);
                g_undoRecorder->EmitCall(kActActivateSheet);
                g_undoRecorder->EmitSmallInt(static_cast<uint16_t>(oldColumn));
                g_undoRecorder->EmitSmallInt(static_cast<uint16_t>(oldRow));
                g_undoRecorder->EmitSmallInt(static_cast<uint16_t>(cell ? cell->format : -1));
                g_undoRecorder->EmitConstant(old);
                g_undoRecorder->EmitCall(kActSetCell);
                // Back on the shifted sheet, so that the undo ends where it began.
                if (node->position.sheet != shift.sheet) {
                    g_undoRecorder->EmitSmallInt(static_cast<uint16_t>(shift.sheet));
                    g_undoRecorder->EmitCall(kActActivateSheet);
                }
            } else {
                ReleaseFormulaCode(static_cast<int32_t>(node->poolIndex));
            }
        }
    }
    const int32_t index = static_cast<int32_t>(node->poolIndex);
    if (g_formulaPool->RefCount(index) > 1) {
        const ByteCode* shared = NodeCode(node);
        const int32_t fresh = shared ? g_formulaPool->Add(shared, static_cast<int32_t>(shared->TotalSize()), 1) : -1;
        if (fresh < 0) {
            // Out of memory: the shared block is never edited in place.
            if (!ErrorPending()) SetError(kErrOutOfMemory);
            walk.failed = true;
            return false;
        }
        ByteCode::AddReferences(static_cast<ByteCode*>(g_formulaPool->Get(fresh)));
        ReleaseFormulaCode(index);
        node->poolIndex = static_cast<uint32_t>(fresh);
    }
    return true;
}

// One corner of a reference (a CellRef with its flags) seen from the node.
// Returns false when the reference is destroyed (the token becomes bad).
// `changed` is set when the stored corner must be written back.
bool AdjustCorner(const Shift& shift, NodeWalk& walk, bool onActiveSheet, CellRef& ref, bool& changed) {
    const FormulaNode* node = walk.node;
    const int32_t column = ref.ResolvedColumn(node->position.column);
    const int32_t row = ref.ResolvedRow(node->position.row);
    if (onActiveSheet && Inside(shift.source, column, row)) {
        // The target moves; a relative part of a node that moves with it
        // keeps its offset.
        const bool moveColumn = !walk.inSource || !ref.IsColumnRelative();
        const bool moveRow = !walk.inSource || !ref.IsRowRelative();
        if ((moveColumn && shift.columnDelta) || (moveRow && shift.rowDelta)) {
            if (moveColumn) ref.Offset(shift.columnDelta, 0);
            if (moveRow) ref.Offset(0, shift.rowDelta);
            changed = true;
        }
        return true;
    }
    if (onActiveSheet && (Inside(shift.destination, column, row) || Inside(shift.destroyed, column, row)))
        return false;
    // The target stays: a node that moves corrects its relative parts.
    if (walk.inSource) {
        const int32_t dc = ref.IsColumnRelative() ? -shift.columnDelta : 0;
        const int32_t dr = ref.IsRowRelative() ? -shift.rowDelta : 0;
        if (dc || dr) {
            ref.Offset(dc, dr);
            changed = true;
        }
    }
    return true;
}

CellRef CornerOf(uint16_t row, int16_t column) { return CellRef{row, static_cast<uint16_t>(column)}; }

// Adjusts the references of one node's tokens.
void AdjustNode(const Shift& shift, NodeWalk& walk) {
    ByteCode* code = NodeCode(walk.node);
    if (!code) return;
    for (uint32_t offset = 0; offset < code->length;) {
        uint8_t* token = code->Tokens() + offset;
        const uint8_t opcode = token[0];
        const uint8_t operandLength = GetOperandLength(opcode);
        if (opcode == kOpEnd || operandLength == kInvalidOperand || offset + 1 + operandLength > code->length) return;
        uint8_t* operand = token + 1;
        bool plain = opcode == kOpCellRef || opcode == kOpAreaRef;
        bool threeD = opcode == kOpCellRef3D || opcode == kOpAreaRef3D;
        if (plain || threeD) {
            bool onActive = false;
            uint8_t* corners = operand;
            if (plain) {
                onActive = walk.node->position.sheet == shift.sheet;
            } else {
                // The sheet is known only for one sheet of this workbook.
                const uint8_t book = operand[1];
                const uint8_t first = operand[2];
                const uint8_t last = operand[3];
                onActive = book == 0 && first == last && first == shift.sheet;
                corners = operand + 4;
            }
            const bool area = opcode == kOpAreaRef || opcode == kOpAreaRef3D;
            CellRange range{};
            std::memcpy(&range, corners, area ? sizeof(CellRange) : sizeof(CellRef));
            CellRef first = CornerOf(range.firstRow, range.firstCol);
            CellRef last = area ? CornerOf(range.lastRow, range.lastCol) : first;
            bool changed = false;
            bool kept = AdjustCorner(shift, walk, onActive, first, changed);
            if (area) kept = AdjustCorner(shift, walk, onActive, last, changed) && kept;
            if (!kept || changed) {
                if (!PrepareFormulaForAdjustment(shift, walk)) return;
                // The copy may be a new block: the walk goes on at the same offset.
                code = NodeCode(walk.node);
                token = code->Tokens() + offset;
                corners = token + 1 + (threeD ? 4 : 0);
                if (!kept) {
                    token[0] = opcode == kOpCellRef ? kOpBadRef
                               : opcode == kOpAreaRef ? kOpBadArea
                               : opcode == kOpCellRef3D ? kOpBadRef3D
                                                        : kOpBadArea3D;
                } else {
                    range.SetFirstCell(first);
                    if (area) range.SetLastCell(last);
                    std::memcpy(corners, &range, area ? sizeof(CellRange) : sizeof(CellRef));
                }
            }
        }
        offset += 1 + operandLength;
    }
}

CellRange BlockOf(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstColumn),
                     static_cast<uint16_t>(lastRow), static_cast<int16_t>(lastColumn)};
}

void AdjustMergedAndValidation(Sheet& sheet, const CellRange& block, bool byColumns, bool insert) {
    const uint32_t first = PackCell(block.firstCol, block.firstRow);
    const uint32_t last = PackCell(block.lastCol, block.lastRow);
    if (insert) {
        sheet.mergedRanges.AdjustForInsert(first, last, byColumns);
        sheet.validations.AdjustForInsert(first, last, byColumns);
    } else {
        sheet.mergedRanges.AdjustForDelete(first, last, byColumns);
        sheet.validations.AdjustForDelete(first, last, byColumns);
    }
}

// Releases the cells of a row from column `from` to its end and cuts it there.
void CutRowAt(SheetRow& row, int32_t from) {
    if (row.EndColumn() <= from) return;
    for (int32_t c = row.EndColumn() - 1; c >= from; --c) CellValue::Release(row.cells[c].value, true);
    row.cells.SetSize(from);
    if (row.firstColumn > from) row.firstColumn = static_cast<int16_t>(from);
}

void InsertRows(Sheet& sheet, int32_t first, int32_t count) {
    if (first < sheet.rows.GetSize()) {
        if (!sheet.rows.InsertAt(first, nullptr, count)) return;  // error 15
        // Rows pushed beyond the sheet's end are lost.
        for (int32_t r = sheet.rows.GetSize() - 1; r >= kMaxRows; --r) delete sheet.rows[r];
        if (sheet.rows.GetSize() > kMaxRows) sheet.rows.SetSize(kMaxRows);
    }
    // The new rows take the height, flags and format of the row above.
    if (const SheetRow* above = first > 0 ? sheet.GetRow(first - 1) : nullptr) {
        const uint16_t height = above->height;
        const uint16_t flags = above->flags;
        const uint16_t format = above->format;
        for (int32_t r = first; r < first + count && r <= kLastRow; ++r) {
            SheetRow* row = sheet.GetOrCreateRow(r);
            if (!row) return;
            row->height = height;
            row->flags = flags;
            row->format = format;
        }
    }
}

void InsertColumns(Sheet& sheet, int32_t first, int32_t count) {
    GrowableArray<ColumnInfo>& entries = sheet.columns.entries;
    const bool copies = first >= 1 && first - 1 < entries.GetSize();
    if (first < entries.GetSize()) {
        if (!entries.InsertAt(first, ColumnInfo{}, count)) return;
    } else if (copies && !entries.SetSize(first + count)) {
        return;
    }
    if (copies) {
        const ColumnInfo left = entries[first - 1];
        for (int32_t c = first; c < first + count && c < entries.GetSize(); ++c) entries[c] = left;
    }
    if (entries.GetSize() > kMaxColumns) entries.SetSize(kMaxColumns);
    for (int32_t r = 0; r < sheet.rows.GetSize(); ++r) {
        SheetRow* row = sheet.rows[r];
        if (!row || row->EndColumn() <= first) continue;
        if (!row->cells.InsertAt(first, Cell{}, count)) return;
        if (row->firstColumn >= first) row->firstColumn = static_cast<int16_t>(row->firstColumn + count);
        CutRowAt(*row, kMaxColumns);
    }
}

void DeleteRows(Sheet& sheet, int32_t first, int32_t count) {
    if (first >= sheet.rows.GetSize()) return;
    const int32_t present = std::min(count, sheet.rows.GetSize() - first);
    for (int32_t r = first; r < first + present; ++r) {
        delete sheet.rows[r];
        sheet.rows[r] = nullptr;
    }
    sheet.rows.RemoveAt(first, present);
}

void DeleteColumns(Sheet& sheet, int32_t first, int32_t count) {
    GrowableArray<ColumnInfo>& entries = sheet.columns.entries;
    if (first < entries.GetSize()) entries.RemoveAt(first, std::min(count, entries.GetSize() - first));
    for (int32_t r = 0; r < sheet.rows.GetSize(); ++r) {
        SheetRow* row = sheet.rows[r];
        if (!row || row->EndColumn() <= first) continue;
        const int32_t present = std::min(count, row->EndColumn() - first);
        for (int32_t c = first + present - 1; c >= first; --c) CellValue::Release(row->cells[c].value, true);
        row->cells.RemoveAt(first, present);
        row->firstColumn = 0;
    }
}

// A block that holds no cell.
constexpr CellRange kNoBlock = {0, 1, 0, 0};

void RunShift(const Shift& shift) {
    for (FormulaNode* node = RecalculationChain::GetFirst(); node; node = node->next) {
        NodeWalk walk;
        walk.node = node;
        const bool onSheet = node->position.sheet == shift.sheet;
        if (shift.move) {
            // The pasted formulas stand in the destination block: they are
            // taken as still standing in the source block, and only they move.
            walk.inSource = onSheet && Inside(shift.destination, node->position.column, node->position.row);
            if (walk.inSource) {
                node->position.column = static_cast<uint16_t>(node->position.column - shift.columnDelta);
                node->position.row = static_cast<uint16_t>(node->position.row - shift.rowDelta);
            }
        } else {
            walk.inSource = onSheet && Inside(shift.source, node->position.column, node->position.row);
        }
        AdjustNode(shift, walk);
        if (walk.inSource) {
            node->position.column = static_cast<uint16_t>(node->position.column + shift.columnDelta);
            node->position.row = static_cast<uint16_t>(node->position.row + shift.rowDelta);
        }
    }
}

// The shift of an insertion or deletion of `count` rows (columns) at
// `first`: the cells from `from` to the sheet's end move by `delta`; the
// cells of `destroyed` are gone.
void ShiftLines(const Sheet& sheet, bool byColumns, int32_t from, int32_t delta, const CellRange& destroyed) {
    Shift shift;
    shift.sheet = sheet.index;
    shift.destroyed = destroyed;
    const int32_t end = byColumns ? kLastColumn : kLastRow;
    // The lines that move stay on the sheet: from .. end - delta (when delta
    // is positive), from .. end (negative).
    const int32_t last = delta > 0 ? end - delta : end;
    if (from > last) {
        shift.source = kNoBlock;
        shift.destination = kNoBlock;
    } else if (byColumns) {
        shift.source = BlockOf(from, 0, last, kLastRow);
        shift.destination = BlockOf(from + delta, 0, last + delta, kLastRow);
        shift.columnDelta = delta;
    } else {
        shift.source = BlockOf(0, from, kLastColumn, last);
        shift.destination = BlockOf(0, from + delta, kLastColumn, last + delta);
        shift.rowDelta = delta;
    }
    RunShift(shift);
}

}  // namespace

CellRange RowsPushedOff(int32_t count) { return BlockOf(0, kMaxRows - count, kLastColumn, kLastRow); }

CellRange ColumnsPushedOff(int32_t count) { return BlockOf(kMaxColumns - count, 0, kLastColumn, kLastRow); }

void AdjustReferences(int32_t destinationColumn, int32_t destinationRow, const CellRange& source, int32_t sheetDelta,
                      bool move) {
    if (sheetDelta != 0 || !g_workbook || !g_workbook->activeSheet) return;
    Shift shift;
    shift.source = source;
    shift.sheet = g_workbook->activeSheet->index;
    shift.columnDelta = destinationColumn - source.firstCol;
    shift.rowDelta = destinationRow - source.firstRow;
    shift.move = move;
    shift.destroyed = kNoBlock;
    const int32_t lastColumn = std::min<int32_t>(destinationColumn + source.ColumnCount() - 1, kLastColumn);
    const int32_t lastRow = std::min<int32_t>(destinationRow + source.RowCount() - 1, kLastRow);
    shift.destination = BlockOf(destinationColumn, destinationRow, lastColumn, lastRow);
    RunShift(shift);
}

void ActInsertCells() {
    const bool byColumns = PopActionFlag();
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    const CellRange selection = sheet->selection.range;
    const int32_t first = byColumns ? selection.firstCol : selection.firstRow;
    const int32_t count = byColumns ? selection.ColumnCount() : selection.RowCount();
    if (byColumns)
        InsertColumns(*sheet, first, count);
    else
        InsertRows(*sheet, first, count);
    AdjustMergedAndValidation(*sheet, selection, byColumns, true);
    // What the insertion pushes off the end: the last lines, but never
    // those before the insertion.
    CellRange pushed = byColumns ? ColumnsPushedOff(count) : RowsPushedOff(count);
    if (byColumns && pushed.firstCol < first) pushed.firstCol = static_cast<int16_t>(first);
    if (!byColumns && pushed.firstRow < first) pushed.firstRow = static_cast<uint16_t>(first);
    ShiftLines(*sheet, byColumns, first, count, pushed);
}

void ActDeleteCells() {
    const bool byColumns = PopActionFlag();
    Sheet* sheet = ActionSheet();
    if (!sheet) return;
    const CellRange selection = sheet->selection.range;
    const int32_t first = byColumns ? selection.firstCol : selection.firstRow;
    const int32_t last = byColumns ? selection.lastCol : selection.lastRow;
    if (byColumns)
        DeleteColumns(*sheet, first, last - first + 1);
    else
        DeleteRows(*sheet, first, last - first + 1);
    AdjustMergedAndValidation(*sheet, selection, byColumns, false);
    const CellRange deleted = byColumns ? BlockOf(first, 0, last, kLastRow) : BlockOf(0, first, kLastColumn, last);
    ShiftLines(*sheet, byColumns, last + 1, first - last - 1, deleted);
}

void ActMoveReferences() {
    CellValue source{};
    PopRawValue(source);
    CellValue destination{};
    PopRawValue(destination);
    if (source.type != kValueAreaRef3D || destination.type != kValueCellRef3D || ErrorPending()) return;
    if (source.book != 0 || destination.book != 0) return;
    const CellRef corner = destination.GetCellRef();
    AdjustReferences(corner.ColumnByte(), corner.row, source.GetRange(),
                     static_cast<int32_t>(destination.firstSheet) - source.firstSheet, true);
}
