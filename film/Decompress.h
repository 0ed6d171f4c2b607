// Decompress: a compressed recording (gzip, bzip2, xz, zstd, told by its magic bytes) read as
// the bytes it holds. The decompressed bytes go to an unlinked temporary file, so a reader can
// seek back in them as in a plain file and nothing is left behind.
//
// Decompression runs as far as a read asks for, a slice at a time: a reader that indexes in
// slices drives it, the first frame waits only for the first slice, and a jump back costs a read
// of the temporary file. A free-space check guards against a decompression bomb: the temporary
// file stops growing where the file system it lives on would keep less than a reserve free.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace film {

enum class Compression { none, gzip, bzip2, xz, zstd };
std::string_view CompressionName(Compression compression);
// The compression a stream's first bytes announce (at least 6 bytes tell every format apart).
Compression CompressionOf(std::string_view firstBytes);
// Likewise for an open file, read from its start (the descriptor's offset is not moved).
Compression CompressionOf(int fd);

struct DecompressOptions {
    std::string tempFolder;  // empty: TemporaryFolder()
    // Free bytes the temporary file's file system keeps; nullopt: the larger of 256 MiB and a
    // twentieth of that file system.
    std::optional<std::uint64_t> reserveBytes;
    // How much is decompressed past what a read asks for, at least.
    std::size_t sliceBytes = 256 * 1024;
};

class Decoder;

class DecompressedStream {
public:
    // Reads the compressed file on fd (its own copy of the descriptor; fd stays the caller's).
    // Null with error set when fd is not compressed or no temporary file can be made.
    static std::unique_ptr<DecompressedStream> Open(int fd, std::string& error,
                                                    const DecompressOptions& options = {});
    ~DecompressedStream();
    DecompressedStream(const DecompressedStream&) = delete;
    DecompressedStream& operator=(const DecompressedStream&) = delete;

    Compression Kind() const { return m_kind; }
    // The unlinked temporary file: bytes 0..Available()-1 are the decompressed stream's.
    int Descriptor() const { return m_tempFd; }
    std::uint64_t Available() const { return m_available; }
    // Whether decompression has ended: the whole stream is out, or it stopped at a problem.
    bool Complete() const { return m_complete; }
    // Why decompression stopped short (a truncated or damaged file, a read error, the bomb
    // guard); empty when the whole stream came out.
    const std::string& Problem() const { return m_problem; }
    // How much of the compressed file has been read, 0 to 1.
    double Fraction() const;

    // Decompresses on until at least bytes are available, or it ends.
    void Fill(std::uint64_t bytes);
    // Reads up to size bytes at offset, decompressing as far as that needs; the bytes read
    // (fewer at the end of the stream or at a problem).
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);

private:
    DecompressedStream() = default;
    void DecompressSlice();
    bool Append(const unsigned char* bytes, std::size_t size);
    void Stop(std::string problem);

    Compression m_kind = Compression::none;
    std::unique_ptr<Decoder> m_decoder;
    int m_inFd = -1;
    int m_tempFd = -1;
    std::uint64_t m_inSize = 0;
    std::uint64_t m_inOffset = 0;
    std::uint64_t m_available = 0;
    std::uint64_t m_reserve = 0;
    std::size_t m_slice = 0;
    bool m_inputEnded = false;
    bool m_complete = false;
    std::string m_problem;
    std::string m_tempFolder;
    std::unique_ptr<unsigned char[]> m_in;
    std::size_t m_inStart = 0;  // unread input: m_in[m_inStart, m_inEnd)
    std::size_t m_inEnd = 0;
};

}  // namespace film
