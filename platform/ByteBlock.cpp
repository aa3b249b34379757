#include "platform/ByteBlock.h"

#include <cstring>

namespace {

class OwnedBlock final : public ByteBlock {
public:
    // new[] without "()": the bytes are left as they are.
    explicit OwnedBlock(std::size_t size) : OwnedBlock(std::unique_ptr<unsigned char[]>(new unsigned char[size]), size)
    {
    }

private:
    OwnedBlock(std::unique_ptr<unsigned char[]> bytes, std::size_t size)
        : ByteBlock(bytes.get(), size), m_bytes(std::move(bytes))
    {
    }
    std::unique_ptr<unsigned char[]> m_bytes;
};

} // namespace

std::shared_ptr<ByteBlock> ByteBlock::Allocate(std::size_t size)
{
    return std::make_shared<OwnedBlock>(size);
}

std::shared_ptr<ByteBlock> ByteBlock::Copy(const void* data, std::size_t size)
{
    std::shared_ptr<ByteBlock> block = Allocate(size);
    if (size != 0) {
        std::memcpy(block->data(), data, size);
    }
    return block;
}
