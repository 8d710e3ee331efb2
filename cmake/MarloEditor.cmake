# The editor's build pieces: the embedded faces, the snapshot tool.
# Included from the top level after the Marlo target exists.

# Embedded faces, from the installed Debian packages (tools/install-deps.sh): the same
# text on every machine, whatever fonts the system has.
function(marlo_find_packaged_file out package name)
    execute_process(COMMAND dpkg -L ${package} OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
        string(REPLACE "\n" ";" listing "${listing}")
        foreach(path IN LISTS listing)
            get_filename_component(file_name "${path}" NAME)
            if(file_name STREQUAL name AND EXISTS "${path}")
                set(${out} "${path}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endif()
    message(FATAL_ERROR "${name} not found: install the Debian package ${package} (tools/install-deps.sh)")
endfunction()

set(MARLO_FONT_FILES)
foreach(entry IN ITEMS
        "fonts-inter:Inter-Regular.otf" "fonts-inter:Inter-Bold.otf" "fonts-inter:Inter-ExtraBold.otf"
        "fonts-b612:B612Mono-Regular.otf" "fonts-b612:B612Mono-Bold.otf")
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 package)
    list(GET entry 1 name)
    marlo_find_packaged_file(font_path ${package} ${name})
    list(APPEND MARLO_FONT_FILES "${font_path}")
endforeach()

juce_add_binary_data(MarloFontData
    HEADER_NAME MarloFontData.h
    NAMESPACE MarloFontData
    SOURCES ${MARLO_FONT_FILES})
target_link_libraries(Marlo PRIVATE MarloFontData)
target_link_libraries(marlo_editor PRIVATE MarloFontData)

# marlo-snapshot: the editor drawn off screen into a PNG (no display needed).
file(GLOB MARLO_SNAPSHOT_SOURCES CONFIGURE_DEPENDS source/snapshot/*.cpp)
marlo_sanitize_sources(${MARLO_SNAPSHOT_SOURCES})
list(FILTER MARLO_SNAPSHOT_SOURCES EXCLUDE REGEX ".*/main\\.cpp$")
add_library(marlo_snapshot_core STATIC ${MARLO_SNAPSHOT_SOURCES})
marlo_use_shared_code(marlo_snapshot_core)
target_link_libraries(marlo_snapshot_core PUBLIC marlo_render_core)
target_include_directories(marlo_snapshot_core PUBLIC source)
target_sources(marlo_snapshot_core PRIVATE $<TARGET_OBJECTS:marlo_editor>)

add_executable(marlo-snapshot source/snapshot/main.cpp)
marlo_sanitize_sources(source/snapshot/main.cpp)
target_link_libraries(marlo-snapshot PRIVATE marlo_snapshot_core)
marlo_use_shared_code(marlo-snapshot)
