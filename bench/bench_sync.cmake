korvan_add_bench(bench_sync korvan_sync korvan_testsupport Qt5::Test)
target_sources(bench_sync PRIVATE ${CMAKE_SOURCE_DIR}/tests/sync/davserver.cpp ${CMAKE_SOURCE_DIR}/tests/sync/slowrelay.cpp)
target_include_directories(bench_sync PRIVATE ${CMAKE_SOURCE_DIR}/tests/sync)
