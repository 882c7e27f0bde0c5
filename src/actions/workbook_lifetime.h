// Replacing the open workbook as a whole: start-up, New, Open and every
// failed open go through these two routines, so that the undo history, both
// pools and the private heap never outlive the document that filled them.
#pragma once
#include <cstdint>

// Services of other parts of the program that a replacement calls. A null
// hook does nothing.
struct WorkbookLifetimeHooks {
    // Frees the sheet tabs without repainting (they point at the sheets).
    void (*freeSheetTabs)();
};
extern WorkbookLifetimeHooks g_workbookLifetimeHooks;

// Drops the open workbook, if any, with everything that hangs on it: the
// undo history is cleared, the workbook deleted (which releases its file
// lock), the sheet tabs freed, both pools emptied and the private heap
// destroyed and created again.
void DestroyWorkbookObject();

// Replaces the open workbook by a new one of `sheetCount` sheets (0: none,
// for the readers that add their own) and stores the file type in it.
// Returns the result of Workbook::InitNew; false with error 15 when the
// workbook object itself cannot be allocated (no workbook is open then).
bool CreateWorkbook(int32_t sheetCount, int32_t fileType);
