/*
 * Draws the strip of sheet tabs and turns taps on it into sheet changes, with ScreenElement
 * supplying the hit tests that lead to each element's handlers. The bar keeps its tabs in one
 * array; firstShown is the tab at the left edge and activeIndex the one drawn on top. Drawing, hit
 * testing and scrolling all step by slant plus tab width, so these sums must stay in agreement.
 * Selection is held twice, in the tab and in its sheet's tabState. A plain tap selects the tab,
 * makes its sheet active in the workbook, and then refreshes the scroll bars and the view.
 */
#include "shell/sheet_tab_bar.h"

#include <algorithm>
#include <commctrl.h>
#include <cwchar>

#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/screen_layout.h"

ScreenElement* g_lastTappedElement = nullptr;
// May stay null, in which case a double tap on a tab does nothing.
void (*g_showSheetsDialog)() = nullptr;

// --- ScreenElement -------------------------------------------------------------------

void ScreenElement::Paint(HDC, const RECT&) {}
void ScreenElement::DoubleTap(uint32_t, int32_t, int32_t) {}
void ScreenElement::Tap(uint32_t, int32_t, int32_t) {}
void ScreenElement::Unused() {}
void ScreenElement::Drag(uint32_t, int32_t, int32_t) {}

// Returns whether the element was painted. Bounds that merely touch the clip have an empty
// intersection and count as not visible.
bool ScreenElement::PaintIfVisible(HDC dc, const RECT& clip) {
    RECT common;
    if (!IntersectRect(&common, &bounds, &clip)) return false;
    Paint(dc, clip);
    return true;
}

bool ScreenElement::TapIfHit(uint32_t keyFlags, int32_t x, int32_t y) {
    if (!PtInRect(&bounds, POINT{x, y})) return false;
    // Set before Tap runs, so the handler already finds itself recorded here. DoubleTapIfHit
    // leaves this pointer alone.
    g_lastTappedElement = this;
    Tap(keyFlags, x, y);
    return true;
}

bool ScreenElement::DoubleTapIfHit(uint32_t keyFlags, int32_t x, int32_t y) {
    if (!PtInRect(&bounds, POINT{x, y})) return false;
    DoubleTap(keyFlags, x, y);
    return true;
}

// --- Shared GDI objects -------------------------------------------------------------------

namespace {

HFONT MakeTabFont(int32_t weight) {
    LOGFONTW font = {};
    // A positive height asks GDI for a cell height, internal leading included; a negative one
    // would mean the character height.
    font.lfHeight = 14;
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfPitchAndFamily = FF_SWISS;
    std::wcscpy(font.lfFaceName, L"Tahoma");
    return CreateFontIndirectW(&font);
}

}  // namespace

TabBarGdi::TabBarGdi() {
    normalFont = MakeTabFont(FW_NORMAL);
    boldFont = MakeTabFont(FW_BOLD);
    // The system colours are read once, here, and the brushes and pens built from them keep those
    // values for the life of the object.
    faceColour = GetSysColor(COLOR_BTNFACE);
    windowColour = GetSysColor(COLOR_WINDOW);
    faceBrush = CreateSolidBrush(faceColour);
    windowBrush = CreateSolidBrush(windowColour);
    blackBrush = CreateSolidBrush(RGB(0, 0, 0));
    shadowPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    facePen = CreatePen(PS_SOLID, 1, faceColour);
}

TabBarGdi::~TabBarGdi() {
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(normalFont), static_cast<HGDIOBJ>(boldFont),
                           static_cast<HGDIOBJ>(faceBrush), static_cast<HGDIOBJ>(windowBrush),
                           static_cast<HGDIOBJ>(blackBrush), static_cast<HGDIOBJ>(shadowPen),
                           static_cast<HGDIOBJ>(facePen)})
        if (object) DeleteObject(object);
}

// After the App (whose destructor deletes the tab bar), before everything
// else of this module.
TabBarGdi g_tabBarGdi __attribute__((init_priority(102)));

// ETO_OPAQUE with no text fills the rectangle with the background colour, which saves creating a
// brush. The previous background colour is put back.
void FillSolidRect(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, COLORREF colour) {
    const COLORREF old = SetBkColor(dc, colour);
    RECT area = {x, y, x + width, y + height};
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// --- TabSplitter -----------------------------------------------------------------------------

void TabSplitter::Paint(HDC dc, const RECT&) {
    FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

void TabSplitter::Drag(uint32_t, int32_t x, int32_t) {
    bounds.left = x - 2;
    RECT client = g_app.clientArea;
    if (g_app.mainWindow) GridClientRect(g_app, client);
    // tabStripRect and hScrollBarRect are read after this call so that they describe the new
    // layout. Without a main window the layout is still computed, but nothing is repainted or
    // moved.
    g_app.ComputeLayout(client, true);
    if (!g_app.mainWindow) return;
    InvalidateRect(g_app.mainWindow, &g_app.tabStripRect, FALSE);
    const RECT& bar = g_app.hScrollBarRect;
    if (g_app.hScrollBar) MoveWindow(g_app.hScrollBar, bar.left, bar.top, bar.right - bar.left, 15, TRUE);
}

// --- SheetTabBar -----------------------------------------------------------------------------

SheetTabBar::SheetTabBar() { Reset(); }

SheetTabBar::~SheetTabBar() {
    // The tabs must be deleted while the array still holds them; shrinking it first would lose the
    // pointers.
    FreeTabs();
    tabs.SetSize(0);
}

void SheetTabBar::Reset() {
    slant = 7;
    tabHeight = 15;
    activeIndex = 0;
    firstShown = 0;
    tabCount = 0;
    repaintRequested = 0;
}

void SheetTabBar::FreeTabs() {
    for (int32_t i = 0; i < tabCount; ++i) {
        delete tabs[i];
        tabs[i] = nullptr;
    }
    tabCount = 0;
}

SheetTab* SheetTabBar::GetTab(int32_t position) const {
    return position >= 0 && position < tabCount ? tabs[position] : nullptr;
}

// A negative width asks for the tab to be measured from its sheet's name. With atActive and a
// valid active tab, the new tab takes that position and the rest move right, so activeIndex now
// names the new tab. Otherwise it goes to the end and becomes the sole selected tab. If the array
// cannot grow, the tab is deleted and the bar stays as it was.
void SheetTabBar::AddTab(bool atActive, Sheet* sheet, int32_t width) {
    auto* tab = new SheetTab{sheet, width, 0};
    if (atActive && activeIndex >= 0 && activeIndex < tabCount) {
        if (!tabs.SetSize(tabCount + 1)) {
            delete tab;
            return;
        }
        // Runs from the end down, so each pointer is moved before its slot is overwritten.
        for (int32_t i = tabCount; i > activeIndex; --i) tabs[i] = tabs[i - 1];
        tabs[activeIndex] = tab;
        ++tabCount;
        if (width < 0) MeasureTab(activeIndex);
    } else {
        if (!tabs.SetSize(tabCount + 1)) {
            delete tab;
            return;
        }
        tabs[tabCount++] = tab;
        if (width < 0) MeasureTab(tabCount - 1);
        SelectTab(tabCount - 1, true);
    }
    Invalidate();
    if (activeIndex < 0) {
        activeIndex = tabCount - 1;
        ScrollTabIntoView(activeIndex);
    }
}

void SheetTabBar::RemoveAllTabs() {
    FreeTabs();
    tabs.SetSize(0);
    activeIndex = -1;
    Invalidate();
}

void SheetTabBar::MeasureTab(int32_t position) {
    SheetTab* tab = GetTab(position);
    if (!tab || !tab->sheet) return;
    HDC dc = GetDC(window);
    if (!dc) return;
    // Measured in bold even for inactive tabs, so a tab keeps its width, and its neighbours their
    // places, when it becomes active.
    HGDIOBJ old = SelectObject(dc, g_tabBarGdi.boldFont);
    SIZE size = {};
    const wchar_t* name = tab->sheet->name;
    GetTextExtentExPointW(dc, name, static_cast<int>(std::wcslen(name)), 0, nullptr, nullptr, &size);
    tab->width = slant + size.cx;
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    Invalidate();
}

// Without exclusive, the other tabs keep their selection. A position outside the tabs changes
// nothing.
void SheetTabBar::SelectTab(int32_t position, bool exclusive) {
    if (tabCount == 0 || position < 0 || position >= tabCount) return;
    activeIndex = position;
    if (exclusive) {
        for (int32_t i = 0; i < tabCount; ++i) {
            tabs[i]->selected = 0;
            if (tabs[i]->sheet) tabs[i]->sheet->tabState = 0;
        }
    }
    tabs[position]->selected = 1;
    if (tabs[position]->sheet) tabs[position]->sheet->tabState = 1;
    ScrollTabIntoView(position);
}

void SheetTabBar::Invalidate() {
    // Without a window there is nothing to invalidate (a null window would
    // mean the whole screen).
    if (window) InvalidateRect(window, &bounds, TRUE);
}

// Pixels from the bar's left edge to the tab's left corner, negative for a tab before firstShown.
// With slant 7, widths 40 and 50 and firstShown 2, tab 0 stands at -(47 + 57) = -104.
int32_t SheetTabBar::TabOffset(int32_t position) const {
    int32_t offset = 0;
    for (int32_t i = firstShown; i < position && i < tabCount; ++i) offset += slant + tabs[i]->width;
    for (int32_t i = position; i < firstShown; ++i)
        if (i >= 0 && i < tabCount) offset -= slant + tabs[i]->width;
    return offset;
}

// Returns -1 when x lies past the last tab. At or left of the bar's edge the loop does not run and
// the result is firstShown - 1, which callers must be ready for. With the edge at 0, slant 7 and
// widths 40 and 50, x = 50 passes 47, stops at 104 and gives tab 1.
int32_t SheetTabBar::TabAtX(int32_t x) const {
    int32_t x0 = bounds.left;
    int32_t i = firstShown;
    while (x0 < x) {
        if (i >= tabCount) return -1;
        x0 += slant + tabs[i]->width;
        ++i;
    }
    return i - 1;
}

int32_t SheetTabBar::LastFullyShownTab() const {
    if (firstShown >= tabCount) return tabCount - 1;
    int32_t i = firstShown;
    // A tab's right corner reaches one slant beyond the start of the next tab, hence two slants
    // here. With widths 40, 50 and 30, slant 7 and a bar from 0 to 120, the corners fall at 54,
    // 111 and 148, so tab 1 is the last that fits.
    int32_t b = bounds.left + tabs[i]->width + 2 * slant;
    if (b >= bounds.right) return firstShown;
    while (i + 1 < tabCount) {
        b += slant + tabs[i + 1]->width;
        if (b >= bounds.right) return i;
        ++i;
    }
    return tabCount - 1;
}

void SheetTabBar::ScrollTabIntoView(int32_t position) {
    bool changed = false;
    if (position < firstShown) {
        firstShown = position;
        changed = true;
    } else {
        // Stops at the tab itself, so one wider than the bar ends up first and partly cut off.
        while (firstShown < position && position > LastFullyShownTab()) {
            ++firstShown;
            changed = true;
        }
    }
    if (changed) Invalidate();
}

void SheetTabBar::Scroll(int32_t code, int32_t position) {
    if (tabCount == 0) return;
    int32_t wanted = firstShown;
    if (code == SB_THUMBPOSITION) {
        // The scroller is set back to its middle position 1, so that 0 can mean one tab back and 2
        // one tab forward on the next press.
        if (g_app.tabScroller) SendMessageW(g_app.tabScroller, UDM_SETPOS, 0, MAKELPARAM(1, 0));
        if (position == 0) --wanted;
        if (position == 2) ++wanted;
    }
    // The smallest first tab from which all remaining tabs fit the bar.
    int32_t last = tabCount - 1;
    int32_t used = tabs[last]->width + 2 * slant;
    const int32_t room = bounds.right - bounds.left;
    // For widths 40, 50 and 30, slant 7 and room 120: the last tab needs 44, with tab 1 it is 101,
    // and tab 0 would make 148, so firstShown may not go beyond 1.
    while (last > 0 && used + slant + tabs[last - 1]->width < room) {
        used += slant + tabs[last - 1]->width;
        --last;
    }
    wanted = std::max(std::min(wanted, last), 0);
    if (wanted == firstShown) return;
    RECT area = bounds;
    area.left += 1;
    if (wanted > firstShown) {
        int32_t leaving = 0;
        for (int32_t i = firstShown; i < wanted; ++i) leaving += tabs[i]->width + slant;
        if (window) ScrollWindowEx(window, -leaving, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    } else {
        int32_t coming = 0;
        for (int32_t i = wanted; i < firstShown; ++i) coming += tabs[i]->width + slant;
        if (window) {
            ScrollWindowEx(window, coming, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
            // One slant wider than the uncovered strip, because the last tab coming in overlaps
            // its right neighbour by that much.
            RECT band = {area.left, area.top, area.left + coming + slant, area.bottom};
            InvalidateRect(window, &band, FALSE);
        }
    }
    firstShown = wanted;
    repaintRequested = 1;
}

void SheetTabBar::DrawTab(HDC dc, int32_t position) {
    SheetTab* tab = GetTab(position);
    if (!tab) return;
    const int32_t x0 = bounds.left + TabOffset(position);
    const int32_t t = bounds.top;
    const int32_t w = tab->width;
    const bool active = position == activeIndex;
    // A trapezoid, wider at the top. A width of 47 at x0 = 0 with slant 7 gives a top from 0 to 61
    // and a bottom from 7 to 54.
    POINT corners[4] = {{x0, t},
                        {x0 + w + 2 * slant, t},
                        {x0 + slant + w, t + tabHeight - 2},
                        {x0 + slant, t + tabHeight - 2}};
    HGDIOBJ oldBrush = SelectObject(dc, active || tab->selected ? g_tabBarGdi.windowBrush : g_tabBarGdi.faceBrush);
    Polygon(dc, corners, 4);
    SelectObject(dc, oldBrush);
    // The active tab joins the grid above it.
    if (active) FillSolidRect(dc, x0 + 1, t, w + 2 * slant - 1, 1, g_tabBarGdi.windowColour);

    SetTextColor(dc, active ? g_tabBarGdi.activeTextColour : g_tabBarGdi.inactiveTextColour);
    SetBkColor(dc, tab->selected ? g_tabBarGdi.windowColour : g_tabBarGdi.faceColour);
    SetBkMode(dc, TRANSPARENT);
    // Inactive tabs use the font that the caller selected; Paint selects the normal one before
    // drawing any tab.
    HGDIOBJ oldFont = active ? SelectObject(dc, g_tabBarGdi.boldFont) : nullptr;
    SIZE letter = {};
    GetTextExtentPoint32W(dc, L"t", 1, &letter);
    RECT text = {x0 + slant, t, x0 + slant + w, t + tabHeight - 1};
    text.top += std::max(0, tabHeight - static_cast<int32_t>(letter.cy) - 1) / 2;
    if (tab->sheet)
        DrawTextW(dc, tab->sheet->name, -1, &text, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (oldFont) SelectObject(dc, oldFont);
}

void SheetTabBar::Paint(HDC dc, const RECT&) {
    HGDIOBJ oldFont = SelectObject(dc, g_tabBarGdi.normalFont);
    SelectClipRgn(dc, nullptr);
    RECT line = {bounds.left, bounds.top, bounds.right, bounds.top + 1};
    FillRect(dc, &line, g_tabBarGdi.blackBrush);
    // Looks one slant past the right edge; -1 means the tabs end before it, and then the last tab
    // is the limit.
    int32_t last = TabAtX(bounds.right + slant);
    if (last < 0) last = tabCount - 1;
    const int32_t atLeft = TabAtX(bounds.left);
    const int32_t first = atLeft - 1 >= 1 ? atLeft - 1 : 0;
    // Drawn from right to left so that each tab covers the slanted edge of its right neighbour;
    // the active tab comes last, on top of both sides.
    for (int32_t i = last; i >= first; --i)
        if (i != activeIndex) DrawTab(dc, i);
    if (activeIndex >= 0 && activeIndex < tabCount) DrawTab(dc, activeIndex);
    SelectObject(dc, oldFont);
}

void SheetTabBar::Tap(uint32_t keyFlags, int32_t x, int32_t) {
    if (keyFlags & (kTapControl | kTapShift)) {
        const int32_t hit = TabAtX(x);
        // Control is tested first and wins when Shift is held too. It toggles one tab and leaves
        // the active tab as it is.
        if (keyFlags & kTapControl) {
            if (SheetTab* tab = GetTab(hit)) {
                tab->selected = !tab->selected;
                if (tab->sheet) tab->sheet->tabState = tab->selected;
            }
        } else {
            if (activeIndex < 0 || activeIndex >= tabCount) return;
            for (int32_t i = 0; i < tabCount; ++i) {
                tabs[i]->selected = 0;
                if (tabs[i]->sheet) tabs[i]->sheet->tabState = 0;
            }
            if (hit >= 0 && hit < tabCount) {
                // Walks from the tapped tab towards the active one: a tap on 4 with 1 active marks
                // 4, 3 and 2.
                const int32_t step = hit < activeIndex ? 1 : -1;
                for (int32_t i = hit; i != activeIndex; i += step) {
                    tabs[i]->selected = 1;
                    if (tabs[i]->sheet) tabs[i]->sheet->tabState = 1;
                }
            }
            if (tabs[activeIndex]->sheet) tabs[activeIndex]->sheet->tabState = 1;
        }
        if (window) InvalidateRect(window, &bounds, FALSE);
        return;
    }
    // The first slant of pixels shows the right corner of the tab before firstShown, so a tap
    // there selects that tab and scrolls it into view. With firstShown 0 it selects tab 0.
    const int32_t hit = x < bounds.left + slant ? std::max(firstShown - 1, 0) : TabAtX(x);
    SheetTab* tab = GetTab(hit);
    if (!tab) return;
    SelectTab(hit, true);
    Invalidate();
    if (g_workbook && tab->sheet) g_workbook->SetActiveSheet(tab->sheet);
    g_app.SyncScrollBars();
    g_app.InvalidateView(kRedrawAll);
}

void SheetTabBar::DoubleTap(uint32_t, int32_t x, int32_t) {
    // Ignored past the last tab and while the formula bar is editing.
    if (!GetTab(TabAtX(x)) || g_app.formulaBar.editing) return;
    if (g_showSheetsDialog) g_showSheetsDialog();
}
