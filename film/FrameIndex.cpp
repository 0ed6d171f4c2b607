/*
 * Packs each frame into one 64-bit entry, with the byte offset in the top 48 bits and the ticks in
 * the low 16, stored in blocks of kBlockFrames. A start time is the block's first start plus the
 * ticks before it in that block.
 */
#include "FrameIndex.h"

#include <algorithm>

namespace film {

void FrameIndex::Append(std::uint64_t offset, std::uint32_t ticks) {
    const std::size_t slot = static_cast<std::size_t>(m_nSize % kBlockFrames);
    if (slot == 0) {
        auto block = std::make_unique<Block>();
        block->firstStart = m_nTotalTicks;
        m_blocks.push_back(std::move(block));
    }
    // The total adds the clamped ticks and the offset is clamped to 48 bits, so StartTicks' sums
    // always agree with TotalTicks.
    const std::uint32_t kept = std::min(ticks, kMaxTicks);
    m_blocks.back()->entries[slot] = (std::min(offset, kMaxOffset) << 16) | kept;
    m_nTotalTicks += kept;
    ++m_nSize;
}

std::uint64_t FrameIndex::StartTicks(std::uint64_t k) const {
    if (k >= m_nSize) {
        return m_nTotalTicks;
    }
    const Block& block = *m_blocks[k / kBlockFrames];
    std::uint64_t start = block.firstStart;
    for (std::size_t i = 0; i < k % kBlockFrames; ++i) {
        start += block.entries[i] & 0xFFFF;
    }
    return start;
}

}  // namespace film
