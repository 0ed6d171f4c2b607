// Keyframes: saved emulator states, compressed with zstd, kept in memory up to a fixed budget
// and past it in an unlinked temporary file (O_TMPFILE), so that memory stays flat however long
// the recording is. A keyframe that cannot be kept (no temporary file) is dropped: the caller
// then replays from an earlier one, which is slower but just as exact.
#pragma once

#include "Recording.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace film {

class Keyframes {
public:
    explicit Keyframes(std::size_t memoryBudget);
    ~Keyframes();
    Keyframes(const Keyframes&) = delete;
    Keyframes& operator=(const Keyframes&) = delete;

    // The state before frame's events, whose first event is at place. Frames come in order.
    void Add(std::uint64_t frame, const RecordingPlace& place, std::string_view state);
    std::size_t Count() const { return m_entries.size(); }
    // The last keyframe at or before frame; false when there is none.
    bool Find(std::uint64_t frame, std::uint64_t& keyFrame, RecordingPlace& place, std::string& state) const;
    // The frame of the last keyframe at or before frame, without reading it.
    std::optional<std::uint64_t> FrameBefore(std::uint64_t frame) const;
    std::uint64_t LastFrame() const { return m_entries.empty() ? 0 : m_entries.back().frame; }
    std::size_t MemoryBytes() const { return m_memoryBytes; }
    std::uint64_t FileBytes() const { return m_fileBytes; }

private:
    struct Entry {
        std::uint64_t frame;
        RecordingPlace place;
        std::uint64_t stateBytes;  // uncompressed
        std::uint64_t compressedBytes;
        std::uint64_t fileOffset;  // when in the file
        std::string inMemory;      // when not
        bool inFile;
    };
    bool OpenFile();

    // zstd's contexts, made once: making one a keyframe would cost more than the compression.
    struct FreeContexts {
        void operator()(::ZSTD_CCtx_s* c) const;
        void operator()(::ZSTD_DCtx_s* d) const;
    };
    std::unique_ptr<::ZSTD_CCtx_s, FreeContexts> m_compressor;
    mutable std::unique_ptr<::ZSTD_DCtx_s, FreeContexts> m_decompressor;

    std::vector<Entry> m_entries;
    std::size_t m_budget;
    std::size_t m_memoryBytes = 0;
    std::uint64_t m_fileBytes = 0;
    int m_fd = -1;
    bool m_fileFailed = false;
};

}  // namespace film
