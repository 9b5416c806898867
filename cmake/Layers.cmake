# The layer order, lowest first: the top CMakeLists.txt builds the source
# folders in this order, tests/CMakeLists.txt mirrors them, and the layers
# check (CheckLayers.cmake) refuses any include that points up or sideways.
# Folders joined by "+" are siblings that never include each other. src/vt
# holds two layers: the widget-free engine (vt_core) and, above it, the
# widget (vt_widget: the files src/vt/CMakeLists.txt names); main is
# src/main.cpp.
set(BRISVANE_LAYERS
  platform
  model
  vt_core
  vt_widget
  ai
  session
  widgets
  terminal+connections+snippets+assistant+settings
  app
  main)

# BRISVANE_FOLDERS: the folders under src/, in that order.
# brisvane_layer_rank_<unit>: the place of each unit in the order.
set(BRISVANE_FOLDERS)
set(layer_index 0)
foreach(layer ${BRISVANE_LAYERS})
  string(REPLACE "+" ";" layer_units "${layer}")
  foreach(unit ${layer_units})
    set(brisvane_layer_rank_${unit} ${layer_index})
    set(folder ${unit})
    if(unit MATCHES "^vt_")
      set(folder vt)
    endif()
    if(NOT unit STREQUAL "main" AND NOT folder IN_LIST BRISVANE_FOLDERS)
      list(APPEND BRISVANE_FOLDERS ${folder})
    endif()
  endforeach()
  math(EXPR layer_index "${layer_index} + 1")
endforeach()
unset(layer_index)
unset(layer_units)
unset(folder)
