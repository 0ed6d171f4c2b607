# cmake -P: the font files a font run takes, from listings as fc-list prints them.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/FontFiles.cmake)

function(expect_files name listing)
    zentrope_pick_font_files("${listing}" got)
    set(want "${ARGN}")
    if(NOT "${got}" STREQUAL "${want}")
        message(SEND_ERROR "${name}:\n  got  ${got}\n  want ${want}")
    endif()
endfunction()

# fonts-liberation (version 2.00.1 as 131072) beside fonts-liberation2 (2.1.0 as 137625): the
# same four names in two folders. Only the newer four are taken.
set(old /usr/share/fonts/truetype/liberation)
set(new /usr/share/fonts/truetype/liberation2)
expect_files("two Liberation packages"
"131072\tLiberation Mono\tRegular\t${old}/LiberationMono-Regular.ttf
137625\tLiberation Mono\tBold Italic\t${new}/LiberationMono-BoldItalic.ttf
131072\tLiberation Mono\tItalic\t${old}/LiberationMono-Italic.ttf
137625\tLiberation Mono\tItalic\t${new}/LiberationMono-Italic.ttf
137625\tLiberation Mono\tRegular\t${new}/LiberationMono-Regular.ttf
131072\tLiberation Mono\tBold\t${old}/LiberationMono-Bold.ttf
131072\tLiberation Mono\tBold Italic\t${old}/LiberationMono-BoldItalic.ttf
137625\tLiberation Mono\tBold\t${new}/LiberationMono-Bold.ttf
"
    ${new}/LiberationMono-Bold.ttf ${new}/LiberationMono-BoldItalic.ttf
    ${new}/LiberationMono-Italic.ttf ${new}/LiberationMono-Regular.ttf)

# DejaVu Sans lists its condensed faces under a second family name: a style of each is kept. An
# older copy in a folder of one's own is left out, and so is a second copy of the same version.
set(d /usr/share/fonts/truetype/dejavu)
expect_files("DejaVu Sans with an older and a duplicate copy"
"155320\tDejaVu Sans\tBook\t${d}/DejaVuSans.ttf
155320\tDejaVu Sans,DejaVu Sans Condensed\tCondensed,Book\t${d}/DejaVuSansCondensed.ttf
155320\tDejaVu Sans\tBold\t${d}/DejaVuSans-Bold.ttf
150000\tDejaVu Sans\tBook\t/home/u/.fonts/DejaVuSans.ttf
155320\tDejaVu Sans\tBold\t/opt/fonts/DejaVuSans-Bold.ttf
"
    /opt/fonts/DejaVuSans-Bold.ttf ${d}/DejaVuSans.ttf ${d}/DejaVuSansCondensed.ttf)

# No version given counts as the lowest; nothing listed chooses nothing.
expect_files("a version missing"
"\tNoto Sans Mono\tRegular\t/a/NotoSansMono-Regular.ttf
131465\tNoto Sans Mono\tRegular\t/b/NotoSansMono-Regular.ttf
"
    /b/NotoSansMono-Regular.ttf)
expect_files("nothing installed" "")
