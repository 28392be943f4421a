# Standard and warnings shared by every target of the project.
add_library(ludravenique_common INTERFACE)
target_compile_features(ludravenique_common INTERFACE cxx_std_20)
target_compile_options(ludravenique_common INTERFACE -Wall -Wextra -pedantic)
if(LUDRAVENIQUE_WERROR)
    target_compile_options(ludravenique_common INTERFACE -Werror)
endif()
