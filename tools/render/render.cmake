# pellucide-render: frames of a scene document drawn offscreen into PNG files
# through the player's own engine, render host and Direct3D backend.

if(render_tool_sources AND TARGET pellucide_d3d9)
  add_executable(pellucide-render ${render_tool_sources})
  target_link_libraries(pellucide-render PRIVATE pellucide_engine pellucide_d3d9)
  pellucide_warnings(pellucide-render)
endif()
