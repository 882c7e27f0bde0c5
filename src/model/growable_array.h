// GrowableArray<T>: the one growable array of the program; every table is an
// instance. Elements are plain records moved with memcpy; a new element is the
// element type's default value (each record type states its own defaults).
//
// Growth: by `growBy` elements, or when that is 0 by size / 8 raised to at
// least 4 and cut to at most 1,024. An allocation failure sets ErrorCode 15 and
// leaves the array unchanged; while 15 is pending SetAtGrow stores nothing.
#pragma once
#include <cstdint>
#include <cstring>

#include "model/error_state.h"
#include "model/memory.h"

// Per-type hooks. Most tables never destroy their elements; a type whose owner
// destroys elements when the array shrinks specialises this.
template <typename T>
struct GrowableArrayTraits {
    static constexpr bool kDestroyOnShrink = false;
    static void Destroy(T&) {}
};

template <typename T>
class GrowableArray {
public:
    GrowableArray() = default;
    explicit GrowableArray(int32_t growBy) : growBy_(growBy) {}
    ~GrowableArray() {
        DestroyRange(0, size_);
        MemFree(data_);
    }
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;
    GrowableArray(GrowableArray&& other) noexcept { Swap(other); }
    GrowableArray& operator=(GrowableArray&& other) noexcept {
        if (this != &other) {
            DestroyRange(0, size_);
            MemFree(data_);
            data_ = nullptr;
            size_ = capacity_ = 0;
            Swap(other);
        }
        return *this;
    }

    int32_t GetSize() const { return size_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetGrowBy() const { return growBy_; }
    bool IsEmpty() const { return size_ == 0; }
    T* GetData() { return data_; }
    const T* GetData() const { return data_; }
    T& operator[](int32_t index) { return data_[index]; }
    const T& operator[](int32_t index) const { return data_[index]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    // The growth step that the next growth beyond the capacity would use.
    int32_t GrowthStep() const {
        if (growBy_ != 0) return growBy_;
        int32_t step = size_ / 8;
        if (step < 4) step = 4;
        if (step > 1024) step = 1024;
        return step;
    }

    // Sets the number of elements in use; returns false (error 15 set) when
    // the block cannot grow, leaving the array unchanged.
    bool SetSize(int32_t newSize, int32_t growBy = -1) {
        if (growBy != -1) growBy_ = growBy;
        if (newSize < 0) newSize = 0;
        if (newSize == 0) {
            DestroyRange(0, size_);
            MemFree(data_);
            data_ = nullptr;
            size_ = capacity_ = 0;
            return true;
        }
        if (!data_) {
            T* block = Allocate(newSize);
            if (!block) return false;
            data_ = block;
            InitRange(0, newSize);
            size_ = capacity_ = newSize;
            return true;
        }
        if (newSize <= capacity_) {
            if (newSize > size_)
                InitRange(size_, newSize);
            else
                DestroyRange(newSize, size_);
            size_ = newSize;
            return true;
        }
        int64_t wanted = static_cast<int64_t>(capacity_) + GrowthStep();
        int32_t newCapacity = wanted > newSize ? static_cast<int32_t>(wanted) : newSize;
        T* block = Allocate(newCapacity);
        if (!block) return false;
        std::memcpy(static_cast<void*>(block), static_cast<const void*>(data_), sizeof(T) * size_);
        MemFree(data_);
        data_ = block;
        InitRange(size_, newSize);
        capacity_ = newCapacity;
        size_ = newSize;
        return true;
    }

    // Makes room for `capacity` elements without changing the size, so that
    // an owner that knows its final count allocates once; false (error 15
    // set, the array unchanged) when the block cannot be had.
    bool Reserve(int32_t capacity) {
        if (capacity <= capacity_) return true;
        T* block = Allocate(capacity);
        if (!block) return false;
        if (data_) std::memcpy(static_cast<void*>(block), static_cast<const void*>(data_), sizeof(T) * size_);
        MemFree(data_);
        data_ = block;
        capacity_ = capacity;
        return true;
    }

    // Appends a copy of the element; returns its index, or -1 when the array
    // could not grow (error 15 set, nothing stored).
    int32_t Add(const T& element) {
        int32_t index = size_;
        if (!SetSize(size_ + 1)) return -1;
        std::memcpy(static_cast<void*>(&data_[index]), static_cast<const void*>(&element), sizeof(T));
        return index;
    }

    // Stores the element at the index, growing the array to index + 1 when
    // needed. Nothing is stored while error 15 is pending, even from earlier.
    void SetAtGrow(int32_t index, const T& element) {
        if (index < 0) return;
        if (index >= size_) SetSize(index + 1);
        if (OutOfMemoryPending() || index >= size_) return;
        std::memcpy(static_cast<void*>(&data_[index]), static_cast<const void*>(&element), sizeof(T));
    }

    // Inserts `count` copies of the element at the index; an index at or beyond
    // the size grows the array to index + count (new elements in the gap).
    bool InsertAt(int32_t index, const T& element, int32_t count = 1) {
        if (index < 0 || count <= 0) return count == 0;
        if (index >= size_) {
            if (!SetSize(index + count)) return false;
        } else {
            int32_t oldSize = size_;
            if (!SetSize(size_ + count)) return false;
            std::memmove(static_cast<void*>(&data_[index + count]), static_cast<const void*>(&data_[index]),
                         sizeof(T) * (oldSize - index));
        }
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(static_cast<void*>(&data_[index + i]), static_cast<const void*>(&element), sizeof(T));
        return true;
    }

    // Removes up to `count` elements from the index; the owner releases what
    // they hold first.
    void RemoveAt(int32_t index, int32_t count = 1) {
        if (index < 0 || index >= size_ || count <= 0) return;
        if (count > size_ - index) count = size_ - index;
        std::memmove(static_cast<void*>(&data_[index]), static_cast<const void*>(&data_[index + count]),
                     sizeof(T) * (size_ - index - count));
        size_ -= count;
    }

private:
    T* Allocate(int32_t count) {
        void* block = MemAlloc(sizeof(T) * static_cast<size_t>(count));
        if (!block) SetError(kErrOutOfMemory);
        return static_cast<T*>(block);
    }
    void InitRange(int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) new (&data_[i]) T();
    }
    void DestroyRange(int32_t from, int32_t to) {
        if constexpr (GrowableArrayTraits<T>::kDestroyOnShrink)
            for (int32_t i = from; i < to; ++i) GrowableArrayTraits<T>::Destroy(data_[i]);
    }
    void Swap(GrowableArray& other) {
        T* d = data_; data_ = other.data_; other.data_ = d;
        int32_t s = size_; size_ = other.size_; other.size_ = s;
        int32_t c = capacity_; capacity_ = other.capacity_; other.capacity_ = c;
        int32_t g = growBy_; growBy_ = other.growBy_; other.growBy_ = g;
    }

    T* data_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t growBy_ = 0;
};
