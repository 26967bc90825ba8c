# Strict warnings for the product's own sources only. JUCE's module sources are
# compiled inside the same target, so the flags go on the files, not the target.
set(KASMO_STRICT_WARNINGS
    -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Woverloaded-virtual -Wunused -Werror
    # The inline vector helpers take eight-float vectors by value; they are
    # always inlined, so no call crosses the ABI this warning is about.
    -Wno-psabi)

function(kasmo_strict_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${KASMO_STRICT_WARNINGS}")
endfunction()
