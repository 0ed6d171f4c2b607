/*
 * Turns the bytes of a frame into display lines. splitLines cuts the text at each CR LF and hands
 * every piece to decodeLine. decodeLine picks UTF-8 or Windows-1252 for that piece alone, then
 * turns controls and separators into spaces.
 */
#include "FrameText.h"

#include "TextDecoding.h"

namespace {

// Windows-1252 maps each byte to exactly one UTF-16 unit, so the string is sized to the byte count
// and written in place.
QString decodeCp1252(std::string_view bytes) {
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char ch : bytes) {
        *dst++ = QChar(static_cast<char16_t>(TextDecoding::Cp1252ToUnicode(static_cast<unsigned char>(ch))));
    }
    return out;
}

}  // namespace

namespace FrameText {

bool isValidUtf8(std::string_view bytes) {
    return TextDecoding::IsValidUtf8(bytes);
}

QString decodeLine(std::string_view bytes) {
    // Each line is judged on its own, so one stray byte only changes the decoding of its own line.
    QString line = isValidUtf8(bytes) ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                      : decodeCp1252(bytes);
    for (QChar& ch : line) {
        // Controls would shift the columns, and the two Unicode separators would break the
        // line on screen: all of them show as a space.
        const char16_t u = ch.unicode();
        if ((u < 0x20 && u != u'\t') || u == QChar::LineSeparator || u == QChar::ParagraphSeparator) {
            ch = u' ';
        }
    }
    return line;
}

QStringList splitLines(std::string_view text) {
    QStringList lines;
    std::size_t start = 0;
    for (;;) {
        // Only the pair breaks a line; a lone CR or LF stays in the piece and decodeLine shows it
        // as a space.
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            // The rest is appended even when empty, so an empty text gives one empty line.
            lines.append(decodeLine(text.substr(start)));
            return lines;
        }
        lines.append(decodeLine(text.substr(start, end - start)));
        start = end + 2;
    }
}

}  // namespace FrameText
