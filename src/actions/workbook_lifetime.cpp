#include "actions/workbook_lifetime.h"

#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "shell/app.h"

WorkbookLifetimeHooks g_workbookLifetimeHooks = {};

void DestroyWorkbookObject() {
    if (g_workbook) {
        g_app.undoHistory.Clear();  // its streams live in the private heap
        delete g_workbook;  // clears g_workbook
        if (g_workbookLifetimeHooks.freeSheetTabs) g_workbookLifetimeHooks.freeSheetTabs();
    }
    // Every string, byte code and record buffer of the old document goes at once.
    ResetDocumentMemory();
}

bool CreateWorkbook(int32_t sheetCount, int32_t fileType) {
    DestroyWorkbookObject();
    Workbook* book = NewObject<Workbook>();  // the constructor makes it the open workbook
    if (!book) {
        SetError(kErrOutOfMemory);
        return false;
    }
    bool ok = book->InitNew(sheetCount);
    book->fileType = fileType;
    return ok;
}
