// A new workbook of three sheets for the command tests, the undo history
// emptied afterwards, and cells typed in as the grid's Enter does.
#pragma once
#include <string>

#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_app.updateLock = 0;
        g_app.pointing = 0;
        g_app.cellArea = RECT{26, 14, 240, 300};
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(3));
        sheet_ = book_->activeSheet;
    }
    void TearDown() override {
        g_app.undoHistory.Clear();
        delete book_;
        ClearError();
    }
    void EnterAt(int column, int row, const wchar_t* text) {
        g_app.MoveActiveCell(column, row, kExtendNone, false);
        ASSERT_EQ(g_app.EnterTextInActiveCell(text), 1);
    }
    // The cell's text as the grid shows it.
    std::wstring Text(int column, int row) {
        wchar_t text[64];
        sheet_->GetDisplayText(column, row, text, 64);
        return text;
    }
    Workbook* book_ = nullptr;
    Sheet* sheet_ = nullptr;
};
