// The picture window: pictures read at their own size (a BMP and a GIF
// through the imaging component, the handheld's two-bit bitmaps and X
// bitmaps by the program's readers), damaged files refused, and the window's
// life: the owner disabled while it shows, a tap, the timer or the frame
// closing it with the picture released, a quit message kept for the
// program's own loop.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/error_state.h"
#include "tasks/picture_window.h"
#include "test_support.h"

namespace {

// Widens the path byte by byte, each char becoming one wchar_t, which is right only while the
// source path is plain ASCII. VELMO_SOURCE_DIR must be a string literal, since it is joined to the
// folder name at compile time.
std::wstring Fixture(const char* name) {
    const std::string path = std::string(VELMO_SOURCE_DIR "/tests/data/pictures/") + name;
    return std::wstring(path.begin(), path.end());
}

// The fixtures' rule (tests/data/pictures/make_pictures.py): red 40 x,
// green 60 y, blue 200, opaque.
uint32_t FixtureColour(int32_t x, int32_t y) {
    // Pixel (6, 3) gives red 240, green 180, blue 200, so 0xFFF0B4C8. The channels stay within a
    // byte only up to x 6 and y 4, which holds for fixtures of 7 x 4 and 5 x 3; a wider one would
    // spill out of its channel.
    return 0xFF000000u | static_cast<uint32_t>(40 * x) << 16 | static_cast<uint32_t>(60 * y) << 8 | 200u;
}

// Expects the rows top first and without padding, so pixel (x, y) lies at y * width + x. ASSERT
// leaves only this helper at the first wrong pixel, so the caller still goes on to release the
// array.
void ExpectFixturePixels(const DecodedPicture& picture) {
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            ASSERT_EQ(picture.pixels[y * picture.width + x], FixtureColour(x, y)) << x << "," << y;
}

TEST(PictureReadTest, BmpAndGifComeAtTheirSizesWithTheirColours) {
    const struct {
        const char* file;
        int32_t width, height;
    } cases[] = {{"colours_7x4.bmp", 7, 4}, {"colours_5x3.gif", 5, 3}};
    for (const auto& c : cases) {
        DecodedPicture picture;
        ASSERT_EQ(ReadPictureFile(Fixture(c.file).c_str(), picture), kPictureRead) << c.file;
        EXPECT_EQ(picture.width, c.width) << c.file;
        EXPECT_EQ(picture.height, c.height) << c.file;
        ExpectFixturePixels(picture);
        // After a successful read the pixel array belongs to the caller, who releases it with
        // delete[].
        delete[] picture.pixels;
    }
}

TEST(PictureReadTest, DamagedAndMissingFilesAreTold) {
    DecodedPicture picture;
    EXPECT_EQ(ReadPictureFile(Fixture("damaged.gif").c_str(), picture), kPictureDamaged);
    // The same picture goes through the refused reads with nothing released between them, which
    // relies on a refusal leaving no pixels behind.
    EXPECT_EQ(picture.pixels, nullptr);
    EXPECT_EQ(picture.width, 0);
    // A text file is no picture, whatever its name says.
    EXPECT_EQ(ReadPictureFile(Fixture("make_pictures.py").c_str(), picture), kPictureDamaged);
    EXPECT_EQ(ReadPictureFile(Fixture("no_such_picture.bmp").c_str(), picture), kPictureCannotOpen);
    // An empty path is answered like a missing file, not like a damaged one.
    EXPECT_EQ(ReadPictureFile(L"", picture), kPictureCannotOpen);
}

// A two-bit bitmap file: headers, an optional palette, rows of `stride`.
std::vector<uint8_t> TwoBitFile(int32_t width, int32_t height, const std::vector<uint32_t>& palette,
                                const std::vector<uint8_t>& pixels) {
    // A 14-byte file header and a 40-byte info header, zeroed, so the fields not written below,
    // such as the compression, read as 0.
    std::vector<uint8_t> file(14 + 40);
    // memcpy because offsets such as 2, 10 and 18 are not aligned for a 32-bit value. The address
    // is taken anew at each call, so the helper still works after the vector has grown and moved.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    // The offset of the pixels: 54 without a palette, 70 with four colours of 4 bytes.
    put32(10, static_cast<uint32_t>(14 + 40 + 4 * palette.size()));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height means that the bottom row is stored first, and the rows handed in must
    // follow that order.
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 2);
    put32(46, static_cast<uint32_t>(palette.size()));
    // Low byte first gives blue, green, red and a reserved byte: 0x123456 is stored as 56 34 12
    // 00.
    for (uint32_t colour : palette)
        for (int shift : {0, 8, 16, 24}) file.push_back(static_cast<uint8_t>(colour >> shift));
    file.insert(file.end(), pixels.begin(), pixels.end());
    // The total size is known only now that the palette and pixels are appended: 62 bytes for two
    // 4-byte rows without a palette.
    put32(2, static_cast<uint32_t>(file.size()));
    return file;
}

TEST(PictureReadTest, TwoBitBitmapsReadTheirRowsBottomUp) {
    // 5 x 2: values 0 1 2 3 0 on the top row, 3 2 1 0 3 on the bottom one;
    // a row of 10 bits takes 4 bytes, the leftmost pixel in the high bits.
    const std::vector<uint8_t> rows = {
        0xE4, 0xC0, 0, 0,  // bottom row stored first: 11 10 01 00 | 11
        0x1B, 0x00, 0, 0,  // top row: 00 01 10 11 | 00
    };
    DecodedPicture grey;
    // An empty palette writes a colour count of 0, which makes the decoder fall back on its own
    // four greys.
    const std::vector<uint8_t> plain = TwoBitFile(5, 2, {}, rows);
    ASSERT_TRUE(DecodeTwoBitBitmap(plain.data(), plain.size(), grey));
    ASSERT_EQ(grey.width, 5);
    ASSERT_EQ(grey.height, 2);
    const uint32_t greys[4] = {0xFF000000, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF};
    const int top[5] = {0, 1, 2, 3, 0}, bottom[5] = {3, 2, 1, 0, 3};
    for (int x = 0; x < 5; ++x) {
        // The decoded picture starts with the top row although the file stores it last, so index x
        // is the top row and 5 + x the bottom one.
        EXPECT_EQ(grey.pixels[x], greys[top[x]]) << x;
        EXPECT_EQ(grey.pixels[5 + x], greys[bottom[x]]) << x;
    }
    delete[] grey.pixels;

    DecodedPicture coloured;
    const std::vector<uint8_t> withPalette = TwoBitFile(5, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0x123456}, rows);
    ASSERT_TRUE(DecodeTwoBitBitmap(withPalette.data(), withPalette.size(), coloured));
    // Pixel 0 has value 0 and takes the first colour, pixel 3 has value 3 and takes the fourth.
    // The reserved byte in the file is 0, yet the pixels must come out opaque.
    EXPECT_EQ(coloured.pixels[0], 0xFF0000FFu);
    EXPECT_EQ(coloured.pixels[3], 0xFF123456u);
    delete[] coloured.pixels;
}

TEST(PictureReadTest, DamagedTwoBitBitmapsAreRefused) {
    const std::vector<uint8_t> rows(8, 0);
    const std::vector<uint8_t> good = TwoBitFile(5, 2, {}, rows);
    DecodedPicture picture;
    // The untouched file must decode first; then each refusal below can come only from the one
    // change made to it.
    ASSERT_TRUE(DecodeTwoBitBitmap(good.data(), good.size(), picture));
    // The record is used again for the refused files, which must leave its pixels null, so the
    // array is released here.
    delete[] picture.pixels;
    // Cut anywhere, or with a header that reaches past the data.
    for (size_t cut : {size_t{0}, size_t{2}, size_t{53}, good.size() - 1}) {
        EXPECT_FALSE(DecodeTwoBitBitmap(good.data(), cut, picture)) << cut;
        EXPECT_EQ(picture.pixels, nullptr);
    }
    // Overwrites four bytes in a copy, so the changes never add up. At offset 28 the value 4 sets
    // the bits per pixel and rewrites the low half of the compression with the 0 it already holds.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[at], &value, 4);
        return bad;
    };
    // In turn: pixels far past the end, a huge info header, a width of 100000 that needs 25000
    // bytes a row where 8 bytes are left, a height whose sign cannot be turned in 32 bits, a width
    // of 0, and four bits per pixel.
    for (const auto& bad : {patched(10, 0xFFFFFFF0u), patched(14, 0x7FFFFFFFu), patched(18, 100000u),
                            patched(22, 0x80000000u), patched(18, 0), patched(28, 4)}) {
        EXPECT_FALSE(DecodeTwoBitBitmap(bad.data(), bad.size(), picture));
        EXPECT_EQ(picture.pixels, nullptr);
    }
}

TEST(PictureReadTest, XBitmapsReadTheirBitsLowFirst) {
    const char text[] =
        "#define dot_width 10\n#define dot_height 2\n"
        "static unsigned char dot_bits[] = {\n   0x01, 0x02, 0xff, 3 };\n";
    DecodedPicture picture;
    // The length leaves out the closing zero of the literal, so the decoder gets just the text, as
    // it would from a file.
    ASSERT_TRUE(DecodeXbm(text, sizeof text - 1, picture));
    ASSERT_EQ(picture.width, 10);
    ASSERT_EQ(picture.height, 2);
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;
    // Row 0: 0x01 sets x 0, 0x02 sets x 9; row 1: 0xff x 0-7, 3 x 8-9.
    for (int x = 0; x < 10; ++x) {
        // A set bit is black and a clear one white. Ten pixels take two bytes a row, so bit 1 of
        // the second byte is x 8 + 1 = 9.
        EXPECT_EQ(picture.pixels[x], x == 0 || x == 9 ? black : white) << x;
        EXPECT_EQ(picture.pixels[10 + x], black) << x;
    }
    delete[] picture.pixels;
    // In turn: three bytes where two rows of two need four, no height, a value too large for a
    // byte, a width of 99999 with a single value behind it, and values without braces.
    for (const char* bad : {
             "#define a_width 10\n#define a_height 2\nstatic char a_bits[] = { 0x01, 0x02, 0xff };",
             "#define a_width 8\nstatic char a_bits[] = { 0x01 };",
             "#define a_width 8\n#define a_height 1\nstatic char a_bits[] = { 0x1FF };",
             "#define a_width 99999\n#define a_height 1\nstatic char a_bits[] = { 0 };",
             "#define a_width 8\n#define a_height 1\nstatic char a_bits[] = 0x01;",
         }) {
        EXPECT_FALSE(DecodeXbm(bad, std::strlen(bad), picture)) << bad;
        EXPECT_EQ(picture.pixels, nullptr);
    }
}

// --- The window ------------------------------------------------------------------------

class PictureWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // STATIC is a system class, so the owner needs no registration. It is a real top-level
        // window because the tests check whether it is enabled.
        owner_ = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        // The viewer is one global shared by the tests. Closing it before the owner is destroyed
        // keeps a test that stopped halfway from leaving its window to the next one.
        g_pictureViewer.Close();
        g_pictureViewerHooks = PictureViewerHooks{};
        DestroyWindow(owner_);
        ClearError();
    }
    HWND owner_ = nullptr;
};

TEST_F(PictureWindowTest, ATapClosesItAndGivesTheOwnerBack) {
    ASSERT_EQ(g_pictureViewer.Show(owner_, Fixture("colours_7x4.bmp").c_str(), -1), 1);
    EXPECT_FALSE(ErrorPending());
    ASSERT_NE(g_pictureViewer.window, nullptr);
    EXPECT_TRUE(IsWindowVisible(g_pictureViewer.window));
    EXPECT_EQ(g_pictureViewer.pictureWidth, 7);
    EXPECT_EQ(g_pictureViewer.pictureHeight, 4);
    // While the picture shows, the owner takes no input; that it is enabled again is checked after
    // the loop.
    EXPECT_FALSE(IsWindowEnabled(owner_));
    // The tap arrives through the window's own loop.
    g_pictureViewerHooks.shown = nullptr;
    // Posted before the loop starts, so it waits in the thread's queue. With a time of -1 the test
    // counts on this message to end the loop; posted after the call it would come too late.
    PostMessageW(g_pictureViewer.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    g_pictureViewer.RunMessageLoop();
    EXPECT_EQ(g_pictureViewer.window, nullptr);
    EXPECT_EQ(g_pictureViewer.bitmap, nullptr);
    EXPECT_EQ(g_pictureViewer.memoryDC, nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(PictureWindowTest, TheTimerClosesIt) {
    ASSERT_EQ(g_pictureViewer.Show(owner_, Fixture("colours_5x3.gif").c_str(), 100), 1);
    EXPECT_EQ(g_pictureViewer.pictureWidth, 5);
    EXPECT_EQ(g_pictureViewer.pictureHeight, 3);
    const DWORD start = GetTickCount();
    g_pictureViewer.RunMessageLoop();
    EXPECT_EQ(g_pictureViewer.window, nullptr);
    // Allows 10 ms less than the timer's 100, as GetTickCount moves in coarse steps and the start
    // is read after Show has returned. The unsigned difference stays right even if the counter
    // wraps.
    EXPECT_GE(GetTickCount() - start, 90u);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(PictureWindowTest, ADamagedOrMissingPictureShowsTheEmptyWindowWithItsError) {
    const struct {
        const char* file;
        ErrorCode error;
    } cases[] = {{"damaged.gif", kErrFileRead}, {"no_such_picture.gif", kErrFileOpen}};
    for (const auto& c : cases) {
        // Show gives 1 for a picture that cannot be read too; the failure is told through the
        // error state alone.
        ASSERT_EQ(g_pictureViewer.Show(owner_, Fixture(c.file).c_str(), 0), 1);
        EXPECT_EQ(g_errorState.code, c.error) << c.file;
        EXPECT_NE(g_pictureViewer.window, nullptr);
        EXPECT_EQ(g_pictureViewer.pictureWidth, 0);
        EXPECT_EQ(g_pictureViewer.pictureHeight, 0);
        EXPECT_EQ(g_pictureViewer.bitmap, nullptr);
        g_pictureViewer.RunMessageLoop();  // the timer of 0 ms closes it
        EXPECT_EQ(g_pictureViewer.window, nullptr);
        // Clears the pending error so that the second file is judged by its own code.
        ClearError();
    }
}

TEST_F(PictureWindowTest, AQuitMessageInItsLoopIsPostedAgain) {
    ASSERT_EQ(g_pictureViewer.Show(owner_, Fixture("colours_7x4.bmp").c_str(), -1), 1);
    // The quit message is waiting when the picture's loop starts. That loop has to end, close the
    // window and post the message again, or the program's main loop would never learn of it.
    PostQuitMessage(7);
    g_pictureViewer.RunMessageLoop();
    EXPECT_EQ(g_pictureViewer.window, nullptr);
    EXPECT_EQ(g_pictureViewer.bitmap, nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    MSG message;
    // PM_REMOVE also takes the message out of the queue; left there, it would end the loop of a
    // later test at once. The exit code 7 must survive the second posting.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(PictureWindowTest, ACloseFromTheFrameReleasesThePicture) {
    ASSERT_EQ(g_pictureViewer.Show(owner_, Fixture("colours_7x4.bmp").c_str(), -1), 1);
    // Shows that there was a bitmap to release; without this the null check after the loop would
    // prove nothing.
    ASSERT_NE(g_pictureViewer.bitmap, nullptr);
    PostMessageW(g_pictureViewer.window, WM_CLOSE, 0, 0);
    g_pictureViewer.RunMessageLoop();
    EXPECT_EQ(g_pictureViewer.window, nullptr);
    EXPECT_EQ(g_pictureViewer.bitmap, nullptr);
    EXPECT_EQ(g_pictureViewer.memoryDC, nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(PictureWindowTest, ThePictureIsPaintedCentredAtItsOwnSize) {
    ASSERT_EQ(g_pictureViewer.Show(owner_, Fixture("colours_7x4.bmp").c_str(), -1), 1);
    HWND window = g_pictureViewer.window;
    // Makes the window larger than the picture, so there is a margin on each side to look at.
    SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(window, &client);
    // RDW_UPDATENOW paints before the call returns, which is needed because this test runs no
    // message loop before it reads the pixels.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC dc = GetDC(window);
    // Centring rounds down: a client width of 301 would give 147, one of 300 gives 146. The client
    // size is read back because the frame takes part of the 300 x 200.
    const int32_t left = (client.right - 7) / 2, top = (client.bottom - 4) / 2;
    // The picture keeps red in bits 16 to 23 while a COLORREF keeps it in the lowest byte, so
    // 0xFFF0B4C8 becomes 0x00C8B4F0.
    auto rgb = [](uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); };
    EXPECT_EQ(GetPixel(dc, left, top), rgb(FixtureColour(0, 0)));
    // The first and the last pixel together show that the picture is neither scaled, flipped nor
    // shifted.
    EXPECT_EQ(GetPixel(dc, left + 6, top + 3), rgb(FixtureColour(6, 3)));
    // Around it the background stays, not a copy of memory beyond the picture.
    const COLORREF background = GetPixel(dc, left + 7, top);
    EXPECT_EQ(GetPixel(dc, left - 1, top), background);
    EXPECT_EQ(GetPixel(dc, left, top + 4), background);
    EXPECT_EQ(background, GetPixel(dc, 0, 0));
    ReleaseDC(window, dc);
}

}  // namespace
