# Chooses the font files a font run of the Qt tests is given.
#
# fc-list lists every file of a family, and a machine may hold two versions of one: Debian's
# fonts-liberation and fonts-liberation2 both install LiberationMono-Italic.ttf, in two folders;
# a font folder of one's own may hold a newer DejaVu. A run takes one version: the files of the
# highest %{fontversion} the family has, one a style, so that it tests one font and not a mix.

# LISTING: lines of "VERSION<TAB>FAMILY<TAB>STYLE<TAB>FILE", as fc-list prints them with
# zentrope_font_listing_format. Sets OUT to the chosen files, in the listing's sorted order.
function(zentrope_pick_font_files listing out)
    string(REPLACE "\n" ";" lines "${listing}")
    list(SORT lines)
    set(best -1)
    foreach(line IN LISTS lines)
        string(REPLACE "\t" ";" fields "${line}")
        list(LENGTH fields count)
        if(NOT count EQUAL 4)
            continue()
        endif()
        list(GET fields 0 version)
        if(NOT version MATCHES "^[0-9]+$")
            set(version 0)
        endif()
        if(version GREATER best)
            set(best ${version})
        endif()
    endforeach()
    set(files "")
    set(styles "")
    foreach(line IN LISTS lines)
        string(REPLACE "\t" ";" fields "${line}")
        list(LENGTH fields count)
        if(NOT count EQUAL 4)
            continue()
        endif()
        list(GET fields 0 version)
        list(GET fields 1 family)
        list(GET fields 2 style)
        list(GET fields 3 file)
        if(NOT version MATCHES "^[0-9]+$")
            set(version 0)
        endif()
        # A style is its family and style names together: DejaVu Sans lists its condensed faces
        # under a second family name.
        string(MAKE_C_IDENTIFIER "${family}/${style}" key)
        if(version EQUAL best AND NOT key IN_LIST styles)
            list(APPEND styles ${key})
            list(APPEND files "${file}")
        endif()
    endforeach()
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

set(zentrope_font_listing_format "%{fontversion}\t%{family}\t%{style}\t%{file}\n")

# Sets OUT to the files of FAMILY that a font run takes (empty without fc-list or the family).
function(zentrope_font_files fc_list family out)
    set(files "")
    if(fc_list)
        execute_process(COMMAND ${fc_list} -f "${zentrope_font_listing_format}" "${family}"
            OUTPUT_VARIABLE listing ERROR_QUIET)
        zentrope_pick_font_files("${listing}" files)
    endif()
    set(${out} "${files}" PARENT_SCOPE)
endfunction()
