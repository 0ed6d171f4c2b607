# The web player that tools/setup fetches with npm into web/node_modules (never committed),
# copied into the build where the program finds it and installed under share/zentrope/web/.
#
# Whether it is there is known when the build is configured, so the configuration depends on
# it: on web/ itself, whose time changes when node_modules is made in it or removed, and on
# npm's record of what it installed, rewritten at every fetch. A build configured before
# tools/setup fetched the player is configured again at its next `cmake --build` and copies and
# installs it; one whose player was removed drops its copies, so the program says it is missing.
function(zentrope_web_player web destination)
    set(modules ${web}/node_modules)
    set(player ${modules}/asciinema-player)
    set(bundle_files
        ${player}/dist/bundle/asciinema-player.min.js:asciinema-player.min.js
        ${player}/dist/bundle/asciinema-player.css:asciinema-player.css
        ${player}/LICENSE:asciinema-player.LICENSE
        ${modules}/solid-js/LICENSE:solid-js.LICENSE
        ${web}/NOTICE:NOTICE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web})
    foreach(seen ${modules} ${modules}/.package-lock.json)
        if(EXISTS ${seen})
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${seen})
        endif()
    endforeach()
    set(copied "")
    set(whole TRUE)
    foreach(pair ${bundle_files})
        string(REPLACE ":" ";" pair "${pair}")
        list(GET pair 0 from)
        list(GET pair 1 name)
        list(APPEND copied ${destination}/${name})
        if(NOT EXISTS ${from})
            set(whole FALSE)
        endif()
    endforeach()
    if(NOT whole)
        file(REMOVE ${copied})
        message(STATUS "web/node_modules holds no web player (tools/setup fetches it): --export will say so")
        return()
    endif()
    foreach(pair ${bundle_files})
        string(REPLACE ":" ";" pair "${pair}")
        list(GET pair 0 from)
        list(GET pair 1 name)
        add_custom_command(OUTPUT ${destination}/${name}
            COMMAND ${CMAKE_COMMAND} -E copy ${from} ${destination}/${name}
            DEPENDS ${from} VERBATIM)
    endforeach()
    add_custom_target(zentrope_web_player ALL DEPENDS ${copied})
    install(FILES ${copied} DESTINATION ${CMAKE_INSTALL_DATADIR}/zentrope/web)
endfunction()
