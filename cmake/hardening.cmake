# Every program of the project is built hardened: what Debian builds its own
# packages with on Linux, and on Windows what Microsoft's linker gives a
# desktop program, with GCC's stack protector in place of /GS.

# PIE on Linux, address-space randomisation on Windows.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

add_compile_options(-fstack-protector-strong)
# The checked string and memory functions need the optimiser to see sizes:
# a debug build leaves them out (glibc would only warn).
add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=3>)

if(WIN32)
  # The protector's guard and failure handler (GCC's libssp) come with the
  # link, statically like the other runtimes. High-entropy ASLR, NX and
  # terminal-server awareness (Remote Desktop servers then treat the program
  # as a modern one) are PE header flags.
  add_link_options(-fstack-protector-strong
                   LINKER:--dynamicbase,--high-entropy-va,--nxcompat,--tsaware)
else()
  add_compile_options(-fstack-clash-protection -fcf-protection)
  # Full RELRO: every symbol bound at start, then the tables made read-only.
  add_link_options(LINKER:-z,relro,-z,now)
endif()
