# Install layout (`cmake --install build --prefix /usr`, DESTDIR honoured):
#   <prefix>/lib/halvex/halvex        the program, in a folder of its own
#   <prefix>/lib/halvex/7za/7za       relative link to the system's 7-Zip archiver
#   <prefix>/lib/halvex/7za/7zSD.sfx  the installer module built from 7-Zip's source (sfx/)
#   <prefix>/bin/halvex               relative link to the program: the program finds its
#                                     folder from the resolved executable
#   <prefix>/bin/halvex-obscure       the token tool, which needs no folder of its own
#   <prefix>/lib/halvex/halvex-inspect the package reader, beside the program: it runs the
#                                     same archiver and compares with the same module
#   <prefix>/bin/halvex-inspect       relative link to it, as for the program
# The manual pages and documents come from doc/. ConfigUpdate.exe, and another installer
# module in place of ours, come from the administrator: into the program's folder or into
# /etc/halvex (<prefix>/etc/halvex for a prefix other than /usr); nothing is installed there.

install(TARGETS halvex halvex-inspect RUNTIME DESTINATION ${HALVEX_PROGRAM_SUBFOLDER})
install(TARGETS halvex-obscure RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The link to the archiver is relative, worked out at install time from the prefix the
# install (or the package) uses, so that it names the archiver of whatever root the files
# land in: /usr/lib/halvex/7za/7za -> ../../../bin/7za.
install(CODE "
  set(halvex_folder \"\${CMAKE_INSTALL_PREFIX}/${HALVEX_PROGRAM_SUBFOLDER}/7za\")
  file(RELATIVE_PATH halvex_target \"\${halvex_folder}\" \"${HALVEX_7ZA}\")
  set(halvex_link \"\$ENV{DESTDIR}\${halvex_folder}/7za\")
  message(STATUS \"Installing: \${halvex_link} -> \${halvex_target}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${halvex_folder}\")
  file(CREATE_LINK \"\${halvex_target}\" \"\${halvex_link}\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${halvex_folder}/7za\")
")

# A relative link keeps working under DESTDIR, in a package and for any prefix.
file(RELATIVE_PATH HALVEX_LINK_TARGET /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${HALVEX_PROGRAM_SUBFOLDER}/halvex)
set(HALVEX_PROGRAM_LINK ${CMAKE_BINARY_DIR}/install-links/halvex)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ${HALVEX_LINK_TARGET} ${HALVEX_PROGRAM_LINK} SYMBOLIC)
file(CREATE_LINK ${HALVEX_LINK_TARGET}-inspect ${HALVEX_PROGRAM_LINK}-inspect SYMBOLIC)
install(FILES ${HALVEX_PROGRAM_LINK} ${HALVEX_PROGRAM_LINK}-inspect DESTINATION ${CMAKE_INSTALL_BINDIR})

# Why the programs sit in /usr/lib/halvex, for lintian.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME halvex)
