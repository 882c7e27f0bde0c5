/*
 * Decodes a picture file into 32-bit pixels and shows it in a window of its own until a tap, a
 * close or a timer ends it. ReadPictureFile picks a reader by the file's extension, and all
 * readers fill the same DecodedPicture. Show blends those pixels into a bitmap held in a memory
 * DC, from which WM_PAINT copies. RunMessageLoop then spins while the viewer's window handle is
 * set, so clearing that handle is what ends the wait. Close undoes everything Show set up, and may
 * be called again without harm.
 */
#include "tasks/picture_window.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "model/error_state.h"
#include "shell/app.h"

// The window procedure and the timer callback get no object pointer, so they reach the viewer
// through this one instance; hence one picture at a time.
PictureViewer g_pictureViewer;
PictureViewerHooks g_pictureViewerHooks = {};

namespace {

// --- The handheld's own kinds -------------------------------------------------------------

uint32_t ReadU16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
// Built byte by byte in little-endian order, so the address needs no alignment: 36 00 00 00 reads
// as 54.
uint32_t ReadU32(const uint8_t* p) { return ReadU16(p) | ReadU16(p + 2) << 16; }

// Pixels are 0xAARRGGBB, the same layout the imaging component delivers on a little-endian
// machine. At full alpha, premultiplied and plain colours are equal, so the readers that use this
// need no scaling.
constexpr uint32_t Opaque(uint32_t red, uint32_t green, uint32_t blue) {
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// Takes 64-bit sides so that the range is checked before anything is multiplied or narrowed. On
// failure `out` is left as it was; on success the pixels are uninitialised, the reader must fill
// each of them, and the caller owns the array.
bool AllocatePixels(DecodedPicture& out, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
    out.pixels = new (std::nothrow) uint32_t[static_cast<size_t>(width * height)];
    if (!out.pixels) return false;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    return true;
}

void FreePixels(DecodedPicture& picture) {
    delete[] picture.pixels;
    picture = DecodedPicture{};
}

// --- Imaging component ------------------------------------------------------------------------

// The identities of the imaging component's factory and of its pixel format
// of premultiplied 32-bit BGRA.
constexpr CLSID kWicFactoryClass = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr IID kWicFactoryInterface = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
constexpr GUID kWicFormatPbgra32 = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

// Accepts null, so one clean-up sequence serves however far the decoding got.
template <typename T>
void ReleaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

bool DecodeWithImagingComponent(const wchar_t* path, DecodedPicture& out) {
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool read = false;
    UINT width = 0, height = 0;
    // Each step needs the object made by the one before, and the first failure skips the rest. The
    // pixels are allocated last, so nothing but a failed copy has to free them. Only the first
    // frame of a file is read.
    if (SUCCEEDED(CoCreateInstance(kWicFactoryClass, nullptr, CLSCTX_INPROC_SERVER, kWicFactoryInterface,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                     &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, kWicFormatPbgra32, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&width, &height)) && AllocatePixels(out, width, height)) {
        // Four bytes a pixel and no padding, so the rows lie end to end as the pixel array
        // expects.
        const UINT stride = width * 4;
        read = SUCCEEDED(converter->CopyPixels(nullptr, stride, stride * height, reinterpret_cast<BYTE*>(out.pixels)));
        if (!read) FreePixels(out);
    }
    // The objects must be released before COM is shut down on this thread.
    ReleaseCom(converter);
    ReleaseCom(frame);
    ReleaseCom(decoder);
    ReleaseCom(factory);
    // Balances only a successful initialisation, which includes the case where COM was already
    // running. If the thread has another threading model the call fails, and there is nothing to
    // undo.
    if (SUCCEEDED(initialized)) CoUninitialize();
    return read;
}

// The whole file in memory, at most `limit` bytes; false when it cannot be
// read or is longer.
bool ReadWholeFile(const wchar_t* path, size_t limit, uint8_t*& data, size_t& size) {
    data = nullptr;
    size = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The length is held against the limit while still 64 bits wide, before it is narrowed for the
    // allocation and the read.
    LARGE_INTEGER length = {};
    bool ok = GetFileSizeEx(file, &length) && length.QuadPart >= 0 &&
              static_cast<unsigned long long>(length.QuadPart) <= limit;
    if (ok) {
        size = static_cast<size_t>(length.QuadPart);
        // The extra byte takes a closing zero that `size` does not count. An empty file therefore
        // still gets a buffer and counts as read, with size 0.
        data = new (std::nothrow) uint8_t[size + 1];
        DWORD got = 0;
        ok = data && ReadFile(file, data, static_cast<DWORD>(size), &got, nullptr) && got == size;
        if (ok) data[size] = 0;
    }
    CloseHandle(file);
    if (!ok) {
        delete[] data;
        data = nullptr;
        size = 0;
    }
    return ok;
}

// Compares only the tail of the path and ignores case, so "A.XBM" matches ".xbm".
bool HasExtension(const wchar_t* path, const wchar_t* extension) {
    const size_t length = std::wcslen(path), tail = std::wcslen(extension);
    return length >= tail && _wcsicmp(path + length - tail, extension) == 0;
}

// --- The window -------------------------------------------------------------------------------

LRESULT CALLBACK PictureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return g_pictureViewer.HandleMessage(window, message, wParam, lParam);
}

void CALLBACK PictureTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (id == kPictureTimerId) g_pictureViewer.Close();
}

// The window's background, the stock light-grey brush.
constexpr COLORREF kPictureBackground = RGB(0xC0, 0xC0, 0xC0);

// The last client size of the window.
int32_t g_clientWidth = 0;
int32_t g_clientHeight = 0;

// A DIB section of the picture over the light grey of the window, which
// shows through where the picture is transparent.
HBITMAP MakePictureBitmap(const DecodedPicture& picture) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    // A negative height makes the rows run from the top down, the order of the decoded pixels, so
    // one index serves both arrays.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return bitmap;
    const COLORREF grey = kPictureBackground;
    // Ordered blue, green, red, so that the index equals the channel's byte position in a pixel.
    const uint32_t backdrop[3] = {GetBValue(grey), GetGValue(grey), GetRValue(grey)};
    auto* target = static_cast<uint32_t*>(bits);
    const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pixel = picture.pixels[i];
        const uint32_t alpha = pixel >> 24;
        uint32_t mixed = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const uint32_t value = (pixel >> (8 * channel)) & 0xFF;
            // The colour is already multiplied by its alpha, so only the backdrop is weighted; 127
            // rounds the division. With value 64, alpha 128 and backdrop 192: 64 + (192 * 127 +
            // 127) / 255 = 64 + 96 = 160.
            const uint32_t blended = value + (backdrop[channel] * (255 - alpha) + 127) / 255;
            // A pixel whose colour exceeds its alpha could pass 255 and spill into the next
            // channel, so the sum is capped.
            mixed |= (blended > 255 ? 255 : blended) << (8 * channel);
        }
        target[i] = mixed;
    }
    return bitmap;
}

}  // namespace

// --- Readers ---------------------------------------------------------------------------------

bool DecodeTwoBitBitmap(const uint8_t* data, size_t size, DecodedPicture& out) {
    // Emptied first and filled only once every check has passed, so after a failure the caller can
    // hand `out` to another reader.
    out = DecodedPicture{};
    constexpr size_t kFileHeader = 14, kInfoHeader = 40;
    if (!data || size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t pixelOffset = ReadU32(data + 10);
    const uint32_t headerSize = ReadU32(data + 14);
    // The size test above guarantees at least 54 bytes, so the subtraction cannot wrap.
    if (headerSize < kInfoHeader || headerSize > size - kFileHeader) return false;
    const int32_t width = static_cast<int32_t>(ReadU32(data + 18));
    const int32_t rawHeight = static_cast<int32_t>(ReadU32(data + 22));
    const uint32_t planes = ReadU16(data + 26), bitCount = ReadU16(data + 28), compression = ReadU32(data + 30);
    uint32_t colours = ReadU32(data + 46);
    if (planes != 1 || bitCount != 2 || compression != BI_RGB) return false;
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
    // A negative height marks rows stored from the top down; otherwise the bottom row comes first.
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width > kMaxPictureSide || height > kMaxPictureSide) return false;
    // The palette lies between the headers and the pixels; without one the
    // four values are greys from black to white.
    uint32_t palette[4] = {Opaque(0, 0, 0), Opaque(0x80, 0x80, 0x80), Opaque(0xC0, 0xC0, 0xC0),
                           Opaque(0xFF, 0xFF, 0xFF)};
    const size_t paletteStart = kFileHeader + headerSize;
    // Keeps the pixels behind the headers and inside the file; the subtractions for the palette
    // room and the pixel data rely on it.
    if (pixelOffset < paletteStart || pixelOffset > size) return false;
    const size_t paletteRoom = (pixelOffset - paletteStart) / 4;
    if (colours == 0 || colours > 4) colours = 4;
    // The palette is taken only when all its entries fit before the pixels. Entries are stored
    // blue, green, red and a spare byte. With two colours, values 2 and 3 keep their default
    // greys.
    if (paletteRoom >= colours) {
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* entry = data + paletteStart + 4 * i;
            palette[i] = Opaque(entry[2], entry[1], entry[0]);
        }
    }
    // Rows are padded to whole 32-bit units: 17 pixels are 34 bits, which take two units, or 8
    // bytes.
    const size_t stride = (static_cast<size_t>(width) * 2 + 31) / 32 * 4;
    if (stride * static_cast<size_t>(height) > size - pixelOffset) return false;
    if (!AllocatePixels(out, width, height)) return false;
    for (int64_t y = 0; y < height; ++y) {
        // For a bottom-up file of 10 rows, output row 0 comes from stored row 9.
        const uint8_t* row = data + pixelOffset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint32_t* target = out.pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            // Four pixels share a byte, the leftmost in the top bits: x = 5 lies in byte 1,
            // shifted right by 4.
            const uint32_t value = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
            target[x] = palette[value];
        }
    }
    return true;
}

namespace {

// A reader over XBM source text that never reads past its end.
struct XbmText {
    // Only NextNumber moves this; FindDefine searches from it with a pointer of its own, so the
    // defines may come in either order.
    const char* at;
    const char* end;

    // The number after the first "_<what>" that a "#define" names.
    bool FindDefine(const char* what, int64_t& value) const {
        const size_t whatLength = std::strlen(what);
        for (const char* p = at; p + 7 <= end; ++p) {
            if (std::memcmp(p, "#define", 7) != 0) continue;
            const char* q = p + 7;
            while (q < end && (*q == ' ' || *q == '\t')) ++q;
            const char* nameStart = q;
            while (q < end && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') ++q;
            const size_t nameLength = static_cast<size_t>(q - nameStart);
            // Compares the end of the name, so "logo_width" answers to "_width" whatever the
            // prefix.
            if (nameLength < whatLength || std::memcmp(q - whatLength, what, whatLength) != 0) continue;
            while (q < end && (*q == ' ' || *q == '\t')) ++q;
            int64_t number = 0;
            const char* digits = q;
            while (q < end && *q >= '0' && *q <= '9' && number <= kMaxPictureSide) number = number * 10 + (*q++ - '0');
            // The first matching define decides: without a plain decimal number after it the
            // search fails instead of going on.
            if (q == digits) return false;
            value = number;
            return true;
        }
        return false;
    }

    // The next number of the data list: hex "0x.." or decimal; false at "}"
    // or the end.
    bool NextNumber(uint32_t& value) {
        while (at < end && *at != '}' && !(*at >= '0' && *at <= '9')) ++at;
        // The brace is not consumed, so a further call fails as well.
        if (at >= end || *at == '}') return false;
        uint32_t number = 0;
        if (at + 1 < end && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
            at += 2;
            const char* digits = at;
            for (; at < end; ++at) {
                const char c = *at;
                const int digit = c >= '0' && c <= '9' ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0) break;
                // Tested before each multiplication, which keeps the number within 0xFFFFF, far
                // below the limit of 32 bits.
                if (number > 0xFFFF) return false;
                number = number * 16 + static_cast<uint32_t>(digit);
            }
            if (at == digits) return false;
        } else {
            for (; at < end && *at >= '0' && *at <= '9'; ++at) {
                if (number > 0xFFFF) return false;
                number = number * 10 + static_cast<uint32_t>(*at - '0');
            }
        }
        value = number;
        return true;
    }
};

}  // namespace

bool DecodeXbm(const char* text, size_t size, DecodedPicture& out) {
    out = DecodedPicture{};
    if (!text) return false;
    XbmText reader{text, text + size};
    int64_t width = 0, height = 0;
    if (!reader.FindDefine("_width", width) || !reader.FindDefine("_height", height)) return false;
    const char* open = static_cast<const char*>(std::memchr(text, '{', size));
    if (!open) return false;
    reader.at = open + 1;
    if (!AllocatePixels(out, width, height)) return false;
    // Each row starts on a new byte: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    const int32_t rowBytes = (out.width + 7) / 8;
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t byte = 0; byte < rowBytes; ++byte) {
            uint32_t bits = 0;
            // Each list item stands for one byte. A short list or a larger number rejects the
            // whole picture, so no partly filled pixels are returned.
            if (!reader.NextNumber(bits) || bits > 0xFF) {
                FreePixels(out);
                return false;
            }
            // The lowest bit is the leftmost pixel, a set bit is black, and padding bits are
            // skipped: at width 10 the second byte gives only bits 0 and 1.
            for (int32_t bit = 0; bit < 8 && byte * 8 + bit < out.width; ++bit)
                out.pixels[static_cast<size_t>(y) * out.width + byte * 8 + bit] =
                    (bits >> bit) & 1 ? Opaque(0, 0, 0) : Opaque(0xFF, 0xFF, 0xFF);
        }
    }
    return true;
}

PictureReadResult ReadPictureFile(const wchar_t* path, DecodedPicture& out) {
    out = DecodedPicture{};
    if (!path || !path[0]) return kPictureCannotOpen;
    // Opened and closed at once, only to tell a file that cannot be opened from one that cannot be
    // decoded; the imaging reader reports just success or failure.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return kPictureCannotOpen;
    CloseHandle(file);
    constexpr size_t kOwnReaderLimit = 64u << 20;
    const bool twoBit = HasExtension(path, L".2bp"), xbm = HasExtension(path, L".xbm");
    if (twoBit || xbm) {
        uint8_t* data = nullptr;
        size_t size = 0;
        if (!ReadWholeFile(path, kOwnReaderLimit, data, size)) return kPictureCannotOpen;
        const bool read = xbm ? DecodeXbm(reinterpret_cast<const char*>(data), size, out)
                              : DecodeTwoBitBitmap(data, size, out);
        delete[] data;
        if (read) return kPictureRead;
        // A ".2bp" that is an ordinary bitmap file goes to the imaging component.
        if (xbm) return kPictureDamaged;
    }
    return DecodeWithImagingComponent(path, out) ? kPictureRead : kPictureDamaged;
}

// --- PictureViewer ---------------------------------------------------------------------------

int32_t PictureViewer::Show(HWND owner, const wchar_t* path, int32_t milliseconds) {
    // Closing the earlier picture also enables its owner again, before that owner is tested
    // further down.
    if (window) Close();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // A failed registration leaves the flag at 0, so the next call tries again.
    if (!classRegistered) {
        WNDCLASSW type = {};
        type.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        type.lpfnWndProc = PictureWindowProc;
        type.hInstance = instance;
        type.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        type.lpszClassName = kPictureWindowClass;
        classRegistered = RegisterClassW(&type) != 0 ? 1 : 0;
    }
    DecodedPicture picture;
    const PictureReadResult result = ReadPictureFile(path, picture);
    // An unreadable picture is recorded as an error, yet the window still opens, without a
    // picture.
    if (result == kPictureCannotOpen) SetError(kErrFileOpen);
    if (result == kPictureDamaged) SetError(kErrFileRead);
    // Messages sent during creation reach HandleMessage while `window` is still null, so its tests
    // against `window` do not match yet.
    window = CreateWindowExW(0, kPictureWindowClass, L"Velmo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (result == kPictureRead) {
        bitmap = MakePictureBitmap(picture);
        if (bitmap) {
            HDC screen = GetDC(nullptr);
            memoryDC = CreateCompatibleDC(screen);
            ReleaseDC(nullptr, screen);
            if (memoryDC) {
                previousBitmap = SelectObject(memoryDC, bitmap);
                pictureWidth = picture.width;
                pictureHeight = picture.height;
            }
        }
        // Covers a failed bitmap as well as a failed DC, since the DC is made only once the bitmap
        // exists.
        if (!memoryDC) {
            ReleasePicture();
            SetError(kErrOutOfMemory);
        }
    }
    // The bitmap holds its own blended copy, so the decoded pixels are no longer needed.
    delete[] picture.pixels;
    // The result is 1 even here; with `window` null, RunMessageLoop returns at once.
    if (!window) {
        ReleasePicture();
        return 1;
    }
    // Only an owner that was enabled is disabled and remembered, so Close never enables a window
    // that something else had disabled.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabledOwner = owner;
    }
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    // A negative time sets no timer, and the picture stays until it is closed.
    if (milliseconds >= 0) SetTimer(window, kPictureTimerId, static_cast<UINT>(milliseconds), PictureTimerProc);
    if (g_pictureViewerHooks.shown) g_pictureViewerHooks.shown();
    return 1;
}

void PictureViewer::RunMessageLoop() {
    MSG message;
    while (window) {
        // The idle hook runs only while the queue is empty, once before each wait. It may close
        // the picture, hence the test after it.
        if (g_pictureViewerHooks.idle && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            g_pictureViewerHooks.idle();
            if (!window) break;
        }
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got != 1) {
            // The program's own loop must still see the quit message.
            if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
            Close();
            break;
        }
        // Sent messages are handled inside GetMessageW, so the window may have gone by the time it
        // returns.
        if (!window) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void PictureViewer::ReleasePicture() {
    if (memoryDC) {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first. The fields cleared below make a second call harmless.
        if (previousBitmap) SelectObject(memoryDC, previousBitmap);
        DeleteDC(memoryDC);
    }
    if (bitmap) DeleteObject(bitmap);
    memoryDC = nullptr;
    previousBitmap = nullptr;
    bitmap = nullptr;
    pictureWidth = 0;
    pictureHeight = 0;
}

void PictureViewer::Close() {
    // The owner comes back before the window goes, so that it is activated.
    if (disabledOwner) {
        EnableWindow(disabledOwner, TRUE);
        disabledOwner = nullptr;
    }
    ReleasePicture();
    if (HWND closing = window) {
        // Cleared before DestroyWindow, whose WM_DESTROY comes back into HandleMessage at once;
        // there the handle no longer matches, so Close is not entered again.
        window = nullptr;
        KillTimer(closing, kPictureTimerId);
        DestroyWindow(closing);
    }
}

LRESULT PictureViewer::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            g_clientWidth = LOWORD(lParam);
            g_clientHeight = HIWORD(lParam);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint run even without a picture, since they validate the window;
            // otherwise WM_PAINT would keep coming.
            HDC dc = BeginPaint(hwnd, &paint);
            if (memoryDC && hwnd == window) {
                // In a client 480 wide, a picture of 200 starts at x = 140 and one of 600 at -60,
                // cut equally on both sides.
                RECT client;
                GetClientRect(hwnd, &client);
                // Centred by the picture's own size: a larger picture shows
                // its middle part.
                BitBlt(dc, (client.right - pictureWidth) / 2, (client.bottom - pictureHeight) / 2, pictureWidth,
                       pictureHeight, memoryDC, 0, 0, SRCCOPY);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_CLOSE:
            // A tap, or a close from the frame: the picture goes with the window.
            if (hwnd == window) Close();
            else DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            // Destroyed from outside (the program ending): nothing stays behind.
            if (hwnd == window) {
                // Cleared first, so that Close only enables the owner and frees the picture and
                // does not destroy the window a second time. It also ends RunMessageLoop.
                window = nullptr;
                Close();
            }
            return 0;
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Returns only when the picture has gone. Meanwhile the main window is disabled, but its messages
// are still dispatched by the inner loop, so it goes on painting.
void ShowPictureAndWait(const wchar_t* path, int32_t milliseconds) {
    g_pictureViewer.Show(g_app.mainWindow, path, milliseconds);
    g_pictureViewer.RunMessageLoop();
}
