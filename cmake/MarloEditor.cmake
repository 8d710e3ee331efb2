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
        "fonts-jetbrains-mono:JetBrainsMono-Regular.ttf" "fonts-jetbrains-mono:JetBrainsMono-Bold.ttf")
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
