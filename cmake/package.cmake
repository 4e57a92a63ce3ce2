# The Debian package: `cpack --preset deb` after a release build.
# Its dependencies come from dpkg-shlibdeps; only the libraries the program
# opens at run time (SDL, libarchive, GIO) are found through dpkg's entries for
# them, and what no library names is listed by hand: the Japanese face the
# layouts name, Qt's own Japanese texts and Qt's Wayland platform.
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

# The package holding a library file, found by its file name.
function(lx_owner_package file out)
  set(${out} "" PARENT_SCOPE)
  if(LX_DPKG_QUERY)
    execute_process(COMMAND ${LX_DPKG_QUERY} -S "*/${file}"
                    OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[^: ,]+(:[a-z0-9]+)?" package "${owner}")
    set(${out} "${package}" PARENT_SCOPE)
  endif()
endfunction()

# Packages dpkg-shlibdeps names already through the libraries linked (GLib's
# package holds GIO too): a run-time library of theirs adds no second entry.
set(linked_packages)
foreach(lib IN LISTS GLIB_LINK_LIBRARIES X11_LINK_LIBRARIES)
  if(EXISTS "${lib}")
    file(REAL_PATH "${lib}" real)
    get_filename_component(name "${real}" NAME)
    lx_owner_package("${name}" package)
    list(APPEND linked_packages "${package}")
  endif()
endforeach()

set(runtime_depends)
foreach(soname IN LISTS LX_RUNTIME_SONAMES)
  if(NOT LX_DPKG_QUERY)
    break()
  endif()
  lx_owner_package("${soname}" package)
  if(package AND NOT package IN_LIST linked_packages)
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
list(APPEND runtime_depends fonts-ipafont-gothic qt6-translations-l10n qt6-wayland)
list(JOIN runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
