# Screenshots of the back buffer, added to the engine library.
target_sources(kest_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeScreenShot.cpp)
