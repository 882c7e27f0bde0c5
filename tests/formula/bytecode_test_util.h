// Helpers of the byte-code tests: byte dumps of finished blocks, a stand-in
// for the built-in function table's argument limits, and a buffer whose last
// byte lies just before an inaccessible page.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "formula/bytecode.h"

inline std::vector<uint8_t> BlockBytes(const ByteCode* code) {
    if (!code) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(code);
    return std::vector<uint8_t>(p, p + code->TotalSize());
}

inline std::vector<uint8_t> TokenBytes(const ByteCode* code) {
    if (!code) return {};
    return std::vector<uint8_t>(code->Tokens(), code->Tokens() + code->length);
}

inline void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + count);
}

// Argument limits of a few entries, as the function table gives them.
inline bool TestArgumentLimits(uint16_t id, uint8_t* minArgs, uint8_t* maxArgs) {
    struct Entry { uint16_t id; uint8_t min, max; };
    static const Entry entries[] = {
        {0, 1, 1},      // Abs
        {3, 1, 30},     // Sum
        {37, 2, 3},     // If
        {98, 0, 0},     // Now
        {207, 4, 4},    // set cell
        {208, 1, 1},    // activate sheet
        {219, 4, 4},    // select range
        {220, 40, 40},  // format cells
        {244, 12, 255}, // add validation
    };
    for (const Entry& e : entries) {
        if (e.id == id) {
            *minArgs = e.min;
            *maxArgs = e.max;
            return true;
        }
    }
    if (id >= kBuiltinCount) return false;
    *minArgs = 0;
    *maxArgs = 255;
    return true;
}

// Bytes copied to the very end of a committed page that is followed by a
// PAGE_NOACCESS page: any read past the last byte faults.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        size_t pages = (size_ + page_ - 1) / page_ + 1;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, (pages + 1) * page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + pages * page_, page_, PAGE_NOACCESS, &old);
        data_ = base_ + pages * page_ - size_;
        if (size_) std::memcpy(data_, bytes.data(), size_);
    }
    ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    size_t page_ = 4096;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};
