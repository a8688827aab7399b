# Objects, lights, surfaces data and the scene schema, added to kest_scene.
target_sources(kest_scene PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CKeSurfaceLightwave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeLights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeSceneContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeSceneLights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeSceneObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeSceneSchema.cpp)
target_link_libraries(kest_scene PUBLIC kest_kf kest_render)
