// Unaligned reads and writes of the little-endian numbers inside byte code,
// file records and other packed bytes. The program's targets are
// little-endian, so a copy of the bytes is the value.
#pragma once
#include <cstdint>
#include <cstring>

inline uint16_t ReadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline int16_t ReadI16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline double ReadDouble(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void WriteU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void WriteI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
