/*
 * Text helpers for the exported pages. ScriptSafe and HtmlEscape make text fit to embed in a
 * script or in HTML, and Base64 encodes bytes. GzipWriter streams bytes through zlib into an
 * in-memory gzip buffer: Append any number of times, then Finish, which returns the whole
 * compressed output.
 */
#include "WebText.h"

#include <zlib.h>

#include <stdexcept>

namespace tty::web {

std::string ScriptSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Every "</" becomes "<\/", so the text cannot close the enclosing script element. Inside
        // JavaScript strings and JSON the backslash leaves the value unchanged.
        if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "<\\/";
            ++i;
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[k]));
    };
    // Each full group of three bytes becomes four characters of six bits each. For example, bytes
    // 0x4D 0x61 0x6E give v = 0x4D616E, whose indices 19, 22, 5 and 46 are T, W, F and u.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = at(i) << 16u | at(i + 1) << 8u | at(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left over gives two characters and "==", two give three and "=", and none gives no
    // padding.
    if (i + 1 == bytes.size()) {
        const unsigned v = at(i) << 16u;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = at(i) << 16u | at(i + 1) << 8u;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

namespace {
z_stream& Z(void* p) {
    return *static_cast<z_stream*>(p);
}
}  // namespace

GzipWriter::GzipWriter() : m_stream(new z_stream{}) {
    // 15 bits of window, +16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&Z(m_stream), 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete static_cast<z_stream*>(m_stream);
        // The z_stream is freed here because the destructor does not run when a constructor
        // throws.
        throw std::bad_alloc();
    }
}

GzipWriter::~GzipWriter() {
    deflateEnd(&Z(m_stream));
    delete static_cast<z_stream*>(m_stream);
}

void GzipWriter::Run(int flush) {
    z_stream& z = Z(m_stream);
    char buffer[64 * 1024];
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        m_out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
}

void GzipWriter::Append(std::string_view bytes) {
    z_stream& z = Z(m_stream);
    // m_in counts the bytes taken in.
    m_in += bytes.size();
    // deflate does not write through next_in; the cast only meets zlib's signature.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    Run(Z_NO_FLUSH);
}

const std::string& GzipWriter::Finish() {
    z_stream& z = Z(m_stream);
    // Finish supplies no new input. Z_FINISH flushes what deflate still holds and writes the gzip
    // trailer.
    z.next_in = nullptr;
    z.avail_in = 0;
    Run(Z_FINISH);
    return m_out;
}

}  // namespace tty::web
