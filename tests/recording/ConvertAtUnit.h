// A helper of the recording tests: a film converted to our format at a unit, into output.
#pragma once

#include "Converter.h"

#include <string>

namespace recordingtest {

inline tty::ConvertResult ConvertAtUnit(film::Film& film, const std::string& output, double unitMs) {
    tty::ConvertOptions options;
    options.output = output;
    options.unitMs = unitMs;
    options.unitGiven = true;
    return tty::ConvertFilm(film, options);
}

}  // namespace recordingtest
