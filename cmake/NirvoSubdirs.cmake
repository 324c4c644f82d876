# Adds the listed sub-folders. A listed folder without a CMakeLists.txt is a mistake (a misspelt or
# moved folder would otherwise silently drop its code and tests from the build).
macro(nirvo_add_subdirs)
    foreach(sub ${ARGN})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR} lists ${sub}, which has no CMakeLists.txt")
        endif()
        add_subdirectory(${sub})
    endforeach()
endmacro()
