# The Debian package (`cpack -G DEB`, made by tools/package.sh). Its Depends come from the
# shared libraries the executable really links (dpkg-shlibdeps), never from a hand list.
set(TAVRIN_PACKAGE_MAINTAINER "Tavrin developers <tavrin@users.noreply.invalid>"
  CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")

set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR "Tavrin developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast viewer for DWG and DXF drawings")
set(CPACK_PACKAGE_DESCRIPTION
  "Tavrin shows 2D CAD drawings: DXF of every version, text and binary,
and DWG from R13 to 2018. It draws model space and paper layouts with
viewports, layers, colours, linetypes, lineweights, hatches, texts and
dimensions, pans and zooms smoothly on large drawings, searches texts,
exports to vector PDF, PNG, JPEG and GIF, and prints. It only shows
drawings and never edits them. Its interface is in Czech.
A thumbnailer gives file managers previews of DXF and DWG files.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window draws through Mesa's drivers when there is no other GL, and the thumbnailer
# through its surfaceless EGL platform; Qt's Czech texts are read at start-up. Both are
# loaded at run time, so invisible to dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
