# The installed tree and the Debian package (scripts/package):
#   bin/                          report-server, report-host, agency-seed
#   lib/agency-reports/lib/       the shared libraries and the pdf and xlsx modules
#   lib/agency-reports/plugins/   the report plug-ins
#   lib/agency-reports/firebird/  the engine root (its configuration; the
#                                 engine's own files are Debian's, linked)
#   share/agency-reports/layouts/ the reports' layouts
#   /etc/agency-reports/          report-server.conf
#   /lib/systemd/system/          agency-reports.service
# Every piece is found relative to the programs (hosting/program_tree.h), so
# the tree runs wherever it is unpacked; the data go to /var/lib/agency-reports.
set(agency_libraries ${CMAKE_INSTALL_LIBDIR}/agency-reports)
# Installing (and packaging) builds nothing: scripts/package builds what is
# installed, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS report-server report-host agency-seed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set_target_properties(report-server report-host agency-seed PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${agency_libraries}/lib")
install(TARGETS vcl printworks dataworks toolworks typeworks entityworks
  LIBRARY DESTINATION ${agency_libraries}/lib)
foreach(module printworks_pdf printworks_xlsx)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${agency_libraries}/lib)
  endif()
endforeach()
get_property(installed_plugins GLOBAL PROPERTY AGENCY_PLUGINS)
install(TARGETS ${installed_plugins} LIBRARY DESTINATION ${agency_libraries}/plugins)

# The deliverables' layouts (the probes' stay in the build tree).
file(GLOB_RECURSE installed_layouts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/reports/*Report.json)
install(FILES ${installed_layouts} DESTINATION ${CMAKE_INSTALL_DATADIR}/agency-reports/layouts)

# The engine root: the shared lock table (as in the build's root) with its
# lock folder in the data folder, and links to Debian's engine files.
set(engine_root ${agency_libraries}/firebird)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/firebird.conf ${CMAKE_SOURCE_DIR}/packaging/agency-engine.conf
  DESTINATION ${engine_root})
if(FIREBIRD_ROOT)
  foreach(entry UDF firebird.msg intl lib plugins plugins.conf)
    if(EXISTS ${FIREBIRD_ROOT}/${entry})
      install(CODE "file(CREATE_LINK ${FIREBIRD_ROOT}/${entry}
        \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${engine_root}/${entry} SYMBOLIC)")
    endif()
  endforeach()
endif()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/report-server.conf
  DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/agency-reports)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/agency-reports.service DESTINATION /lib/systemd/system)

# The package: agency-reports_VERSION_amd64.deb. Its Depends are those of the
# libraries the programs link (dpkg-shlibdeps), and what is loaded by name:
# the embedded engine and the fonts of the pdf.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME agency-reports)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Agency reports <ti@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Relatórios da imobiliária e o portal que os serve no navegador")
set(CPACK_PACKAGE_DESCRIPTION
  "Os relatórios da imobiliária (report-host), o portal report-server que os serve aos\n"
  "funcionários no navegador, e agency-seed, que cria um banco de exemplo. Um serviço\n"
  "systemd (agency-reports) roda o portal com a conta agency-reports e guarda os dados\n"
  "em /var/lib/agency-reports.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries are found through its RUNPATH, not the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, firebird3.0-server-core, fonts-dejavu-core, passwd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/prerm ${CMAKE_SOURCE_DIR}/packaging/postrm
  ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)

# What the package holds, built without the tests (scripts/package).
add_custom_target(package-contents DEPENDS report-server report-host agency-seed deliverables)
