# The renderer manager, contexts, the simple renderer, the last-frame
# information and the application's frame, added to kest_render.
target_sources(kest_render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CKeLastFrameInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKeRendererManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKeRendererSimple.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeRenderTargets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeRendering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SKeRenderSettings.cpp)
