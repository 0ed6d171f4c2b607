// WebText: what the web export needs to put untrusted text into a page, and to pack a film.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tty::web {

// Text safe inside a <script> element: "</" becomes "<\/" (so nothing ends the element early)
// and U+2028 and U+2029 their \u escapes (line ends to older JavaScript).
std::string ScriptSafe(std::string_view text);

// Text safe in an HTML element or a quoted attribute: & < > " ' as entities.
std::string HtmlEscape(std::string_view text);

// Standard base64 with padding.
std::string Base64(std::string_view bytes);

// A gzip stream built in memory (zlib, level 9): what the page unpacks with the browser's
// DecompressionStream.
class GzipWriter {
public:
    GzipWriter();
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    void Append(std::string_view bytes);
    // Ends the stream; the compressed bytes are then whole.
    const std::string& Finish();
    std::size_t BytesIn() const { return m_in; }

private:
    void Run(int flush);

    void* m_stream;  // a z_stream, kept out of this header
    std::string m_out;
    std::size_t m_in = 0;
};

}  // namespace tty::web
