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
    list(JOIN PEGELWERK_SANITIZE "," _pegelwerk_sanitizers)
    target_compile_options(pegelwerk_options INTERFACE
        -fsanitize=${_pegelwerk_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(pegelwerk_options INTERFACE -fsanitize=${_pegelwerk_sanitizers})
endif()
