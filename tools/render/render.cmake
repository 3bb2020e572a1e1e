# pellucide-render: frames of a scene document drawn offscreen into PNG files
# through the player's own engine, render host and Direct3D backend.

# stb_image_write (Debian's libstb-dev) is header-only; only its folder goes
# on the include path, so no host header can shadow a mingw one.
find_path(PELLUCIDE_STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)

if(render_tool_sources AND TARGET pellucide_d3d9)
  add_executable(pellucide-render ${render_tool_sources})
  target_link_libraries(pellucide-render PRIVATE pellucide_engine pellucide_d3d9)
  target_include_directories(pellucide-render SYSTEM PRIVATE ${PELLUCIDE_STB_INCLUDE_DIR})
  pellucide_warnings(pellucide-render)
endif()
