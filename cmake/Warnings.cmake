# Every target of ours builds with the same strict warnings. They become errors only when asked
# (ZENTROPE_WERROR, which tools/test, tools/sanitize, tools/fuzz and tools/bench set): a user or a
# packager with another compiler gets warnings, never a failed build.
function(zentrope_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
    if(ZENTROPE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
