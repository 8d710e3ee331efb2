# Installing Marlo as Linux audio software installs, and the Debian package of it:
#   cmake --install build [--prefix DIR]      or      (cd build && cpack -G DEB)
# The plug-in bundles go where every host looks (lib/vst3, lib/lv2), the programs into bin
# (the Standalone as `marlo`), with man pages, a desktop entry, the icon, AppStream data,
# bash completion and the copyright file. What carries the version or the logo is made
# from the build itself (man pages from --help, the icon from the logo path), so it cannot
# drift. Included from the top level after the programs' targets exist.

find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
find_program(DATE date REQUIRED)

set(MARLO_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

# Every date in the generated files is the release date: a rebuild of one version gives
# the same files.
execute_process(COMMAND ${DATE} -u -d "${MARLO_RELEASE_DATE}" +%s
    OUTPUT_VARIABLE MARLO_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${DATE} -u -R -d "${MARLO_RELEASE_DATE}"
    OUTPUT_VARIABLE MARLO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(SUBSTRING "${MARLO_RELEASE_DATE}" 0 4 MARLO_COPYRIGHT_YEARS)

configure_file(packaging/marlo.desktop.in ${MARLO_PACKAGING_DIR}/${MARLO_BUNDLE_ID}.desktop @ONLY)
configure_file(packaging/marlo.metainfo.xml.in ${MARLO_PACKAGING_DIR}/${MARLO_BUNDLE_ID}.metainfo.xml @ONLY)
configure_file(packaging/copyright.in ${MARLO_PACKAGING_DIR}/copyright @ONLY)
configure_file(packaging/changelog.in ${MARLO_PACKAGING_DIR}/changelog @ONLY)
configure_file(packaging/marlo.1.in ${MARLO_PACKAGING_DIR}/man/marlo.1 @ONLY)

set(MARLO_PACKAGING_OUTPUTS)
function(marlo_gzip name)
    add_custom_command(OUTPUT ${MARLO_PACKAGING_DIR}/${name}.gz
        COMMAND ${GZIP} -9nkf ${MARLO_PACKAGING_DIR}/${name}
        DEPENDS ${MARLO_PACKAGING_DIR}/${name}
        VERBATIM)
    set(MARLO_PACKAGING_OUTPUTS ${MARLO_PACKAGING_OUTPUTS} ${MARLO_PACKAGING_DIR}/${name}.gz PARENT_SCOPE)
endfunction()
marlo_gzip(changelog)
marlo_gzip(man/marlo.1)

# A program's man page from its own --help (and --version), in a home folder of the build's.
function(marlo_man_page program description)
    set(page ${MARLO_PACKAGING_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${MARLO_PACKAGING_DIR}/home
        COMMAND ${CMAKE_COMMAND} -E env HOME=${MARLO_PACKAGING_DIR}/home SOURCE_DATE_EPOCH=${MARLO_RELEASE_EPOCH}
            ${HELP2MAN} --no-info --name=${description} --include=${CMAKE_SOURCE_DIR}/packaging/${program}.h2m
            ${ARGN} --output=${page} $<TARGET_FILE:${program}>
        DEPENDS ${program} ${CMAKE_SOURCE_DIR}/packaging/${program}.h2m
        VERBATIM)
    marlo_gzip(man/${program}.1)
    set(MARLO_PACKAGING_OUTPUTS ${MARLO_PACKAGING_OUTPUTS} PARENT_SCOPE)
endfunction()
marlo_man_page(marlo-render "render audio files through Marlo's voice clean-up chain")
marlo_man_page(marlo-snapshot "draw Marlo's editor into a PNG")

# The icon: drawn from the logo path by a tool of the build's own, SVG for the scalable
# size and PNG for the fixed ones desktops look up first.
add_executable(marlo-icon source/icon/main.cpp source/icon/AppIcon.cpp source/ui/MarloLogo.cpp source/ui/MarloFonts.cpp)
marlo_use_shared_code(marlo-icon)
target_link_libraries(marlo-icon PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
set(MARLO_ICON_DIR ${MARLO_PACKAGING_DIR}/icons/hicolor)
add_custom_command(OUTPUT ${MARLO_ICON_DIR}/scalable/apps/${MARLO_BUNDLE_ID}.svg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MARLO_ICON_DIR}/scalable/apps
    COMMAND marlo-icon ${MARLO_ICON_DIR}/scalable/apps/${MARLO_BUNDLE_ID}.svg
    DEPENDS marlo-icon
    VERBATIM)
list(APPEND MARLO_PACKAGING_OUTPUTS ${MARLO_ICON_DIR}/scalable/apps/${MARLO_BUNDLE_ID}.svg)
foreach(size 48 128 256)
    set(icon ${MARLO_ICON_DIR}/${size}x${size}/apps/${MARLO_BUNDLE_ID}.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${MARLO_ICON_DIR}/${size}x${size}/apps
        COMMAND marlo-icon ${icon} ${size}
        DEPENDS marlo-icon
        VERBATIM)
    list(APPEND MARLO_PACKAGING_OUTPUTS ${icon})
endforeach()

add_custom_target(marlo_packaging_files ALL DEPENDS ${MARLO_PACKAGING_OUTPUTS})

# The layout. Plug-in folders are lib/vst3 and lib/lv2 on every distribution (the hosts'
# search paths), not the multiarch library folder.
get_target_property(MARLO_VST3_BUNDLE Marlo_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(MARLO_LV2_BUNDLE Marlo_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(TARGETS marlo-render marlo-snapshot RUNTIME DESTINATION bin)
install(PROGRAMS $<TARGET_FILE:Marlo_Standalone> DESTINATION bin RENAME marlo)
# A plug-in is a library its host opens, not a program: no execute bit.
install(DIRECTORY ${MARLO_VST3_BUNDLE} DESTINATION lib/vst3 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${MARLO_LV2_BUNDLE} DESTINATION lib/lv2 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# --strip (and cpack) strip what install(TARGETS) installs, but keep the compiler's notes;
# the Standalone under its new name and the plug-ins inside their bundles are copies.
# Everything is stripped here as Debian strips it.
get_filename_component(MARLO_VST3_BUNDLE_NAME ${MARLO_VST3_BUNDLE} NAME)
get_filename_component(MARLO_LV2_BUNDLE_NAME ${MARLO_LV2_BUNDLE} NAME)
install(CODE "set(MARLO_STRIP \"${CMAKE_STRIP}\")
    set(MARLO_STRIPPED \"bin/marlo*;lib/vst3/${MARLO_VST3_BUNDLE_NAME}/*.so;lib/lv2/${MARLO_LV2_BUNDLE_NAME}/*.so\")")
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(pattern IN LISTS MARLO_STRIPPED)
            file(GLOB_RECURSE files "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${pattern}")
            foreach(file IN LISTS files)
                execute_process(COMMAND "${MARLO_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note "${file}"
                    COMMAND_ERROR_IS_FATAL ANY)
            endforeach()
        endforeach()
    endif()
]])
install(FILES ${MARLO_PACKAGING_DIR}/${MARLO_BUNDLE_ID}.desktop DESTINATION share/applications)
install(FILES ${MARLO_PACKAGING_DIR}/${MARLO_BUNDLE_ID}.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${MARLO_PACKAGING_DIR}/icons/ DESTINATION share/icons)
install(FILES ${MARLO_PACKAGING_DIR}/man/marlo.1.gz ${MARLO_PACKAGING_DIR}/man/marlo-render.1.gz
    ${MARLO_PACKAGING_DIR}/man/marlo-snapshot.1.gz DESTINATION share/man/man1)
install(FILES packaging/marlo-render.bash-completion DESTINATION share/bash-completion/completions RENAME marlo-render)
install(FILES ${MARLO_PACKAGING_DIR}/copyright ${MARLO_PACKAGING_DIR}/changelog.gz README.md DESTINATION share/doc/marlo)

# The Debian package. Its dependencies are what dpkg-shlibdeps finds the programs and
# plug-ins linked against, plus the X libraries the framework opens by name when a window
# opens (dlopen, so no tool can see them).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marlo)
set(CPACK_PACKAGE_VERSION ${MARLO_VERSION})
set(CPACK_PACKAGE_VENDOR ${MARLO_COMPANY_NAME})
set(CPACK_PACKAGE_CONTACT ${MARLO_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice clean-up and levelling plug-in (VST3, LV2) and renderer")
# Debian's control file keeps the line breaks: lines of at most 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Marlo cleans up and levels spoken voice: voice-over, audiobook narration,"
    "podcasts and commercials. Its chain removes mouth clicks, reduces noise"
    "against a learned room tone, shapes the tone, levels the voice towards a"
    "delivery target (ACX audiobook levels, or -16, -14 and -12 LUFS with a"
    "true-peak ceiling), turns down the room between phrases, tames sibilance"
    "and limits the true peak."
    ""
    "This package holds the VST3 and LV2 plug-ins, the standalone app (marlo),"
    "and marlo-render, which runs the same chain over WAV, AIFF, FLAC, MP3,"
    "Ogg Vorbis and Opus files and prints a delivery report for each.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MARLO_COMPANY_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
# The Standalone plays through JACK when it finds libjack (opened by name as well).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
