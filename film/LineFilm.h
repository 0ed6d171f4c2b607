// LineFilm: the part shared by the films that are one text file read line by line (our format,
// count-line and fixed height). Two handles on the file: one reads ahead to build the index,
// the other reads the frame being shown, so neither loses its place. A file cut shorter while
// it is read is a read error: the index stops where the file now ends, and a frame that starts
// or ends past that end comes back empty with the reason.
#pragma once

#include "CStdioFile.h"
#include "Film.h"
#include "FrameIndex.h"

namespace film {

class LineFilm : public Film {
public:
    ~LineFilm() override;

    const std::string& Title() const override { return m_title; }
    std::uint64_t FramesKnown() const override { return m_index.Size(); }
    bool AllKnown() const override { return m_bAllKnown; }
    const std::string& IndexProblem() const override { return m_indexProblem; }
    void Index(std::size_t budgetBytes) override;
    double IndexedFraction() const override;
    Frame ReadFrame(std::uint64_t k) override;
    FrameTime TimeOf(std::uint64_t k) const override;

    // For a film read from a decompressed copy: the title its compressed file's name gives, and
    // why decompression stopped short, which the index reports when it reaches the copy's end.
    void SetTitle(std::string title) { m_title = std::move(title); }
    void SetEndProblem(std::string problem) { m_endProblem = std::move(problem); }

protected:
    // Opens both handles; false with error set when the file cannot be opened. ctrlZEnds: the
    // first 0x1A ends the film (our format's rule), else it is an ordinary byte.
    bool OpenFile(const std::string& path, bool ctrlZEnds, std::string& error);
    // Reads one line of the index handle, cut at kMaxLineBytes; false at the end of the film.
    bool NextIndexLine(std::string& line);
    // Reads one line of the index handle without keeping it; false at the end of the film.
    bool SkipIndexLine();

    // Called for each line the index reads, with the offset where it starts. The format adds
    // frames to m_index; at the end of the film it is called once with atEnd set.
    virtual void OnIndexLine(const std::string* line, std::uint64_t lineStart, bool atEnd) = 0;
    // Whether the index needs each line's text or only its end.
    virtual bool IndexNeedsText() const = 0;
    // The lines a frame holds when read from its offset, and how many of the first to drop.
    virtual int FrameLines(std::uint64_t k) const = 0;
    virtual int LinesDropped() const = 0;
    virtual int TicksPerSecond() const { return 15; }

    // The file's size now, to notice a file cut shorter under the reader; nullopt if unknown.
    std::optional<std::uint64_t> SizeNow() const;

    CStdioFile m_indexFile;
    CStdioFile m_frameFile;
    FrameIndex m_index;
    std::string m_title;
    std::string m_indexProblem;
    bool m_bAllKnown = false;
    std::uint64_t m_nFileBytes = 0;

private:
    // Where frame k ends in the file, when the index knows it.
    std::optional<std::uint64_t> FrameEnd(std::uint64_t k) const;

    CString m_line;
    std::string m_endProblem;
    int m_sizeFd = -1;              // a third look at the same file, for its size only
    std::uint64_t m_nIndexEnd = 0;  // where the index found the end of the film
};

// The text of a file error, in English, naming the file.
std::string DescribeFileError(const CFileException& e);

}  // namespace film
