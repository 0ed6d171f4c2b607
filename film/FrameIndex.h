// FrameIndex: where each frame starts in the film, and how long it lasts, 8 bytes a frame.
//
// Entries live in fixed-size blocks allocated one at a time, so the index never copies itself
// to grow and its memory is the frames times 8 bytes plus one block. Each block also keeps the
// start time of its first frame, so the start of any frame is a sum over one block at most.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace film {

class FrameIndex {
public:
    static constexpr std::size_t kBlockFrames = 4096;
    static constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << 48) - 1;
    static constexpr std::uint32_t kMaxTicks = 0xFFFF;

    // Appends a frame starting at byte offset, lasting ticks (clamped to kMaxTicks).
    void Append(std::uint64_t offset, std::uint32_t ticks);

    std::uint64_t Size() const { return m_nSize; }
    std::uint64_t Offset(std::uint64_t k) const { return Entry(k) >> 16; }
    std::uint32_t Ticks(std::uint64_t k) const { return static_cast<std::uint32_t>(Entry(k) & 0xFFFF); }
    // The sum of the ticks of the frames before k.
    std::uint64_t StartTicks(std::uint64_t k) const;
    std::uint64_t TotalTicks() const { return m_nTotalTicks; }

private:
    struct Block {
        std::uint64_t firstStart = 0;
        std::array<std::uint64_t, kBlockFrames> entries{};
    };
    std::uint64_t Entry(std::uint64_t k) const {
        return m_blocks[k / kBlockFrames]->entries[k % kBlockFrames];
    }

    std::vector<std::unique_ptr<Block>> m_blocks;  // one pointer per 4096 frames
    std::uint64_t m_nSize = 0;
    std::uint64_t m_nTotalTicks = 0;
};

}  // namespace film
