# Standard and warnings shared by every target of the project.
add_library(ludravenique_common INTERFACE)
target_compile_features(ludravenique_common INTERFACE cxx_std_20)
target_compile_options(ludravenique_common INTERFACE -Wall -Wextra -pedantic -Wold-style-cast -Wfloat-conversion
                                                     -Wimplicit-fallthrough)
# A local that hides another; clang (the fuzz build) has no -Wshadow=local, and its -Wshadow stays near it.
target_compile_options(ludravenique_common INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                                                     $<$<CXX_COMPILER_ID:Clang>:-Wshadow>)
# Texts are Unicode by intent: no silent conversion from or to 8-bit strings,
# and Qt's keywords spelled as macros. (The switch against connections without
# a context object, QT_NO_CONTEXTLESS_CONNECT, came with Qt 6.7.)
target_compile_definitions(ludravenique_common INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_KEYWORDS
    QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)
if(LUDRAVENIQUE_WERROR)
    target_compile_options(ludravenique_common INTERFACE -Werror)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer on every target that uses the
# shared settings; undefined behaviour stops the program so that a test fails on it.
option(LUDRAVENIQUE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(LUDRAVENIQUE_SANITIZE)
    set(_ludravenique_sanitize -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(ludravenique_common INTERFACE ${_ludravenique_sanitize})
    target_link_options(ludravenique_common INTERFACE ${_ludravenique_sanitize})
endif()

# Coverage feedback for libFuzzer in the code under test; the fuzz targets
# themselves link with -fsanitize=fuzzer.
if(LUDRAVENIQUE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "LUDRAVENIQUE_FUZZ needs clang++ (CMAKE_CXX_COMPILER=clang++)")
    endif()
    set(_ludravenique_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                           -fno-sanitize-recover=undefined)
    target_compile_options(ludravenique_common INTERFACE ${_ludravenique_fuzz})
    target_link_options(ludravenique_common INTERFACE -fsanitize=address,undefined)
endif()
