# Compiler settings shared by every target of the project, carried by an interface target so that
# no global flag string is touched.
add_library(pegelwerk_options INTERFACE)
target_compile_features(pegelwerk_options INTERFACE cxx_std_20)

target_compile_options(pegelwerk_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    # Levels are compared with other implementations to the last integer: a fused multiply-add
    # rounds once where the formulas round twice, so contraction stays off everywhere.
    -ffp-contract=off)

if(PEGELWERK_WARNINGS_AS_ERRORS)
    target_compile_options(pegelwerk_options INTERFACE -Werror)
endif()

if(PEGELWERK_SANITIZE)
    set(_pegelwerk_sanitize ${PEGELWERK_SANITIZE})
    if("undefined" IN_LIST _pegelwerk_sanitize)
        # Not part of GCC's "undefined" group, but a float-to-int conversion out of range is
        # exactly the fault the level arithmetic must never make.
        list(APPEND _pegelwerk_sanitize float-cast-overflow)
    endif()
    list(JOIN _pegelwerk_sanitize "," _pegelwerk_sanitizers)
    target_compile_options(pegelwerk_options INTERFACE
        -fsanitize=${_pegelwerk_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(pegelwerk_options INTERFACE -fsanitize=${_pegelwerk_sanitizers})
endif()
