# The .deb made by `cpack -G DEB` in a build folder. Libraries are found by
# dpkg-shlibdeps; what the program loads at run time without linking to it
# (the Qt platform plugins, the SVG plugins, the fonts its windows are drawn with)
# is declared by hand.
set(CPACK_PACKAGE_NAME "ludravenique")
set(CPACK_PACKAGE_VENDOR "Ludravenique")
# The project's repository page, as in the AppStream metadata.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/ludravenique/ludravenique")
# The Maintainer of the .deb, "Name <address>": whoever builds the package, as
# Debian's own tools find them (DEBFULLNAME and DEBEMAIL, then git's user of
# this source tree, then the login on this machine), or -DLUDRAVENIQUE_MAINTAINER=.
if(NOT DEFINED LUDRAVENIQUE_MAINTAINER)
    set(_name "$ENV{DEBFULLNAME}")
    set(_address "$ENV{DEBEMAIL}")
    find_program(_git git)
    if(_address STREQUAL "" AND _git)
        execute_process(COMMAND "${_git}" -C "${PROJECT_SOURCE_DIR}" config user.email
                        OUTPUT_VARIABLE _address OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND "${_git}" -C "${PROJECT_SOURCE_DIR}" config user.name
                        OUTPUT_VARIABLE _name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(_address STREQUAL "")
        cmake_host_system_information(RESULT _host QUERY FQDN)
        execute_process(COMMAND id -un OUTPUT_VARIABLE _login OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        # A bare machine name is no mail host: one without a domain of its own
        # goes under home.arpa, the domain set aside for names inside a local network.
        if(NOT _host MATCHES "\\.")
            set(_host "${_host}.home.arpa")
        endif()
        set(_address "${_login}@${_host}")
    endif()
    if(_name STREQUAL "")
        set(_name "Equipo de Ludravenique")
    endif()
    set(LUDRAVENIQUE_MAINTAINER "${_name} <${_address}>" CACHE STRING "Maintainer of the .deb: Name <address>")
endif()
set(CPACK_PACKAGE_CONTACT "${LUDRAVENIQUE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUDRAVENIQUE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Evaluación de capacidades residuales en niños con trastornos neuromotores")
# Lines kept under 80 columns, as package tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Registra la evaluación física de niños con trastornos neuromotores (datos\n"
    "generales y 34 reactivos en nueve pruebas motoras), guarda hasta 1000\n"
    "evaluaciones, dibuja la gráfica de capacidad residual y la figura del\n"
    "cuerpo, e imprime la hoja de evaluación.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "ludravenique")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open hands the two documents to the desktop's office application; Qt's
# own dialogs speak Spanish through Debian's translations of Qt.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libqt6svg6, qt6-qpa-plugins, qt6-translations-l10n, xdg-utils")
# From Debian 13 on the SVG image plugins (the documents' icons) have a package
# of their own, which the build installs where the release has it.
execute_process(COMMAND dpkg-query -W "-f=\${db:Status-Abbrev}" qt6-svg-plugins
                OUTPUT_VARIABLE _svg_plugins ERROR_QUIET)
if(_svg_plugins MATCHES "^ii")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-svg-plugins")
endif()
# Qt's PostgreSQL driver, for a centre that works with a server (the module servidor).
# An office suite the machine already has counts, its variant without windows
# too: the one with windows conflicts with it, and would take its place.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-writer | libreoffice-writer-nogui | abiword, libreoffice-calc | libreoffice-calc-nogui | gnumeric, libqt6sql6-psql")
