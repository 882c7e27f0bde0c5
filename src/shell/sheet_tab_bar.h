// The screen elements drawn into the main window in the strip below the
// grid: the sheet tab bar, one slanted tab per shown sheet, and the splitter
// between the tabs and the horizontal scroll bar. Both take taps and drags
// through the ScreenElement operations, and a set of GDI objects shared with
// the grid painter lives from start-up to exit.
//
// The layout gives the strip no room (empty bounds), so neither element is
// painted or hit in the program; the operations are complete all the same.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/growable_array.h"

class Sheet;

// Key flags of the tap operations (as in the stylus messages).
constexpr uint32_t kTapShift = 0x0004;
constexpr uint32_t kTapControl = 0x0008;
// Control id of the up-down control that scrolls the tabs.
constexpr int32_t kTabScrollerId = 93234;

class ScreenElement {
public:
    RECT bounds = {-30000, -30000, 30000, 30000};

    ScreenElement() = default;
    virtual ~ScreenElement() = default;
    ScreenElement(const ScreenElement&) = delete;
    ScreenElement& operator=(const ScreenElement&) = delete;

    virtual void Paint(HDC dc, const RECT& clip);
    virtual void DoubleTap(uint32_t keyFlags, int32_t x, int32_t y);
    virtual void Tap(uint32_t keyFlags, int32_t x, int32_t y);
    // Does nothing in every element and is never called.
    virtual void Unused();
    virtual void Drag(uint32_t keyFlags, int32_t x, int32_t y);

    // Paint when the bounds meet the clip; true when it painted.
    bool PaintIfVisible(HDC dc, const RECT& clip);
    // Tap when the point lies in the bounds, remembering the element as the
    // last one tapped; true when hit.
    bool TapIfHit(uint32_t keyFlags, int32_t x, int32_t y);
    // DoubleTap when the point lies in the bounds; true when hit.
    bool DoubleTapIfHit(uint32_t keyFlags, int32_t x, int32_t y);
};

// The element that took the last tap (a drag goes to it).
extern ScreenElement* g_lastTappedElement;

// The box between the tabs and the horizontal scroll bar.
class TabSplitter : public ScreenElement {
public:
    void Paint(HDC dc, const RECT& clip) override;
    // Moves the splitter to x and lays the strip out around it.
    void Drag(uint32_t keyFlags, int32_t x, int32_t y) override;
};

struct SheetTab {
    Sheet* sheet;
    int32_t width;     // the bold name's width + the slant
    int32_t selected;  // mirrored in the sheet's tabState
};

class SheetTabBar : public ScreenElement {
public:
    HWND window = nullptr;  // the main window: drawing and invalidation go there
    int32_t tabCount = 0;
    int32_t slant = 7;      // horizontal run of each slanted tab edge
    GrowableArray<SheetTab*> tabs;
    int32_t activeIndex = 0;  // -1 when none
    int32_t firstShown = 0;   // the tab drawn at the left edge
    int32_t tabHeight = 15;
    int32_t repaintRequested = 0;  // the next paint repaints only the strip

    SheetTabBar();
    ~SheetTabBar() override;

    void Reset();
    // Deletes every tab; the storage and the active index stay.
    void FreeTabs();
    SheetTab* GetTab(int32_t position) const;
    // A tab for the sheet, `width` -1 to measure it. With `atActive` and an
    // active tab it goes before the active one; otherwise it is appended and
    // made active.
    void AddTab(bool atActive, Sheet* sheet, int32_t width);
    void RemoveAllTabs();
    void MeasureTab(int32_t position);
    // Makes the tab active and selected (the others unselected when
    // exclusive) and scrolls it into view.
    void SelectTab(int32_t position, bool exclusive);
    void Invalidate();
    // Pixels from the first shown tab to the tab at the position (negative
    // before it).
    int32_t TabOffset(int32_t position) const;
    // The tab under x; -1 past the last tab.
    int32_t TabAtX(int32_t x) const;
    int32_t LastFullyShownTab() const;
    void ScrollTabIntoView(int32_t position);
    // The tab scroller's handler: a scroll code and the up-down's position.
    void Scroll(int32_t code, int32_t position);
    void DrawTab(HDC dc, int32_t position);

    void Paint(HDC dc, const RECT& clip) override;
    void Tap(uint32_t keyFlags, int32_t x, int32_t y) override;
    void DoubleTap(uint32_t keyFlags, int32_t x, int32_t y) override;
};

// The GDI objects shared by the tab bar and the grid painter.
struct TabBarGdi {
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    COLORREF activeTextColour = 0;
    COLORREF inactiveTextColour = 0;
    COLORREF faceColour = 0;
    COLORREF windowColour = 0;
    HBRUSH faceBrush = nullptr;
    HBRUSH windowBrush = nullptr;
    HBRUSH blackBrush = nullptr;
    HPEN shadowPen = nullptr;
    HPEN facePen = nullptr;

    TabBarGdi();
    ~TabBarGdi();
    TabBarGdi(const TabBarGdi&) = delete;
    TabBarGdi& operator=(const TabBarGdi&) = delete;
};
extern TabBarGdi g_tabBarGdi;

// Fills a rectangle with a colour (ExtTextOutW with an opaque background),
// the DC's background colour restored.
void FillSolidRect(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, COLORREF colour);

// What a double tap on a tab opens: the Sheets dialog. Null does nothing.
extern void (*g_showSheetsDialog)();
