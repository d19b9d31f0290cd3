# What `make install` puts where, and the Debian package `make package`
# builds from it. Included at the end of CMakeLists.txt, after every target.
include(GNUInstallDirs)

install(TARGETS tavix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tavix-merge)
  install(TARGETS tavix-merge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The modules the programs load when a scene or an option needs them, in the
# package's library folder (TAVIX_MODULE_FOLDER from the programs' folder).
if(TAVIX_LOADED_MODULES)
  install(TARGETS tavix_exr tavix_mesh LIBRARY DESTINATION ${TAVIX_MODULE_INSTALL_DIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/docs/tavix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/docs/language.md ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/pictures DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example scenes with the pictures and scripts they use.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/scenes/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavix/scenes)

# The version is the one the banner prints.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/driver/tavix.h TAVIX_VERSION_LINE REGEX "^#define TAVIX_VERSION ")
string(REGEX REPLACE "^#define TAVIX_VERSION \"([^\"]*)\".*" "\\1" TAVIX_PACKAGE_VERSION "${TAVIX_VERSION_LINE}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavix)
set(CPACK_PACKAGE_VERSION ${TAVIX_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line ray tracer with a scene language of its own")
set(CPACK_PACKAGE_DESCRIPTION "tavix renders a picture from a scene file: spheres, planes, quadrics, polynomial
surfaces, triangles, patches and height fields, combined by CSG, with layered
procedural and picture textures, lights and fog. It writes the picture line
by line, so that an interrupted render can be continued.")
set(CPACK_PACKAGE_CONTACT "the tavix developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the tavix developers")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are the packages of the shared libraries tavix and its
# modules link, found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window preview loads SDL2 when it opens a window, so the library is
# none of those and is named here.
if(SDL2_FOUND)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
