# The draw list, the scene-manager extension and the node and light
# extensions, added to kest_render.
target_sources(kest_render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CKeLightSceneNodeExt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKeSceneDrawList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKeSceneManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKeSceneNodeExt.cpp)
