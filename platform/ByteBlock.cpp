#include "platform/ByteBlock.h"

#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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

// Large blocks are mapped here and, when let go, kept for the next one: a
// folder job reads one large file after another on whichever worker is free,
// and a block whose pages are in memory already costs no page faults when it
// is used again (a fresh mapping of a 7 MB file faults in 1,800 pages, and
// its unmapping interrupts every processor that runs one of our threads).
// At most kKept blocks wait; a waiting block too small for the next file
// grows, keeping its pages, and one much too large gives the rest back.
constexpr std::size_t kLarge = std::size_t(1) << 20;
constexpr std::size_t kKept = 2;

struct Mapping {
    void* at = nullptr;
    std::size_t capacity = 0;
};

std::mutex g_keptMutex;
std::vector<Mapping> g_kept;

std::size_t PageRounded(std::size_t size)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
    return (size + unit - 1) / unit * unit;
}

// A mapping of `capacity` bytes: a waiting one when one fits, else a waiting
// one resized, else a new one. Null when the system has no memory for it.
Mapping TakeMapping(std::size_t capacity)
{
    Mapping found;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        std::size_t best = g_kept.size();
        for (std::size_t i = 0; i < g_kept.size(); ++i) {
            const bool fits = g_kept[i].capacity >= capacity;
            if (best == g_kept.size()) {
                best = i;
            } else if (fits && (g_kept[best].capacity < capacity || g_kept[i].capacity < g_kept[best].capacity)) {
                best = i; // the smallest that fits
            } else if (!fits && g_kept[best].capacity < capacity && g_kept[i].capacity > g_kept[best].capacity) {
                best = i; // else the largest
            }
        }
        if (best != g_kept.size()) {
            found = g_kept[best];
            g_kept.erase(g_kept.begin() + static_cast<std::ptrdiff_t>(best));
        }
    }
    if (found.at != nullptr && (found.capacity < capacity || found.capacity - capacity > capacity / 2)) {
        void* moved = ::mremap(found.at, found.capacity, capacity, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            ::munmap(found.at, found.capacity);
            found = Mapping();
        } else {
            found.at = moved;
            found.capacity = capacity;
        }
    }
    if (found.at == nullptr) {
        void* at = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at != MAP_FAILED) {
            found.at = at;
            found.capacity = capacity;
        }
    }
    return found;
}

void GiveBack(const Mapping& mapping)
{
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        if (g_kept.size() < kKept) {
            g_kept.push_back(mapping);
            return;
        }
    }
    ::munmap(mapping.at, mapping.capacity);
}

class MappedBlock final : public ByteBlock {
public:
    MappedBlock(const Mapping& mapping, std::size_t size)
        : ByteBlock(static_cast<unsigned char*>(mapping.at), size), m_mapping(mapping)
    {
    }
    ~MappedBlock() override { GiveBack(m_mapping); }

private:
    Mapping m_mapping;
};

} // namespace

std::shared_ptr<ByteBlock> ByteBlock::Allocate(std::size_t size)
{
    if (size < kLarge) {
        return std::make_shared<OwnedBlock>(size);
    }
    const std::size_t capacity = PageRounded(size);
    if (capacity < size) {
        throw std::bad_alloc();
    }
    const Mapping mapping = TakeMapping(capacity);
    if (mapping.at == nullptr) {
        throw std::bad_alloc();
    }
    try {
        return std::make_shared<MappedBlock>(mapping, size);
    } catch (...) {
        GiveBack(mapping);
        throw;
    }
}

std::shared_ptr<ByteBlock> ByteBlock::Copy(const void* data, std::size_t size)
{
    std::shared_ptr<ByteBlock> block = Allocate(size);
    if (size != 0) {
        std::memcpy(block->data(), data, size);
    }
    return block;
}
