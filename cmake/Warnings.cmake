# Every target of ours builds with the same strict warnings; CI turns them into errors.
function(zentrope_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
    if(ZENTROPE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
