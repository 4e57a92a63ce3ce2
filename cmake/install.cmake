# What `cmake --install` puts where: the program, its desktop entry, icons,
# AppStream metainfo, manual page and the package documents.
include(GNUInstallDirs)

install(TARGETS lumavex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/lumavex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
file(GLOB LX_METAINFO ${CMAKE_SOURCE_DIR}/data/*.metainfo.xml)
install(FILES ${LX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons: a hicolor tree as it stands, or flat files named lumavex-SIZE.png
# and lumavex.svg, put into the tree by their size.
set(LX_ICONS ${CMAKE_SOURCE_DIR}/data/icons)
if(IS_DIRECTORY ${LX_ICONS}/hicolor)
  install(DIRECTORY ${LX_ICONS}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
          FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
endif()
file(GLOB LX_ICON_FILES CONFIGURE_DEPENDS ${LX_ICONS}/lumavex*.png ${LX_ICONS}/lumavex*.svg)
foreach(icon ${LX_ICON_FILES})
  get_filename_component(name ${icon} NAME)
  if(name MATCHES "^lumavex-([0-9]+)\\.png$")
    install(FILES ${icon} RENAME lumavex.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${CMAKE_MATCH_1}x${CMAKE_MATCH_1}/apps)
  elseif(name STREQUAL "lumavex.svg")
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  endif()
endforeach()

# Manual page and changelog compressed as Debian keeps them (no time stamp).
find_program(LX_GZIP gzip REQUIRED)
set(LX_DOC_GZ)
foreach(doc data/lumavex.1 data/changelog)
  get_filename_component(name ${doc} NAME)
  set(out ${CMAKE_BINARY_DIR}/doc/${name}.gz)
  add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
      COMMAND sh -c "'${LX_GZIP}' -9n < '${CMAKE_SOURCE_DIR}/${doc}' > '${out}'"
      DEPENDS ${CMAKE_SOURCE_DIR}/${doc} VERBATIM)
  list(APPEND LX_DOC_GZ ${out})
endforeach()
add_custom_target(lx_docs ALL DEPENDS ${LX_DOC_GZ})
install(FILES ${CMAKE_BINARY_DIR}/doc/lumavex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_SOURCE_DIR}/data/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumavex)
