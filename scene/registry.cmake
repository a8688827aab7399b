# The scene registry: loading, animating, showing, reloading and deleting
# scenes, added to kest_scene.
target_sources(kest_scene PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KeSceneAnimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeSceneLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeSceneRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeSceneReload.cpp)
