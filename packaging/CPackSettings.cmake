# The .deb made by `cpack -G DEB` in a build folder. Libraries are found by
# dpkg-shlibdeps; what the program loads at run time without linking to it
# (the Qt platform plugins, the SVG plugins, the fonts its windows are drawn with)
# is declared by hand.
set(CPACK_PACKAGE_NAME "ludravenique")
set(CPACK_PACKAGE_VENDOR "Ludravenique")
set(LUDRAVENIQUE_PACKAGE_CONTACT "Equipo de Ludravenique <ludravenique@localhost>" CACHE STRING
    "Maintainer named in the .deb")
set(CPACK_PACKAGE_CONTACT "${LUDRAVENIQUE_PACKAGE_CONTACT}")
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libqt6svg6, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libreoffice-writer | abiword, libreoffice-calc | gnumeric")
