#include "formula/recalc_chain.h"

#include "formula/bytecode.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"

namespace {
struct ChainState {
    FormulaNode sentinel;
    FormulaNode* last = &sentinel;
    bool unordered = false;
    int32_t count = 0;
};
ChainState g_chain;
}  // namespace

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
    if (g_formulaPool->RefCount(poolIndex) == 1)
        ByteCode::ReleaseReferences(static_cast<ByteCode*>(g_formulaPool->Get(poolIndex)));
    g_formulaPool->Release(poolIndex);
}

void RecalculationChain::Reset() {
    g_chain.sentinel.next = nullptr;
    g_chain.sentinel.prev = nullptr;
    g_chain.sentinel.cachedValue.SetEmpty();
    g_chain.last = &g_chain.sentinel;
    g_chain.unordered = false;
    g_chain.count = 0;
}

FormulaNode* RecalculationChain::GetFirst() { return g_chain.sentinel.next; }

FormulaNode* RecalculationChain::GetLast() { return g_chain.last == &g_chain.sentinel ? nullptr : g_chain.last; }

void RecalculationChain::Append(FormulaNode* node) {
    if (!node || node->linked) return;
    node->next = nullptr;
    node->prev = g_chain.last;
    g_chain.last->next = node;
    g_chain.last = node;
    node->linked = true;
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
void RecalculationChain::SetOrdered() { g_chain.unordered = false; }
int32_t RecalculationChain::Count() { return g_chain.count; }
