// A block of bytes held in memory and shared by those who read it: a file
// read whole, or a file rebuilt in memory. The block is filled once, by its
// maker, and then only read; it goes when its last holder lets it go.
//
// An allocated block is not cleared first (its maker fills every byte), so
// holding a file costs one pass over its bytes, not two. Subclasses let a
// library's own buffer be held without a copy (see metadata/ImiImageWrite.cpp).
#pragma once

#include <cstddef>
#include <memory>

class ByteBlock {
public:
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    virtual ~ByteBlock() = default;

    // `size` bytes of uninitialised memory. Throws std::bad_alloc.
    static std::shared_ptr<ByteBlock> Allocate(std::size_t size);
    // A copy of `size` bytes at `data`. Throws std::bad_alloc.
    static std::shared_ptr<ByteBlock> Copy(const void* data, std::size_t size);

    const unsigned char* data() const { return m_data; }
    unsigned char* data() { return m_data; }
    std::size_t size() const { return m_size; }

protected:
    ByteBlock(unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

private:
    unsigned char* m_data;
    std::size_t m_size;
};
