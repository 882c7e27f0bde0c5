/*
 * Keeps formula nodes in one doubly linked list and evaluates them from front to back, so a node
 * has to stand before those that read it. Append and Remove only mark the list as unordered;
 * RecalculateAll calls Order when the mark is set and then evaluates node after node. Order finds
 * what a formula reads in its byte code and moves those nodes ahead of it. All functions share the
 * single g_chain, which has no lock. A node must leave the list before it is deleted, and Destroy
 * takes care of that.
 */
#include "formula/recalc_chain.h"

#include <cstring>

#include "formula/bytecode.h"
#include "formula/evaluator_state.h"
#include "formula/interpreter.h"
#include "model/memory.h"
#include "model/workbook.h"
#include "model/ref_counted_pool.h"

namespace {
// The sentinel is a node without a formula that stands before the first real one. Thanks to it a
// linked node always has a prev and last is never null, so Append and Remove need no case for an
// empty list.
struct ChainState {
    FormulaNode sentinel;
    FormulaNode* last = &sentinel;
    bool unordered = false;
    int32_t count = 0;
    bool recalculating = false;
};
ChainState g_chain;
}  // namespace

// The node is not in the chain yet; Append does that. No reference to the pool entry is taken here
// although Destroy gives one back, so the caller hands over one that it holds.
FormulaNode* FormulaNode::Create(int32_t poolIndex, CellPosition position) {
    FormulaNode* node = NewObject<FormulaNode>();
    if (!node) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    node->poolIndex = static_cast<uint32_t>(poolIndex);
    node->position = position;
    return node;
}

void FormulaNode::Destroy(FormulaNode* node) {
    if (!node) return;
    // A node never outlives its place in the chain: a release without
    // unlinking must not leave a dangling member behind.
    if (node->linked) RecalculationChain::Remove(node);
    CellValue::Release(node->cachedValue, false);
    ReleaseFormulaCode(static_cast<int32_t>(node->poolIndex));
    delete node;
}

void ReleaseFormulaCode(int32_t poolIndex) {
    if (!g_formulaPool || !g_formulaPool->IsUsed(poolIndex)) return;
    // Code can be shared by several nodes, so what it refers to is released only with the last
    // reference, and before the pool entry itself goes.
    if (g_formulaPool->RefCount(poolIndex) == 1)
        ByteCode::ReleaseReferences(static_cast<ByteCode*>(g_formulaPool->Get(poolIndex)));
    g_formulaPool->Release(poolIndex);
}

// The nodes are not visited: linked stays set in them, so Append would ignore one afterwards.
// recalculating is left alone, so a reset in the middle of RecalculateAll does not let a second
// walk start.
void RecalculationChain::Reset() {
    g_chain.sentinel.next = nullptr;
    g_chain.sentinel.prev = nullptr;
    g_chain.sentinel.cachedValue.SetEmpty();
    g_chain.last = &g_chain.sentinel;
    g_chain.unordered = false;
    g_chain.count = 0;
}

FormulaNode* RecalculationChain::GetFirst() { return g_chain.sentinel.next; }

// The sentinel is hidden from callers; an empty list gives null.
FormulaNode* RecalculationChain::GetLast() { return g_chain.last == &g_chain.sentinel ? nullptr : g_chain.last; }

void RecalculationChain::Append(FormulaNode* node) {
    // Appending a node twice would tie the list into a loop, so one already linked is ignored.
    if (!node || node->linked) return;
    node->next = nullptr;
    node->prev = g_chain.last;
    g_chain.last->next = node;
    g_chain.last = node;
    node->linked = true;
    // The end of the list may be the wrong place, since a node further ahead may read the new one.
    g_chain.unordered = true;
    ++g_chain.count;
}

void RecalculationChain::Remove(FormulaNode* node) {
    if (!node || !node->linked) return;
    node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        g_chain.last = node->prev;
    node->next = node->prev = nullptr;
    node->linked = false;
    g_chain.unordered = true;
    --g_chain.count;
}

bool RecalculationChain::IsUnordered() { return g_chain.unordered; }
// Takes the caller's word; nothing is checked here.
void RecalculationChain::SetOrdered() { g_chain.unordered = false; }
int32_t RecalculationChain::Count() { return g_chain.count; }

// --- Ordering ----------------------------------------------------------------------
//
// Invariant of the walk: every node up to and including `before` is placed,
// so a node that is pending or visiting always lies after it and can be moved
// in front of the current node directly.

namespace {

struct OrderWalk {
    FormulaNode* before = nullptr;  // the node before the current one
};

void MoveBeforeCurrent(OrderWalk& walk, FormulaNode* node) {
    // A placed node stays where it is, which also makes a circular reference come to an end.
    if (!node || !node->linked || (node->flags & kNodePlaced)) return;
    if (walk.before->next == node) return;  // already directly in front
    // Unlink.
    node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        g_chain.last = node->prev;
    // Insert after `before`.
    node->prev = walk.before;
    node->next = walk.before->next;
    if (node->next) node->next->prev = node;
    walk.before->next = node;
    if (g_chain.last == walk.before) g_chain.last = node;
}

// Constants and empty cells are passed over, as only formulas have a place in the chain.
void InspectCell(OrderWalk& walk, const Sheet* sheet, int32_t column, int32_t row) {
    const Cell* cell = sheet->GetCellPtr(column, row);
    if (cell && cell->value.type == kValueFormula) MoveBeforeCurrent(walk, cell->value.GetFormula());
}

void InspectRange(OrderWalk& walk, const Sheet* sheet, CellRange range) {
    int32_t firstRow = range.firstRow, lastRow = range.lastRow;
    int32_t firstCol = range.firstCol, lastCol = range.lastCol;
    if (lastRow < firstRow || lastCol < firstCol) return;
    // Steps through existing rows only, so a reference to whole columns does not cost a visit to
    // each possible row.
    for (int32_t r = sheet->RowExists(firstRow) ? firstRow : sheet->NextRow(firstRow); r <= lastRow && r < kMaxRows;
         r = sheet->NextRow(r)) {
        const SheetRow* row = sheet->GetRow(r);
        // The columns are cut to those the row holds: a range over columns 2 to 9 in a row with
        // firstColumn 4 and EndColumn 7 visits 4 to 6.
        int32_t from = firstCol > row->firstColumn ? firstCol : row->firstColumn;
        int32_t to = lastCol < row->EndColumn() - 1 ? lastCol : row->EndColumn() - 1;
        for (int32_t c = from; c <= to; ++c) {
            const Cell& cell = row->cells[c];
            if (cell.value.type == kValueFormula) MoveBeforeCurrent(walk, cell.value.GetFormula());
        }
    }
}

const Sheet* SheetAt(int32_t index) {
    // An index without a sheet gives null, and the callers skip such references.
    if (!g_workbook || index < 0 || index >= g_workbook->sheets.GetSize()) return nullptr;
    return g_workbook->sheets[index];
}

void OrderReferencesOf(OrderWalk& walk, FormulaNode* node) {
    if (!g_formulaPool) return;
    auto* code = static_cast<ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(node->poolIndex)));
    if (!code) return;
    const int32_t originRow = node->position.row, originColumn = node->position.column;
    const Sheet* own = SheetAt(node->position.sheet);
    // A return inside the lambda ends only the current token; the scan goes on with the next.
    ForEachToken(code->Tokens(), code->length, [&](uint8_t opcode, uint8_t* operand) {
        switch (opcode) {
            case kOpCellRef: {
                if (!own) return;
                CellRef ref;
                // Copied out because the operand is a run of bytes with no alignment to rely on,
                // and because resolving must not change code that other nodes may share.
                std::memcpy(&ref, operand, sizeof ref);
                ref.ResolveRelative(originRow, originColumn);
                InspectCell(walk, own, ref.column, ref.row);
                return;
            }
            case kOpAreaRef: {
                if (!own) return;
                CellRange range;
                std::memcpy(&range, operand, sizeof range);
                range.ResolveRelative(originRow, originColumn);
                InspectRange(walk, own, range);
                return;
            }
            case kOpCellRef3D:
            case kOpAreaRef3D: {
                if (operand[1] != 0) return;  // other workbooks hold no formulas of ours
                CellRange range;
                if (opcode == kOpCellRef3D) {
                    CellRef ref;
                    std::memcpy(&ref, operand + 4, sizeof ref);
                    ref.ResolveRelative(originRow, originColumn);
                    // A single cell becomes a range of one cell, so both opcodes share the loop
                    // over the sheets below.
                    range = CellRange{ref.row, static_cast<int16_t>(ref.column), ref.row, static_cast<int16_t>(ref.column)};
                } else {
                    std::memcpy(&range, operand + 4, sizeof range);
                    range.ResolveRelative(originRow, originColumn);
                }
                for (int32_t s = operand[2]; s <= operand[3]; ++s)
                    if (const Sheet* sheet = SheetAt(s)) InspectRange(walk, sheet, range);
                return;
            }
            default:
                return;
        }
    });
}

}  // namespace

// Works like a depth-first walk without recursion, with the list itself as the stack. Take A, B, C
// where A reads C and C reads B: A pulls C ahead (C, A, B), C pulls B ahead (B, C, A), B reads
// nothing and is placed, then C and A are met again and placed.
void RecalculationChain::Order() {
    for (FormulaNode* n = g_chain.sentinel.next; n; n = n->next) n->flags = kNodePending;
    OrderWalk walk;
    walk.before = &g_chain.sentinel;
    FormulaNode* current = walk.before->next;
    while (current) {
        // Met for the second time: its references were already pulled ahead, so it is placed
        // without another scan. Two formulas reading each other end here as well, in one order or
        // the other.
        if (current->flags & kNodeVisiting) {
            current->flags = kNodePlaced;
            walk.before = current;
            current = current->next;
            continue;
        }
        current->flags = kNodeVisiting;
        OrderReferencesOf(walk, current);
        if (walk.before->next == current) {
            current->flags = kNodePlaced;
            walk.before = current;
            current = current->next;
        } else {
            // Walk on with what was moved in front; the current node is met
            // again later and placed then.
            current = walk.before->next;
        }
    }
    // The last placed node is the end of the list, or the sentinel when the list is empty.
    g_chain.last = walk.before;
    for (FormulaNode* n = g_chain.sentinel.next; n; n = n->next) n->flags = 0;
    g_chain.unordered = false;
}

void RecalculationChain::RecalculateAll() {
    // Never one inside another: the walk below holds a node that a second
    // walk could reorder or (through what it evaluates) free.
    if (g_chain.recalculating) return;
    g_chain.recalculating = true;
    // Evaluation can reach code that replaces the document, so the generation is noted before the
    // walk. The evaluator's fields are saved beside it, because a formula or task may be in
    // progress when this is called.
    const uint32_t generation = DocumentGeneration();
    const CellPosition position = g_evaluator.currentPosition;
    const uint8_t* instruction = g_evaluator.instructionPointer;
    const int32_t pending = g_evaluator.pendingError;
    const int32_t depth = g_evaluator.nameCallDepth;
    if (g_chain.unordered) Order();
    const ErrorState saved = g_errorState;
    // An error pending from before must not be taken for one of the formulas. The saved state
    // comes back at the end, so errors raised during the walk do not get out.
    g_errorState.code = kErrNone;
    for (FormulaNode* node = g_chain.sentinel.next; node; node = node->next) {
        FormulaNode::Evaluate(node, true);
        // Tested before the loop reads node->next, since the node may be freed by then.
        if (DocumentGeneration() != generation) break;  // the nodes went with the document
    }
    // Reached after the early break too; left set, the flag would block every later recalculation.
    g_chain.recalculating = false;
    g_errorState = saved;
    g_evaluator.currentPosition = position;
    g_evaluator.instructionPointer = instruction;
    g_evaluator.pendingError = pending;
    g_evaluator.nameCallDepth = depth;
}
