// Converter: writes any film as a zentrope animation that the window plays the same.
//
// Every frame is padded with empty lines to the tallest; a frame lasting d is written
// round(d / unit) times (at least once), so with the window's delay slider at the unit the film
// plays at its own speed. The file is written to a temporary file beside the output and renamed
// over it at the end; on any failure nothing is left behind. Refused, naming the frame: a frame
// of more than 99 drawing lines, a Ctrl-Z byte, a first-frame line that contains the separator
// line (it would end the first frame early). The output is only ever a regular file: a folder,
// a FIFO, a socket, a device or a symbolic link there is refused, with force too, also when it
// appears there while the film is written; a file replaced leaves its mode to the new one.
#pragma once

#include "Film.h"

#include <string>

namespace tty {

struct ConvertOptions {
    std::string output;
    bool force = false;
    double unitMs = 1000.0 / 15;  // one repeat a fifteenth of a second
    bool unitGiven = false;
    std::uint64_t delayUs = 30000;  // the duration of frames of films without their own
    bool delayGiven = false;
    int castVersion = 2;  // for an asciicast output: 2 or 3
};

struct ConvertResult {
    bool ok = false;
    std::string message;  // what was written and how to play it, or why nothing was
    std::uint64_t framesWritten = 0;
    std::string warning;  // what the output could not keep (a recording's colours), for stderr
};

ConvertResult ConvertFilm(film::Film& film, const ConvertOptions& options);

// What every writer does first: the output checked (see OutputFile.h), the whole film indexed.
// Why nothing can be written, or empty when the frames can be.
std::string PrepareConversion(film::Film& film, const ConvertOptions& options);

}  // namespace tty
