#include "EmulatorArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace film {

namespace {

constexpr std::size_t kAlign = 16;
constexpr std::size_t kCommitStep = 64 * 1024;
constexpr std::size_t kNone = 0;  // no block starts at offset 0: the bookkeeping is there

// At the start of the region.
struct Bookkeeping {
    std::uint64_t magic;
    std::uint64_t top;       // the end of the last block
    std::uint64_t freeHead;  // offset of the first free block, kNone when none
    std::uint64_t reserved;
};
constexpr std::uint64_t kMagic = 0x7a656d756172656eULL;

// Before every block's payload.
struct BlockHeader {
    std::uint64_t size;      // the whole block, header included
    std::uint64_t nextFree;  // while free: offset of the next free block (higher address)
};

constexpr std::size_t kFirstBlock = sizeof(Bookkeeping);
constexpr std::size_t kMinSplit = 64;

std::size_t RoundUp(std::size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

EmulatorArena::EmulatorArena(std::size_t capacity) {
    capacity = (capacity + kCommitStep - 1) / kCommitStep * kCommitStep;
    void* p = ::mmap(nullptr, capacity, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    m_base = static_cast<unsigned char*>(p);
    m_capacity = capacity;
    if (!Commit(kFirstBlock)) {
        ::munmap(m_base, m_capacity);
        m_base = nullptr;
        return;
    }
    auto* book = reinterpret_cast<Bookkeeping*>(m_base);
    *book = {kMagic, kFirstBlock, kNone, 0};
}

EmulatorArena::~EmulatorArena() {
    if (m_base) ::munmap(m_base, m_capacity);
}

bool EmulatorArena::Commit(std::size_t end) {
    if (end <= m_committed) return true;
    if (end > m_capacity) return false;
    const std::size_t newEnd = std::min(m_capacity, (end + kCommitStep - 1) / kCommitStep * kCommitStep);
    if (::mprotect(m_base + m_committed, newEnd - m_committed, PROT_READ | PROT_WRITE) != 0) return false;
    m_committed = newEnd;
    return true;
}

bool EmulatorArena::Reserve(std::size_t bytes) {
    return m_base && Commit(bytes);
}

void* EmulatorArena::Allocate(std::size_t size) {
    if (!m_base || size > m_capacity) return nullptr;
    auto* book = reinterpret_cast<Bookkeeping*>(m_base);
    const std::size_t need = RoundUp(size) + sizeof(BlockHeader);
    // First fit on the free list.
    std::uint64_t* link = &book->freeHead;
    while (*link != kNone) {
        auto* block = reinterpret_cast<BlockHeader*>(m_base + *link);
        if (block->size >= need) {
            const std::uint64_t offset = *link;
            if (block->size - need >= kMinSplit) {
                auto* rest = reinterpret_cast<BlockHeader*>(m_base + offset + need);
                rest->size = block->size - need;
                rest->nextFree = block->nextFree;
                *link = offset + need;
                block->size = need;
            } else {
                *link = block->nextFree;
            }
            block->nextFree = kNone;
            return block + 1;
        }
        link = &block->nextFree;
    }
    if (book->top + need > m_capacity || !Commit(book->top + need)) return nullptr;
    auto* block = reinterpret_cast<BlockHeader*>(m_base + book->top);
    block->size = need;
    block->nextFree = kNone;
    book->top += need;
    // Past the top lie the bytes of whatever state was there before a Restore or Unpark of a
    // smaller one; libvterm's own allocator gives zeroed memory, as freed blocks are here.
    std::memset(block + 1, 0, need - sizeof(BlockHeader));
    return block + 1;
}

bool EmulatorArena::Owns(const void* pointer) const {
    const auto* p = static_cast<const unsigned char*>(pointer);
    return m_base && p >= m_base + kFirstBlock && p < m_base + m_capacity;
}

void EmulatorArena::Free(void* pointer) {
    if (!pointer || !Owns(pointer)) return;
    auto* book = reinterpret_cast<Bookkeeping*>(m_base);
    auto* block = static_cast<BlockHeader*>(pointer) - 1;
    std::uint64_t offset = static_cast<std::uint64_t>(reinterpret_cast<unsigned char*>(block) - m_base);
    // Zeroed, so that a keyframe's copy of it compresses to nothing.
    std::memset(block + 1, 0, block->size - sizeof(BlockHeader));
    // Insert in address order, remembering the block before.
    std::uint64_t* link = &book->freeHead;
    BlockHeader* before = nullptr;
    std::uint64_t beforeOffset = kNone;
    while (*link != kNone && *link < offset) {
        beforeOffset = *link;
        before = reinterpret_cast<BlockHeader*>(m_base + *link);
        link = &before->nextFree;
    }
    block->nextFree = *link;
    *link = offset;
    // Merge with the block after.
    if (block->nextFree != kNone && offset + block->size == block->nextFree) {
        auto* after = reinterpret_cast<BlockHeader*>(m_base + block->nextFree);
        block->size += after->size;
        block->nextFree = after->nextFree;
        std::memset(after, 0, sizeof(BlockHeader));
    }
    // Merge with the block before.
    if (before && beforeOffset + before->size == offset) {
        before->size += block->size;
        before->nextFree = block->nextFree;
        std::memset(block, 0, sizeof(BlockHeader));
        block = before;
        offset = beforeOffset;
    }
    // A free block at the top gives its room back to the top; it is the last on the list.
    if (offset + block->size == book->top) {
        std::uint64_t* unlink = &book->freeHead;
        while (*unlink != offset) unlink = &reinterpret_cast<BlockHeader*>(m_base + *unlink)->nextFree;
        *unlink = kNone;
        book->top = offset;
        std::memset(block, 0, sizeof(BlockHeader));
    }
}

std::string_view EmulatorArena::Bytes() const {
    if (!m_base) return {};
    const auto* book = reinterpret_cast<const Bookkeeping*>(m_base);
    return {reinterpret_cast<const char*>(m_base), static_cast<std::size_t>(book->top)};
}

void ParkedPages::Release() {
    if (m_pages) ::munmap(m_pages, m_length);
    m_pages = nullptr;
    m_length = 0;
    m_used = 0;
}

// Pages move with MREMAP_DONTUNMAP both ways, which leaves the range they leave mapped and blank:
// the arena's region never has a hole another mapping could take, and the range a state came
// back from is kept to park the next one in, so that a turn costs two moves and no mapping.
bool EmulatorArena::Park(ParkedPages& parked) {
    if (!m_base || m_committed == 0) return false;
    const bool reuse = parked.m_pages && parked.m_used == 0 && parked.m_length >= m_committed;
    void* to =
        reuse ? parked.m_pages
              : ::mmap(nullptr, m_committed, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (to == MAP_FAILED) return false;
    void* moved =
        ::mremap(m_base, m_committed, m_committed, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to);
    if (moved == MAP_FAILED) {
        if (!reuse) ::munmap(to, m_committed);
        return false;
    }
    if (!reuse) {
        parked.Release();
        parked.m_pages = moved;
        parked.m_length = m_committed;
    }
    parked.m_used = m_committed;
    return true;
}

bool EmulatorArena::Unpark(ParkedPages& parked) {
    if (!m_base || parked.Empty() || parked.m_used > m_capacity) return false;
    // The move replaces the pages in its way at once, reserved or committed.
    if (::mremap(parked.m_pages, parked.m_used, parked.m_used,
                 MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, m_base) == MAP_FAILED)
        return false;
    // What was committed past them stays committed, blank (its pages moved out with the state
    // parked last): it is only ever used past the top, zeroed, and reserving it again was a
    // third system call a turn.
    m_committed = std::max(m_committed, parked.m_used);
    parked.m_used = 0;
    return true;
}

bool EmulatorArena::Restore(std::string_view bytes) {
    if (!m_base || bytes.size() < sizeof(Bookkeeping) || bytes.size() > m_capacity) return false;
    Bookkeeping book;
    std::memcpy(&book, bytes.data(), sizeof book);
    if (book.magic != kMagic || book.top != bytes.size()) return false;
    if (!Commit(bytes.size())) return false;
    std::memcpy(m_base, bytes.data(), bytes.size());
    return true;
}

}  // namespace film
