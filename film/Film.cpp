/*
 * Gives films their default pictures: ReadPicture decodes ReadFrame's lines by the film's
 * encoding, and PictureAt keeps that result in one member, replaced on each call.
 */
#include "Film.h"

namespace film {

Picture PictureOfFrame(Frame frame, Encoding encoding) {
    Picture picture = PictureOfLines(frame.lines, encoding);
    picture.problem = std::move(frame.problem);
    return picture;
}

Picture Film::ReadPicture(std::uint64_t k) {
    return PictureOfFrame(ReadFrame(k), m_encoding);
}

const Picture& Film::PictureAt(std::uint64_t k) {
    m_pictureAt = ReadPicture(k);
    return m_pictureAt;
}

const std::vector<Chapter>& Film::Chapters() const {
    // One static empty list, so the returned reference stays valid after the call.
    static const std::vector<Chapter> none;
    return none;
}

}  // namespace film
