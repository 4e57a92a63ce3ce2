# The Debian package: `cpack --preset deb` after a release build.
# Its dependencies come from dpkg-shlibdeps; the libraries the program opens
# at run time (SDL, libarchive, GIO) are found through dpkg's entries for
# them, and the toolkit's plugins are named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumavex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lumavex developers")
set(CPACK_PACKAGE_CONTACT "The Lumavex developers <maintainers@users.noreply.c-seed-b6cc750a.example>")
# The first line is the summary; Debian wants the rest in short lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "changes the desktop wallpaper by itself
Lumavex keeps a list of up to 100 bitmaps, or LZH archives holding them,
and changes the desktop wallpaper on demand, every few minutes or at
chosen minutes past the hour, in list order or at random. At each change
it can play a sound from a second list of wave files and announce the
change in a small window that stays on top. It lives as a tray icon or a
taskbar window; its user interface is Japanese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

find_program(LX_DPKG_QUERY dpkg-query)
set(runtime_depends)
foreach(soname IN LISTS LX_RUNTIME_SONAMES)
  if(NOT LX_DPKG_QUERY)
    break()
  endif()
  execute_process(COMMAND ${LX_DPKG_QUERY} -S "*/${soname}"
                  OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^: ,]+(:[a-z0-9]+)?" package "${owner}")
  if(package)
    execute_process(COMMAND ${LX_DPKG_QUERY} --control-show ${package} shlibs
                    OUTPUT_VARIABLE shlibs ERROR_QUIET)
    # "libSDL2-2.0.so.0" is listed as "libSDL2-2.0 0 <dependency>".
    string(REGEX REPLACE "\\.so\\.([0-9]+)$" " \\1" shlibs_key "${soname}")
    string(REPLACE "." "\\." shlibs_key "${shlibs_key}")
    string(REGEX MATCH "${shlibs_key} ([^\n]+)" found "${shlibs}")
    if(found)
      list(APPEND runtime_depends "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
# Qt loads its Wayland platform plugin by name: no library links to it.
list(APPEND runtime_depends qt6-wayland)
list(JOIN runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
