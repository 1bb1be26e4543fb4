# Debian's hardening of a packaged program, as dpkg-buildflags gives it on the release building
# it (all of it: stack protector, fortified functions, read-only relocations bound at start).
# Only the hardening: the optimisation and debug flags stay the build type's.
find_program(TINDREL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
set(hardening_compile "")
set(hardening_link "")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all "${TINDREL_DPKG_BUILDFLAGS}" --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=|^-fdebug-prefix-map=")
  if(kind STREQUAL "LDFLAGS")
    list(APPEND hardening_link ${flags})
  else()
    list(APPEND hardening_compile ${flags})
  endif()
endforeach()
foreach(wanted -fstack-protector-strong -D_FORTIFY_SOURCE -Wl,-z,now)
  string(FIND "${hardening_compile};${hardening_link}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "dpkg-buildflags gives no ${wanted}: ${hardening_compile} ${hardening_link}")
  endif()
endforeach()
message(STATUS "Debian hardening: ${hardening_compile} ${hardening_link}")
add_compile_options(${hardening_compile})
add_link_options(${hardening_link})
