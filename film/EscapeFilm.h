// EscapeFilm: the films made of escape codes alone, with no times of their own, played at a line
// speed through the emulator: VT100 animations (Format::vt) and ANSI art (Format::ansi).
//
// Detection, after our format, the count-line films and the recordings have had their say: a
// file ending in a SAUCE record is ANSI art; a file whose first 64 KiB hold an escape sequence
// is a VT100 animation, or ANSI art when its name ends in ".ans"; a file with neither is the
// format its name ends in (".vt", ".ans"), if any. The name never outvotes the content.
//
// A VT100 animation is 80x24 unless a size is given. ANSI art is as wide as SAUCE's TInfo1 says
// (else 80), 25 rows for an ANSImation, else as tall as TInfo2 says (at least 25) and growing
// as it is drawn, up to Emulator::kMaxRows; a size given fixes both. It ends where SAUCE says,
// or without SAUCE at its first 0x1A.
#pragma once

#include "EmulatedFilm.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace film {

// The escape-code format of the file at path, if any: SAUCE at its end, or an escape sequence in
// head (its first 64 KiB, which the caller has read already); name, the file as the user named
// it, breaks a tie.
std::optional<Format> ProbeEscapeFile(const std::string& path, std::string_view head, std::string_view name);

// ANSI art without SAUCE ends at its first 0x1A, as DOS's TYPE stopped there; the byte is
// looked for in the file's first this many bytes alone, so that a file of any size opens at once
// (art is rarely more than a few hundred KiB). Past them the file is taken to hold none, and the
// film's notice says so.
inline constexpr std::uint64_t kDosEndSearchBytes = 4u << 20;

// Opens the file at path as format (vt or ansi); base gives the keyframes' spacing and memory,
// dosEndSearchBytes the bound above (a test's own).
std::unique_ptr<EmulatedFilm> OpenEscapeFilm(const std::string& path, Format format,
                                             const OpenOptions& options, std::string& error,
                                             EmulatedFilm::Settings base = {},
                                             std::uint64_t dosEndSearchBytes = kDosEndSearchBytes);

}  // namespace film
