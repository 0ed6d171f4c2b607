#include "Film.h"

namespace film {

Picture Film::ReadPicture(std::uint64_t k) {
    Frame frame = ReadFrame(k);
    Picture picture = PictureOfLines(frame.lines, m_encoding);
    picture.problem = std::move(frame.problem);
    return picture;
}

}  // namespace film
