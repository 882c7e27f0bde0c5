// A fresh workbook whose active sheet the chart tests fill and select.
#pragma once
#include <gtest/gtest.h>

#include "actions/workbook_lifetime.h"
#include "chart/chart.h"
#include "fileio/file_dispatch.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

class ChartFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_app.updateLock = 0;
        ASSERT_TRUE(CreateWorkbook(3, kFileTypeNative));
        g_chart.ResetOptions();
        g_chart.ClearSeries();
    }
    void TearDown() override {
        g_chart.ClearSeries();
        g_chart.ResetOptions();
        g_app.undoHistory.Clear();
        ClearError();
    }
    Sheet* ActiveSheet() { return g_workbook->activeSheet; }
    // Types the texts into the cells of a row, from the column on, as the grid's Enter does.
    void EnterRow(int32_t column, int32_t row, std::initializer_list<const wchar_t*> texts) {
        for (const wchar_t* text : texts) {
            if (text[0]) {
                ASSERT_EQ(g_app.EnterCellText(column, row, text, XfRecord{}), 1) << Narrow(text);
            }
            ++column;
        }
    }
    void Select(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
        ActiveSheet()->selection.range = CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstColumn),
                                                   static_cast<uint16_t>(lastRow), static_cast<int16_t>(lastColumn)};
        ActiveSheet()->selection.activeColumn = static_cast<uint16_t>(firstColumn);
        ActiveSheet()->selection.activeRow = static_cast<uint16_t>(firstRow);
    }
    // Builds the chart of the selection with a type.
    void Build(int32_t type) {
        g_chart.type = type;
        g_chart.BuildFromSelection(ActiveSheet());
    }
};
