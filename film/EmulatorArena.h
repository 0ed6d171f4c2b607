// EmulatorArena: one mapped region at a fixed address that a terminal emulator allocates all of
// its memory from, so that its whole state is one run of bytes: copied, it is a keyframe; put
// back at the same address, every pointer inside it is valid again.
//
// The allocator's own bookkeeping (the top, the free list) lives at the start of the region, so
// a copy carries it too. Freed blocks are zeroed, kept on an address-ordered free list and merged
// with their neighbours; a freed block at the top lowers the top. Memory is committed as the top
// grows and the rest of the region is inaccessible, so an overrun past the top faults at once
// rather than corrupting silently.
//
// A state can also be parked: its pages are moved out of the region and back (mremap), which
// costs no copy either way. A server's viewers each park one at every frame.
#pragma once

#include <cstddef>
#include <string_view>

namespace film {

// The pages of an arena's state, moved out of it by EmulatorArena::Park.
class ParkedPages {
public:
    ParkedPages() = default;
    ~ParkedPages() { Release(); }
    ParkedPages(const ParkedPages&) = delete;
    ParkedPages& operator=(const ParkedPages&) = delete;

    // True when it holds no state (its range, if any, is blank, kept for the next Park).
    bool Empty() const { return m_used == 0; }
    void Release();

private:
    friend class EmulatorArena;
    void* m_pages = nullptr;
    std::size_t m_length = 0;  // the range mapped
    std::size_t m_used = 0;    // the state's pages at its start
};

class EmulatorArena {
public:
    explicit EmulatorArena(std::size_t capacity);
    ~EmulatorArena();
    EmulatorArena(const EmulatorArena&) = delete;
    EmulatorArena& operator=(const EmulatorArena&) = delete;

    bool Valid() const { return m_base != nullptr; }
    // nullptr when the region is full (the caller then falls back, see Tainted()).
    void* Allocate(std::size_t size);
    void Free(void* pointer);
    bool Owns(const void* pointer) const;

    // The bytes in use: the bookkeeping and every block up to the top.
    std::string_view Bytes() const;
    // Writes the bytes of an earlier Bytes() back; false when they cannot be ours.
    bool Restore(std::string_view bytes);
    // Room for a restore of this many bytes, committed; false when it is past the capacity.
    bool Reserve(std::size_t bytes);
    // Moves the committed pages into parked (dropping what it held), leaving the arena's pages
    // blank, to be filled by Unpark or Restore before any other use; false, with nothing
    // changed, where the system cannot move pages so.
    bool Park(ParkedPages& parked);
    // Moves parked pages back in place of the arena's, leaving parked empty; false, with
    // nothing changed, when they cannot be moved.
    bool Unpark(ParkedPages& parked);
    unsigned char* Base() const { return m_base; }
    std::size_t Capacity() const { return m_capacity; }

private:
    bool Commit(std::size_t end);

    unsigned char* m_base = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_committed = 0;
};

}  // namespace film
