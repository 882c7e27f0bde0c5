// The picture window: a picture file shown centred in a top-level window of
// its own, light grey around it, until the user taps it or its time runs
// out. It runs its own message loop, so the task that shows a picture goes on
// only once the window has closed. While it shows, the main window is
// disabled, so a tap cannot start another task inside the running one.
//
// Pictures are decoded by the platform's imaging component (BMP, JPEG, GIF,
// PNG, ...) and, for the handheld's own kinds, by small readers here: ".2bp"
// (a bitmap file of two bits per pixel, four greys or a palette of four) and
// ".xbm" (X bitmap source text).
#pragma once
#include <cstdint>
#include <windows.h>

constexpr UINT_PTR kPictureTimerId = 8194;
inline constexpr wchar_t kPictureWindowClass[] = L"VelmoPicWnd";
// Pictures larger than this on either side are refused as damaged.
constexpr int32_t kMaxPictureSide = 4096;

struct PictureViewer {
    HWND window = nullptr;  // the open picture window, null when none
    int32_t classRegistered = 0;
    HBITMAP bitmap = nullptr;
    HDC memoryDC = nullptr;
    HGDIOBJ previousBitmap = nullptr;  // what the memory DC held before the picture
    int32_t pictureWidth = 0;  // 0 when nothing could be read
    int32_t pictureHeight = 0;
    HWND disabledOwner = nullptr;  // the main window, disabled while the picture shows

    // Opens the window over `owner` (disabled meanwhile; may be null), loads
    // the picture and, unless `milliseconds` is negative, starts the close
    // timer. A picture that cannot be read leaves the window empty, the size
    // 0 and the error pending: 11 when the file cannot be opened, 13 when it
    // is not a picture that can be read. Any window already open is closed
    // first. Returns 1.
    int32_t Show(HWND owner, const wchar_t* path, int32_t milliseconds);
    // Serves the messages of every window of the thread until the picture
    // window is gone; a quit message met on the way is posted again, so the
    // program's own loop still ends.
    void RunMessageLoop();
    // Releases the picture and destroys the window; enables the owner again.
    void Close();
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void ReleasePicture();
};
extern PictureViewer g_pictureViewer;

// What ShowPicture of the task functions does: shows the file over the main
// window and waits in the window's loop until it closes (a tap, or after
// `milliseconds`; negative: no timer).
void ShowPictureAndWait(const wchar_t* path, int32_t milliseconds);

// Hooks for tools that drive the program: called once the window shows, and
// each time its loop has no message waiting. Null does nothing.
struct PictureViewerHooks {
    void (*shown)();
    void (*idle)();
};
extern PictureViewerHooks g_pictureViewerHooks;

// --- Decoding -----------------------------------------------------------------------

// The picture in 32-bit top-down BGRA rows, premultiplied (byte size width x
// height x 4, allocated with new[]; the caller deletes it).
struct DecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = nullptr;
};
enum PictureReadResult : int32_t {
    kPictureRead = 0,
    kPictureCannotOpen = 1,  // no such file, or it cannot be read
    kPictureDamaged = 2,     // not a picture that can be read
};
// Reads a picture file by its kind (".2bp" and ".xbm" by the extension,
// anything else through the imaging component).
PictureReadResult ReadPictureFile(const wchar_t* path, DecodedPicture& out);
// The readers of the handheld's kinds over bytes in memory. Every size and
// offset is checked against the data; false for anything damaged.
bool DecodeTwoBitBitmap(const uint8_t* data, size_t size, DecodedPicture& out);
bool DecodeXbm(const char* text, size_t size, DecodedPicture& out);
