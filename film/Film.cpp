#include "Film.h"

namespace film {

Picture Film::ReadPicture(std::uint64_t k) {
    Frame frame = ReadFrame(k);
    Picture picture = PictureOfLines(frame.lines, m_encoding);
    picture.problem = std::move(frame.problem);
    return picture;
}

const std::vector<Chapter>& Film::Chapters() const {
    static const std::vector<Chapter> none;
    return none;
}

}  // namespace film
