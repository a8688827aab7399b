# Engine bootstrap, setup and input: headless (null driver) and on a real X server.
kest_test(engine_tests
  SOURCES
    KeSetupTest.cpp
    KeInputTest.cpp
    KeEngineNullTest.cpp
  DEPS
    kest_app
    kest_test_zip)

kest_test(engine_display_tests DISPLAY
  SOURCES
    KeEngineDisplayTest.cpp
  DEPS
    kest_app)
target_compile_definitions(engine_display_tests PRIVATE
  KEST_LAYOUT_PEER="$<TARGET_FILE:kest-layout-peer>")
add_dependencies(engine_display_tests kest-layout-peer)
