// FormulaNode and the RecalculationChain.
//
// Every formula cell of the open workbook owns one FormulaNode, and every node
// is a member of one global list, the RecalculationChain: a node is in the
// chain exactly while its cell holds the Formula value. Recalculation walks the
// chain in order; insertions and removals mark it unordered.
//
// The list is doubly linked so that removing a node (every overwrite or
// release of a formula cell) costs O(1) instead of a walk from the start,
// which would make clearing a sheet of many formulas quadratic.
#pragma once
#include <cstdint>

#include "model/cell_value.h"

enum FormulaNodeFlags : uint8_t {
    kNodePending = 1,
    kNodeVisiting = 2,
    kNodePlaced = 4,
};

struct FormulaNode {
    CellValue cachedValue{};   // last result
    CellPosition position{};   // the formula's cell: base of its relative references
    uint32_t poolIndex = 0;    // FormulaPool slot of its ByteCode
    FormulaNode* next = nullptr;
    FormulaNode* prev = nullptr;
    uint8_t flags = 0;
    bool linked = false;

    // A new node for the byte code in a FormulaPool slot, owning one reference
    // that the caller has already taken; null and error 15 when memory runs out.
    static FormulaNode* Create(int32_t poolIndex, CellPosition position);
    // Releases the cached value and the FormulaPool reference and frees the node
    // (it must already be out of the chain).
    static void Destroy(FormulaNode* node);

    // Runs the node's byte code at its position (the interpreter). With
    // exactly one result the result becomes the cached value (a reference is
    // first replaced by the value it designates when `dereference` is set; a
    // number that is not finite becomes #NUM!); otherwise the cached value
    // stays as it was.
    static void Evaluate(FormulaNode* node, bool dereference);
    // Evaluate from inside a running task or formula: every register of the
    // interpreter and the workbook's current task variable table are put
    // back afterwards.
    static void EvaluateNested(FormulaNode* node, bool dereference);
    // The formula's text ("=" first) rebuilt from its FormulaPool block at the
    // node's own position, into `out` (kFormulaTextCapacity characters, see
    // formula_text.h). False, with the empty text, when it cannot be built.
    bool GetFormulaText(wchar_t* out) const;
};

// Drops one reference of a FormulaPool entry; the last one also gives back
// the StringPool references that the entry's tokens hold.
void ReleaseFormulaCode(int32_t poolIndex);

class RecalculationChain {
public:
    // Empty chain, unordered flag clear.
    static void Reset();
    static FormulaNode* GetFirst();
    static FormulaNode* GetLast();
    // The node becomes the last; the chain is marked unordered.
    static void Append(FormulaNode* node);
    // Unlinks the node; the chain is marked unordered.
    static void Remove(FormulaNode* node);
    static bool IsUnordered();
    static void SetOrdered();
    static int32_t Count();
    // Puts the chain in dependency order: a depth-first walk moves every
    // formula that another one references (directly, through a range or a
    // 3-D reference into this workbook) in front of it. Names are not
    // followed; cycles are tolerated and leave their members in the order
    // the moves produced.
    static void Order();
    // Evaluates every formula once in chain order, ordering the chain first
    // when it changed. Errors raised while evaluating never reach the user:
    // the error state is saved and put back, and so are the interpreter's
    // position, instruction pointer, pending error and name-call depth, so a
    // recalculation started inside a running task or action leaves it intact.
    // A request made while a recalculation runs is ignored.
    static void RecalculateAll();
};
