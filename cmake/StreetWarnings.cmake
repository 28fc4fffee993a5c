# Warnings beyond -Wall -Wextra that a target is clean of: shadowed names and narrowing conversions.
# Given per target (PRIVATE, so they do not reach the code that links it); signedness changes are
# left out, as clang counts them under -Wconversion and GCC does not.
set(STREET_STRICT_WARNINGS -Wshadow -Wconversion -Wno-sign-conversion)
function(street_strict_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${STREET_STRICT_WARNINGS})
  endforeach()
endfunction()
