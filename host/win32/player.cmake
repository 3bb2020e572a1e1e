# The player, pellucide.exe: the Win32 host over the engine, with its own
# resources and the scene document it carries. A second program,
# pellucide-damaged-scene.exe, differs only in carrying a truncated copy of
# that document; the Wine checks use it for the "wrong file format" path.

enable_language(RC)

if(NOT PELLUCIDE_SCENE)
  message(STATUS "No PELLUCIDE_SCENE given: the player is not built")
  return()
endif()

set(player_dir ${CMAKE_BINARY_DIR}/player)
file(MAKE_DIRECTORY ${player_dir})

# The document to embed: as given, or built from a JSON scene.
get_filename_component(scene_ext "${PELLUCIDE_SCENE}" LAST_EXT)
if(scene_ext STREQUAL ".json")
  if(NOT PELLUCIDE_SCENE_TOOL)
    message(FATAL_ERROR "PELLUCIDE_SCENE is a JSON scene: set PELLUCIDE_SCENE_TOOL to build it")
  endif()
  set(player_scene ${player_dir}/scene.pscn)
  add_custom_command(
    OUTPUT ${player_scene}
    COMMAND ${PELLUCIDE_SCENE_TOOL} build ${PELLUCIDE_SCENE} -o ${player_scene}
    DEPENDS ${PELLUCIDE_SCENE}
    COMMENT "Building the player's scene document")
else()
  set(player_scene ${PELLUCIDE_SCENE})
endif()

set(player_resources
  ${CMAKE_SOURCE_DIR}/resources/pellucide.rc
  ${CMAKE_SOURCE_DIR}/resources/pellucide.ico
  ${CMAKE_SOURCE_DIR}/resources/banner.png
  ${CMAKE_SOURCE_DIR}/resources/pellucide.manifest)

# Each program's resource script: the shared resources plus its scene.
# The built-in textures (the selection marks), painted by the native build.
set(PELLUCIDE_BUILTIN_PICTURES "" CACHE PATH "Folder of the painted built-in textures (mark54.png ...)")
set(builtin_rc "")
if(PELLUCIDE_BUILTIN_PICTURES)
  foreach(number 54 55 56 57 61)
    string(APPEND builtin_rc "${number} DDS \"${PELLUCIDE_BUILTIN_PICTURES}/mark${number}.png\"\n")
  endforeach()
endif()
# The web addresses of strings 3 ("more wallpapers") and 5 (FAQ). The
# program hands them to the shell as they are, so only plain http and https
# addresses are taken (no quotes, blanks or control characters; no
# backslashes, which the resource compiler reads as escapes), and no longer
# than the 259 characters the program loads of a string.
set(PELLUCIDE_WALLPAPERS_URL "https://www.morvanta.example/pellucide/wallpapers/" CACHE STRING
    "Address the tray menu's \"Get more wallpapers\" opens (string 3)")
set(PELLUCIDE_FAQ_URL "https://www.morvanta.example/pellucide/faq/" CACHE STRING
    "Address the settings dialog's FAQ button opens (string 5)")
set(address_rc "")
foreach(var PELLUCIDE_WALLPAPERS_URL PELLUCIDE_FAQ_URL)
  string(LENGTH "${${var}}" address_length)
  if(NOT "${${var}}" MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://[^\"\\ \t\r\n]+$"
     OR address_length GREATER 259)
    message(FATAL_ERROR "${var} must be an http or https address of at most 259 characters "
                        "without quotes, backslashes or blanks: '${${var}}'")
  endif()
  string(APPEND address_rc "#define ${var} \"${${var}}\"\n")
endforeach()
file(GENERATE OUTPUT ${player_dir}/pellucide_player.rc CONTENT
  "${address_rc}#include \"pellucide.rc\"\n107 DDS \"${player_scene}\"\n${builtin_rc}")
set(damaged_scene_rc ${player_dir}/damaged_scene.rc)
add_custom_command(
  OUTPUT ${damaged_scene_rc}
  COMMAND ${CMAKE_COMMAND} -DSCENE=${player_scene} -DOUTPUT=${damaged_scene_rc}
          -P ${CMAKE_SOURCE_DIR}/resources/damaged_scene.cmake
  DEPENDS ${player_scene} ${CMAKE_SOURCE_DIR}/resources/damaged_scene.cmake
  COMMENT "Damaging a copy of the player's scene document")
file(GENERATE OUTPUT ${player_dir}/pellucide_damaged.rc CONTENT
  "${address_rc}#include \"pellucide.rc\"\n#include \"damaged_scene.rc\"\n")
set_source_files_properties(${player_dir}/pellucide_player.rc PROPERTIES
  OBJECT_DEPENDS "${player_resources};${player_scene}")
set_source_files_properties(${player_dir}/pellucide_damaged.rc PROPERTIES
  OBJECT_DEPENDS "${player_resources};${damaged_scene_rc}")

# The host code once, for both programs.
add_library(pellucide_player OBJECT ${player_sources})
target_include_directories(pellucide_player PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(pellucide_player PRIVATE UNICODE _UNICODE)
pellucide_warnings(pellucide_player)

function(pellucide_player_program name rc)
  add_executable(${name} WIN32 $<TARGET_OBJECTS:pellucide_player> ${rc})
  # The resource compiler finds the shared script, icon and banner here.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/resources ${player_dir})
  target_link_libraries(${name} PRIVATE pellucide_engine pellucide_host pellucide_d3d9
                                        gdiplus ole32 shell32 uuid comctl32 uxtheme user32 gdi32 advapi32)
  # wWinMain: the command line as UTF-16.
  target_link_options(${name} PRIVATE -municode)
endfunction()

pellucide_player_program(pellucide ${player_dir}/pellucide_player.rc)
pellucide_player_program(pellucide-damaged-scene ${player_dir}/pellucide_damaged.rc)
