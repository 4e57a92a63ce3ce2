# The Debian package: `cpack --preset deb` after a release build.
# Its dependencies come from dpkg-shlibdeps; only SDL, which the program
# opens at run time, is found through dpkg's entry for that library.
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
if(LX_DPKG_QUERY)
  execute_process(COMMAND ${LX_DPKG_QUERY} -S "*/${LX_SDL_SONAME}"
                  OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^: ,]+(:[a-z0-9]+)?" sdl_package "${owner}")
  if(sdl_package)
    execute_process(COMMAND ${LX_DPKG_QUERY} --control-show ${sdl_package} shlibs
                    OUTPUT_VARIABLE shlibs ERROR_QUIET)
    # "libSDL2-2.0.so.0" is listed as "libSDL2-2.0 0 <dependency>".
    string(REGEX REPLACE "\\.so\\.([0-9]+)$" " \\1" sdl_shlibs_key "${LX_SDL_SONAME}")
    string(REPLACE "." "\\." sdl_shlibs_key "${sdl_shlibs_key}")
    string(REGEX MATCH "${sdl_shlibs_key} ([^\n]+)" found "${shlibs}")
    if(found)
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
    endif()
  endif()
endif()

include(CPack)
