/*
 * Stores compressed emulator states by frame. Add compresses each state with one reused zstd
 * context and keeps it in memory until the budget is spent, past that writing it to a temporary
 * file opened at first need. Find walks back from the asked frame to the newest keyframe that
 * reads and decompresses whole. Add ignores any frame not past the last one, so entries stay
 * strictly increasing, which the binary searches in Find and FrameBefore rely on.
 */
#include "Keyframes.h"

#include "TempFile.h"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>

namespace film {

namespace {

// zstd's fastest level: a state of libvterm is mostly zeros and compresses as well at it, at
// several times zlib's fastest speed, and keyframes are taken while the film is built.
constexpr int kLevel = 1;

}  // namespace

void Keyframes::FreeContexts::operator()(ZSTD_CCtx* c) const {
    ZSTD_freeCCtx(c);
}

void Keyframes::FreeContexts::operator()(ZSTD_DCtx* d) const {
    ZSTD_freeDCtx(d);
}

Keyframes::Keyframes(std::size_t memoryBudget)
    : m_compressor(ZSTD_createCCtx()), m_decompressor(ZSTD_createDCtx()), m_budget(memoryBudget) {}

Keyframes::~Keyframes() {
    if (m_fd >= 0) ::close(m_fd);
}

bool Keyframes::OpenFile() {
    if (m_fd >= 0) return true;
    // A temporary file that failed once is not tried again, so every later keyframe past the
    // budget is dropped at once.
    if (m_fileFailed) return false;
    std::string error;
    m_fd = OpenUnlinkedTempFile(TemporaryFolder(), error);
    m_fileFailed = m_fd < 0;
    return m_fd >= 0;
}

void Keyframes::Add(std::uint64_t frame, const RecordingPlace& place, std::string_view state) {
    if (!m_entries.empty() && frame <= m_entries.back().frame) return;
    // When either context could not be made, no keyframe is ever kept, and Find returns false.
    if (!m_compressor || !m_decompressor) return;
    std::string compressed(ZSTD_compressBound(state.size()), '\0');
    const std::size_t size = ZSTD_compressCCtx(m_compressor.get(), compressed.data(), compressed.size(),
                                               state.data(), state.size(), kLevel);
    if (ZSTD_isError(size)) return;
    compressed.resize(size);
    // The buffer was made for the worst case, the size of the state: keep only what is used.
    compressed.shrink_to_fit();
    Entry entry{frame, place, state.size(), size, 0, {}, false};
    // The budget is checked for each keyframe, so after one goes to the file, a later smaller one
    // can still fit in memory.
    if (m_memoryBytes + size <= m_budget) {
        m_memoryBytes += size;
        entry.inMemory = std::move(compressed);
    } else {
        if (!OpenFile()) return;
        std::size_t done = 0;
        // pwrite may write only part; the loop writes the rest, retrying after EINTR.
        while (done < compressed.size()) {
            const ssize_t n = ::pwrite(m_fd, compressed.data() + done, compressed.size() - done,
                                       static_cast<off_t>(m_fileBytes + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the disk is full: this keyframe is dropped
            done += static_cast<std::size_t>(n);
        }
        entry.inFile = true;
        // m_fileBytes grows only after a whole write, so the next keyframe overwrites any partial
        // bytes left by a dropped one.
        entry.fileOffset = m_fileBytes;
        m_fileBytes += size;
    }
    m_entries.push_back(std::move(entry));
}

std::optional<std::uint64_t> Keyframes::FrameBefore(std::uint64_t frame) const {
    // upper_bound finds the first entry past frame, and the one before it is the last at or before
    // it. For example, keyframes at 0, 100 and 200 and frame 150 give 100.
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), frame,
                               [](std::uint64_t f, const Entry& e) { return f < e.frame; });
    if (it == m_entries.begin()) return std::nullopt;
    return std::prev(it)->frame;
}

bool Keyframes::Find(std::uint64_t frame, std::uint64_t& keyFrame, RecordingPlace& place,
                     std::string& state) const {
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), frame,
                               [](std::uint64_t f, const Entry& e) { return f < e.frame; });
    // An entry that cannot be read back, or that does not decompress to its saved size, is skipped
    // for the one before it, so the caller gets an earlier keyframe instead of none.
    while (it != m_entries.begin()) {
        --it;
        std::string fromFile;
        const std::string* compressed = &it->inMemory;
        if (it->inFile) {
            fromFile.resize(it->compressedBytes);
            std::size_t done = 0;
            bool ok = true;
            while (done < fromFile.size()) {
                const ssize_t n = ::pread(m_fd, fromFile.data() + done, fromFile.size() - done,
                                          static_cast<off_t>(it->fileOffset + done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    ok = false;
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            if (!ok) continue;
            compressed = &fromFile;
        }
        state.resize(it->stateBytes);
        const std::size_t size = ZSTD_decompressDCtx(m_decompressor.get(), state.data(), state.size(),
                                                     compressed->data(), compressed->size());
        if (ZSTD_isError(size) || size != state.size()) continue;
        keyFrame = it->frame;
        place = it->place;
        return true;
    }
    return false;
}

}  // namespace film
